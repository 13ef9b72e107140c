/*
 * Edits beacon settings for a group of selected radios, exchanging them with the caller as a map
 * of text values. The caller runs load, shows the dialog, and calls save if it was not cancelled.
 * OK passes through ok_check, which keeps the dialog open until the interval, and the per-radio
 * stepping if enabled, stay in range.
 */
#include "dialogs/frm_diag_bulk_beacon_settings.h"

#include <optional>

#include "common/estring.h"
#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "shell/prompts.h"

namespace {

// The field's whole number; none for an empty field or a text that is no number.
std::optional<long long> field_number(const Upp::EditInt& f) {
  const QVariant v = f.GetData();
  if (Upp::IsNull(v) || Upp::IsError(v)) return std::nullopt;
  return v.toLongLong();
}

}  // namespace

frm_diag_bulk_beacon_settings::frm_diag_bulk_beacon_settings(unsigned int count) : selected_count(count) {
  setWindowTitle(QStringLiteral("Bulk Beacon Settings"));
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  count_label.SetText("Number of Selected Radios:");
  count_value.SetText(orvane::str_format("%zu", static_cast<size_t>(count)));
  adjuster_label.SetText("Beacon Random Adjuster:");
  interval_label.SetText("Beacon interval:");
  adjustment_label.SetText("Do Per Radio Interval Adjustment:");
  radios_label.SetText("Number of Radios:");
  step_label.SetText("Step:");
  radios_field.SetData(static_cast<int>(count));
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });
  layout();
}

frm_diag_bulk_beacon_settings::~frm_diag_bulk_beacon_settings() = default;

void frm_diag_bulk_beacon_settings::layout() {
  // One label sets the width of the whole label column, so a longer text in another row would not
  // widen it.
  const int lw = Upp::static_text_width(adjustment_label, 0, 0);
  struct row_t {
    Upp::eStaticText* label;
    QWidget* field;
  };
  const row_t rows[] = {{&count_label, &count_value},       {&adjuster_label, &adjuster_option},
                        {&interval_label, &interval_field}, {&adjustment_label, &adjustment_option},
                        {&radios_label, &radios_field},     {&step_label, &step_field}};
  int y = 5;
  for (const row_t& r : rows) {
    r.label->setParent(this);
    r.field->setParent(this);
    r.label->AlignCenter();
    r.label->setGeometry(10, y, lw, 25);
    r.field->setGeometry(10 + lw + 5, y, 100, 25);
    y += 30;
  }
  count_value.AlignLeft();
  const int bw = std::max(Upp::button_width(btn_cancel, 80, 0), Upp::button_width(btn_ok, 80, 0));
  const int w = 10 + lw + 5 + 100 + 10;
  // OK ends at w - 10, which is also the right edge of the fields; Cancel sits 5 pixels to its
  // left.
  btn_ok.setGeometry(w - 10 - bw, y, bw, 25);
  btn_cancel.setGeometry(w - 10 - bw - 5 - bw, y, bw, 25);
  setFixedSize(Upp::children_extent(this, 0, 0, 10, 10));
}

// Only these two keys are read, and a missing one leaves its control as it was. The interval text
// goes in unchecked; ok_check judges it later.
void frm_diag_bulk_beacon_settings::load(const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    if (key == "AP_BCNRAND") adjuster_option.Set(orvane::str_iequals(value, "true") ? 1 : 0);
    else if (key == "AP_BCNINT") interval_field.setText(QString::fromStdString(value));
  }
  step_field.SetData(0);
}

// Does no checking of its own and relies on ok_check having passed. The flags are written as the
// lower-case words that load understands.
std::map<std::string, std::string> frm_diag_bulk_beacon_settings::save() const {
  return {{"AP_BCNRAND", adjuster_option.Get() ? "true" : "false"},
          {"AP_BCNINT", interval_field.text().toStdString()},
          {"PER_RADIO", adjustment_option.Get() ? "true" : "false"},
          {"NUM_RADIOS", radios_field.text().toStdString()},
          {"STEP", step_field.text().toStdString()}};
}

// Returns 0 when the entries may be saved, or 1 after telling the user what is wrong.
int frm_diag_bulk_beacon_settings::ok_check() {
  const std::optional<long long> interval = field_number(interval_field);
  if (!interval || *interval < 1 || *interval > 65535) {
    orvane::shell::prompt_ok(this, QStringLiteral("Invalid Beacon Interval"),
                             "[= Beacon Interval must be greater than 1 and less than or equal to 65535.]");
    return 1;
  }
  // Without per-radio adjustment every radio shares the interval already checked, so the step
  // plays no part.
  if (!adjustment_option.Get()) return 0;
  const long long radios = selected_count;
  // An empty step counts as 0, as the bulk action reads it.
  const bool step_empty = Upp::IsNull(step_field.GetData());
  // field_number gives no value for both empty and refused text, so the empty case is split off
  // first. A refused text stays without a value and falls through to the prompt below.
  const std::optional<long long> step = step_empty ? std::optional<long long>(0) : field_number(step_field);
  // 64 bits: the fields hold up to +-2147483647, so the product would wrap in 32. The last radio
  // gets the largest (or, stepping down, the smallest) interval.
  if (step) {
    // Intervals change linearly, so with both ends in range the ones between are too. For interval
    // 100 and 20 radios, step 5 gives 200 and passes, step -4 gives 20 and passes, and step -5
    // gives 0 and is refused.
    const long long sum = *interval + radios * *step;
    if (sum >= 1 && sum <= 65535) return 0;
  }
  orvane::shell::prompt_ok(this, QStringLiteral("Invalid Beacon Adjustment Interval"),
                           "[= beacon interval + (step * number of radios) must be grater than 1 and less than or "
                           "equal to 65535]");
  return 1;
}

void frm_diag_bulk_beacon_settings::ok_action() {
  cancelled = false;
  // A failed check returns without closing, so the entries stay for the user to correct.
  if (ok_check() != 0) return;
  QDialog::done(QDialog::Accepted);
}

void frm_diag_bulk_beacon_settings::cancel_action() {
  // The opener reads this flag after the run and then skips save, which drops the edits.
  cancelled = true;
  QDialog::done(QDialog::Rejected);
}
