/*
 * Asks for a serial number and, for network type 3, for one of two models. The constructor derives
 * the starting model_key from the network type and puts only the needed rows on the window; the
 * two option handlers keep model_key and the marks in step afterwards. OK closes the window only
 * after ok_check passes, and the caller then reads accepted, model_key and, if its row was shown,
 * serial().
 */
#include "dialogs/frm_diag_new_radio.h"

#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "radio/model.h"
#include "shell/prompts.h"

namespace {

// A key missing from the map is treated as an empty model text, so an incomplete map neither
// throws nor gains an entry.
QString display_name(const std::map<int, std::string>& models, int key) {
  const auto it = models.find(key);
  return QString::fromStdString(orvane::model_t(it == models.end() ? std::string() : it->second).model_display);
}

}  // namespace

frm_diag_new_radio::frm_diag_new_radio(unsigned network_type, std::map<int, std::string> models, bool show_serial_row)
    : show_serial(show_serial_row), models_(std::move(models)) {
  setWindowTitle(QStringLiteral("New Radio"));
  serial_label.SetText("Serial:");
  serial_field.MinMax(14000, 77999);
  model_label.SetText("Model Selection:");
  for (Upp::eOption* o : {&first_model, &second_model}) o->SwitchImage();
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });
  first_model.WhenAction = [this] { first_model_action(); };
  second_model.WhenAction = [this] { second_model_action(); };

  // model_key has to be settled here, because types 1 and 2 show no options and the user cannot
  // change it. Type 3 starts with model 2; any other type leaves it at 0 with neither option set.
  switch (network_type) {
    case 1:
      first_model.SetLabel(display_name(models_, 1));
      second_model.SetLabel("NONE");
      model_key = 1;
      break;
    case 2:
      first_model.SetLabel("NONE");
      second_model.SetLabel(display_name(models_, 2));
      model_key = 2;
      break;
    case 3:
      first_model.SetLabel(display_name(models_, 1));
      second_model.SetLabel(display_name(models_, 2));
      model_key = 2;
      break;
    default: break;
  }
  first_model.Set(model_key == 1);
  second_model.Set(model_key == 2);

  const int w = std::max({Upp::static_text_width(serial_label, 0, 0), Upp::edit_ctrl_width(serial_field, "99999", 0, 0),
                          Upp::button_width(btn_cancel, 0, 0), Upp::button_width(btn_ok, 0, 0)});
  int y = 10;
  if (show_serial) {
    serial_label.setParent(this);
    serial_field.setParent(this);
    serial_label.setGeometry(10, y, w, 25);
    serial_field.setGeometry(10 + w + 5, y, w, 25);
    y += 30;
  }
  // Only type 3 offers a choice, so only then do the options get a parent. The second model stands
  // above the first, matching its role as the preselected one.
  if (network_type == 3) {
    model_label.setParent(this);
    first_model.setParent(this);
    second_model.setParent(this);
    model_label.setGeometry(10, y, Upp::static_text_width(model_label, 0, 0), 25);
    y += 30;
    second_model.setGeometry(20, y, Upp::label_ctrl_width(second_model, 0, 0), 25);
    y += 30;
    first_model.setGeometry(20, y, Upp::label_ctrl_width(first_model, 0, 0), 25);
    y += 30;
  }
  btn_cancel.setGeometry(10, y, w, 25);
  btn_ok.setGeometry(10 + w + 5, y, w, 25);
  setFixedSize(Upp::children_extent(this, 0, 0, 10, 10));
}

frm_diag_new_radio::~frm_diag_new_radio() = default;

int frm_diag_new_radio::ok_check() {
  // A hidden serial row cannot be filled in, so it must not block OK. serial() has no entered
  // number to return in that case.
  if (!show_serial) return 0;
  const QVariant v = serial_field.GetData();
  if (Upp::IsNull(v) || Upp::IsError(v)) {
    orvane::shell::error_ok(this, nm_dialogs::error_title, "Error Invalid Serial(1)");
    return -1;
  }
  return 0;
}

int frm_diag_new_radio::serial() const { return nm_dialogs::field_int(serial_field); }

void frm_diag_new_radio::ok_action() {
  if (ok_check() != 0) return;
  accepted = true;
  QDialog::done(QDialog::Accepted);
}

void frm_diag_new_radio::cancel_action() { QDialog::done(QDialog::Rejected); }

// The two options work as a pair of radio buttons: each handler sets its own, clears the other and
// records the key, so model_key always names the marked one.
void frm_diag_new_radio::first_model_action() {
  first_model.Set(1);
  second_model.Set(0);
  model_key = 1;
}

void frm_diag_new_radio::second_model_action() {
  second_model.Set(1);
  first_model.Set(0);
  model_key = 2;
}
