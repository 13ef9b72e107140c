// Checking the shown form and writing it into the key table.
#include "frm_main.h"

#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/ebytes.h"
#include "controls/estatusbar.h"

#include <QComboBox>

#include <cstdio>
#include <memory>

void frm_main::status_format(const char* format, double value) {
  const std::string text = orvane::str_format(format, value);
  status_bar->SetText(QString::fromStdString(text));
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  if (WhenStatus) WhenStatus(text);
}

int frm_main::config_check_wizard() {
  const wizard_input in = config_wizard_input();
  const wizard_result r = wizard_check(in, *this);
  if (r.code != 0) {
    if (r.frequency_message) status_format(r.status.substr(0, r.status.rfind(' ')).append(" %.5f").c_str(),
                                           in.frequency.value_or(0.0));
    else if (!r.status.empty()) show_status(r.status);
    return r.code;
  }
  config_show_address();
  return 0;
}

namespace {

// The number N of "ERROR: %s is invalid(N)." by value type; 0 for the types that cannot fail.
int invalid_number(int32_t type) {
  switch (type) {
    case VT_NONE: return 1;
    case VT_FLOAT: return 2;
    case VT_DOUBLE: return 3;
    case VT_U32: return 4;
    case VT_I32: return 5;
    case VT_U8: return 6;
    case VT_I8: return 7;
    case VT_STR: return 8;
    case VT_IPV4: return 9;
    default: return 0;
  }
}

bool numeric(int32_t type) { return type >= VT_FLOAT && type <= VT_I8; }

// What a row's record says of its key.
struct row_key {
  const std::string& key;
  int32_t type;
  int64_t min;
  int64_t max;
  const std::string& value;  // as held
};

// Texts whose bound is their longest length (a bound of 0 or less: none known).
bool too_long(const row_key& rec, const std::string& text) {
  return (rec.type == VT_STR || rec.type == VT_IPV4) && rec.max > 0 && static_cast<int64_t>(text.size()) > rec.max;
}

enum class row_read { skipped, stored, refused };

// The text a row's editor gives for its key, or the refusal in msg.
row_read read_editor(QWidget* ed, const row_key& rec, std::string& text, std::string& msg) {
  if (auto* d = qobject_cast<QComboBox*>(ed)) {
    // A list without a selection keeps the value as held rather than inventing min - 1.
    text = d->currentIndex() < 0 ? rec.value : orvane::str_format("%i", static_cast<int>(d->currentIndex() + rec.min));
    return row_read::stored;
  }
  if (auto* o = qobject_cast<Upp::eOption*>(ed)) {
    const bool reversed = rec.key == "telnet" || rec.key == "console";
    const bool sel = o->Get() != 0;
    text = (sel != reversed) ? "on" : "off";
    return row_read::stored;
  }
  auto* f = qobject_cast<Upp::EditField*>(ed);
  if (!f) return row_read::skipped;
  const QVariant v = f->GetData();
  const int n = invalid_number(rec.type);
  const Upp::FieldBytes fb = Upp::GetBytes(*f);
  if (n != 0 && (Upp::IsError(v) || (numeric(rec.type) && Upp::IsNull(v))))
    msg = orvane::str_format("ERROR: %s is invalid(%i).", rec.key.c_str(), n);
  else if (fb.unshown)
    msg = orvane::str_format("ERROR: %s is invalid(%i): it holds bytes the field cannot show; retype it whole.",
                             rec.key.c_str(), n);
  else if (too_long(rec, fb.bytes))
    // The radio would refuse it; nothing is sent.
    msg = orvane::str_format("ERROR: %s is invalid(%i): longer than %lld characters.", rec.key.c_str(), n,
                             static_cast<long long>(rec.max));
  if (!msg.empty()) return row_read::refused;
  switch (rec.type) {
    case VT_FLOAT: text = orvane::str_format("%.6f", v.toDouble()); break;
    case VT_DOUBLE: text = orvane::str_format("%.5f", v.toDouble()); break;
    case VT_U32: text = orvane::str_format("%llu", static_cast<unsigned long long>(v.toLongLong())); break;
    case VT_I32:
    case VT_U8:
    case VT_I8: text = orvane::str_format("%i", v.toInt()); break;
    default: text = fb.bytes; break;
  }
  return row_read::stored;
}

}  // namespace

int frm_main::config_store_list() {
  std::unique_ptr<QWidget> scratch;  // parent of the editors made off the list
  for (int r = 0; r < advanced_list->GetCount(); ++r) {
    std::string text, msg;
    std::string* held = nullptr;  // the record's value
    const std::string* key = nullptr;
    row_read got = row_read::skipped;
    if (advanced_list->IsRowMade(r)) {
      auto* rec = dynamic_cast<radio_data_c*>(advanced_list->GetCtrl(r, 2));
      QWidget* ed = advanced_list->GetCtrl(r, 1);
      if (!rec || !ed) continue;
      got = read_editor(ed, {rec->key, rec->type, rec->min, rec->max, rec->value}, text, msg);
      held = &rec->value;
      key = &rec->key;
    } else if (r < static_cast<int>(list_rows.size())) {
      // A row never shown stores what its editor would give: that editor, made off the list. Its
      // editor unchanged, a later store gives the same again.
      list_row_t& src = list_rows[static_cast<std::size_t>(r)];
      held = &src.value;
      key = &src.entry.key;
      if (src.settled) {
        text = src.value;
        got = row_read::stored;
      } else {
        if (!scratch) scratch = std::make_unique<QWidget>();
        const std::unique_ptr<QWidget> ed = config_list_editor(src.entry, src.model_id, scratch.get());
        if (!ed) continue;
        got = read_editor(ed.get(), {src.entry.key, src.entry.type, src.entry.min, src.entry.max, src.value}, text, msg);
        src.settled = got == row_read::stored;
      }
    }
    if (got == row_read::skipped) continue;
    if (got == row_read::refused) {
      show_status(msg);
      std::printf("Status: %s\n", msg.c_str());
      std::fflush(stdout);
      return -1;
    }
    for (config_entry_t& e : keys) {
      if (e.key != *key) continue;
      e.value = text;
      break;
    }
    *held = text;
  }
  return 0;
}
