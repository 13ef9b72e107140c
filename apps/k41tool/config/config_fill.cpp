// Filling the panels from the key table: the wizard, the advanced key list with one editor per
// value type, and the address displays.
#include "frm_main.h"

#include "config/k41_numbers.h"
#include "config/k41_rules.h"

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/ebytes.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"

#include <QComboBox>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

// Only these keys are copied from the table into the wizard's map; a field that reads another key
// from the map would get an empty string, so a new wizard field needs its key added here.
const char* const kWizardKeys[] = {"sdi",      "ip_addr", "frequency",       "setcon",    "baud",       "databits",
                                   "stopbits", "parity",  "retry",           "rf_encrypt", "passp",     "keepalive_proxy",
                                   "arp_proxy", "plcproto", "modbus_mode", "a_bctrl",    "sqdaddr"};

// The match is exact and case-sensitive; other text, and the empty text of an absent key, counts
// as off.
bool on_text(const std::string& v) { return v == "on" || v == "1"; }

// Searches the item data, not the label; when no item matches, the current choice stays.
void select_text(QComboBox* d, const std::string& text) {
  const int i = d->findData(QString::fromStdString(text));
  if (i >= 0) d->setCurrentIndex(i);
}

void apply_look(QWidget* w, const k41_look& look) {
  w->setPalette(look.palette);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setFrame(look.frame);
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setFrame(look.frame);
}

}  // namespace

frm_main::radio_data_c::~radio_data_c() = default;

// A negative sdi takes the interface from the table. Otherwise the fields are refilled only when
// the choice enters or leaves index 5, because the address field changes its form there. The map
// keeps the last of duplicate keys, while config_find returns the first.
void frm_main::config_fill_wizard(int sdi) {
  // Stays raised while the controls are being set, so it has to be lowered on both ways out: the
  // early return below and the end.
  config_filling = true;
  std::printf("\nStart: Fill Wizard\n");
  std::map<std::string, std::string> v;
  for (const config_entry_t& e : keys) {
    for (const char* k : kWizardKeys) {
      if (e.key != k) continue;
      v[e.key] = e.value;
      std::printf("%s = \"%s\"\n", e.key.c_str(), e.key == "passp" ? "" : e.value.c_str());
    }
  }
  std::printf("Done: Fill Wizard\n");
  std::fflush(stdout);

  if (sdi >= 0) {
    // From index 2 to 5 the test is false != true and the refill goes on; from 2 to 3 both sides
    // are false, so the fields keep what they show.
    if ((sdi == 5) != (config_last_sdi == 5)) {
      drop_sdi->setCurrentIndex(sdi);
    } else {
      config_last_sdi = drop_sdi->currentIndex();
      config_filling = false;
      return;
    }
  } else {
    drop_sdi->setCurrentIndex(index_from_sdi(v["sdi"]));
    if (config_mode == 0) config_sdi_changed();
  }
  config_last_sdi = drop_sdi->currentIndex();

  // References into a std::map stay valid while the later v[...] lookups insert absent keys.
  const std::string& ip = v["ip_addr"];
  if (orvane::ip_text_is_valid(ip, 0)) {
    if (drop_sdi->currentIndex() == 5) edit_address->setText(QString::fromStdString(ip));
    else edit_address->setText(QString::fromStdString(ip.substr(ip.rfind('.') + 1)));
  }
  edit_frequency->setText(QString::fromStdString(v["frequency"]));

  orvane::route_rec_t route{};
  for (Upp::eOption* o : opt_repeater) o->Set(0);
  // Hops 0 to 2 are the repeaters, with 0 meaning unused, and hop 3 is the destination. Hops 5, 0,
  // 0, 255 tick the first box, show 5 beside it and put 255 in the destination. If the text does
  // not parse, the destination keeps its old text.
  if (orvane::parse_route(v["setcon"].c_str(), &route)) {
    for (int i = 0; i < 3; ++i) {
      const bool on = route.hop[i] != 0;
      opt_repeater[i]->Set(on ? 1 : 0);
      edit_repeater[i]->setText(QString::number(route.hop[i]));
      edit_repeater[i]->setVisible(on);
      // Each repeater in use unlocks the box after it; the first box is never locked here.
      if (i < 2) opt_repeater[i + 1]->setEnabled(on);
    }
    edit_destination->setText(QString::number(route.hop[3]));
  } else {
    for (Upp::EditIntNotNull* e : edit_repeater) {
      e->setText(QStringLiteral("0"));
      e->hide();
    }
    opt_repeater[1]->setEnabled(false);
    opt_repeater[2]->setEnabled(false);
  }

  select_text(drop_baud, v["baud"]);
  select_text(drop_databits, v["databits"]);
  select_text(drop_stopbits, v["stopbits"]);
  int64_t n = 0;
  // The value doubles as the list index, so it is range-checked first; text that is unreadable or
  // out of range leaves the choice alone.
  if (k41_read_int64(v["parity"], n) && n >= 0 && n <= 2) drop_parity->setCurrentIndex(static_cast<int>(n));
  if (k41_read_int64(v["plcproto"], n) && n >= 0 && n <= 5) {
    drop_plcproto->setCurrentIndex(static_cast<int>(n));
    // Called directly, since setting a combo box to the index it already has emits no change
    // signal.
    config_plcproto_changed();
  }
  // Values start at 1 but list indexes at 0, so "1" selects index 0 and "6" selects index 5.
  if (k41_read_int64(v["a_bctrl"], n) && n >= 1 && n <= 6) {
    drop_df1->setCurrentIndex(static_cast<int>(n - 1));
    config_df1_changed();
  }
  // Any other text, including that of an absent key, leaves the mode as it is.
  if (v["modbus_mode"] == "0") config_rtu_action();
  else if (v["modbus_mode"] == "1") config_ascii_action();
  edit_fence->setText(QString::fromStdString(v["sqdaddr"]));
  config_fence_changed();
  edit_retries->setText(QString::fromStdString(v["retry"]));
  // Encryption and passphrase each have two controls for one key; both are set so that they agree.
  opt_encrypt1->Set(on_text(v["rf_encrypt"]) ? 1 : 0);
  opt_encrypt4->Set(on_text(v["rf_encrypt"]) ? 1 : 0);
  Upp::SetBytes(*edit_passp1, v["passp"]);
  Upp::SetBytes(*edit_passp4, v["passp"]);
  opt_keepalive->Set(on_text(v["keepalive_proxy"]) ? 1 : 0);
  opt_arp->Set(on_text(v["arp_proxy"]) ? 1 : 0);
  config_show_address();
  config_filling = false;
}

void frm_main::config_show_address() {
  const std::vector<std::string> p = orvane::str_split(config_find("ip_addr").value, ".", 0xFFFFFFFFu);
  // Only the number of parts is checked. An absent ip_addr gives empty text, which fails here and
  // leaves the displays as they were.
  if (p.size() != 4) return;
  lbl_address_hint->SetText(
      orvane::str_format("IP: %s.%s.%s.(%s)", p[0].c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str()));
  routing_show_address(p);
}

// ---- key list ----

namespace {

// Whether an entry gets a row: an editor of its type.
bool has_editor(const config_entry_t& e) {
  if (e.type == VT_NONE) return e.key == "blversion" || e.key == "version";
  // Relies on the editable types being numbered without gaps from VT_FLOAT to VT_COMBO; a type
  // added after VT_COMBO needs this bound moved and a case in value_editor.
  return e.type > VT_NONE && e.type <= VT_COMBO;
}

// The editor of a value by its type; null when the row gets none.
QWidget* value_editor(const config_entry_t& e, int32_t model_id, QWidget* parent) {
  if (!has_editor(e)) return nullptr;
  const std::string& k = e.key;
  // Equal bounds mean that none are known, like the -1 and -1 given to a script key without a
  // descriptor.
  const bool ranged = e.min != e.max;
  auto number_or_text = [&e](Upp::EditField* ed, bool read_ok, const QVariant& v) {
    // A value that does not fit its editor shows as it is; the store then refuses it.
    if (read_ok) ed->SetData(v);
    else Upp::SetBytes(*ed, e.value);
    return ed;
  };
  switch (e.type) {
    case VT_NONE: {
      auto* ed = new Upp::EditString(parent);
      ed->setReadOnly(true);
      Upp::SetBytes(*ed, e.value);
      return ed;
    }
    case VT_FLOAT: {
      auto* ed = new Upp::EditDouble(parent);
      ed->Pattern("%.6f");
      if (ranged) ed->MinMax(static_cast<double>(e.min), static_cast<double>(e.max));
      double d = 0;
      const bool ok = k41_read_double(e.value, d);
      // Rounding through float gives the editor the value that single precision can hold, not the
      // extra digits of the text.
      return number_or_text(ed, ok, static_cast<double>(static_cast<float>(d)));
    }
    case VT_DOUBLE: {
      auto* ed = new Upp::EditDouble(parent);
      ed->Pattern("%.5f");
      double lo = static_cast<double>(e.min), hi = static_cast<double>(e.max);
      // The model's band stands in for the descriptor's wide range of 150 to 470.
      if (k == "frequency") model_band(model_id, lo, hi);
      ed->MinMax(lo, hi);
      double d = 0;
      const bool ok = k41_read_double(e.value, d);
      return number_or_text(ed, ok, d);
    }
    case VT_U32: {
      auto* ed = new Upp::EditInt64(parent);
      // A 64-bit editor is needed because reset_interval goes up to 4294967295, beyond a signed
      // 32-bit int.
      ed->MinMax(ranged ? e.min : 0, ranged ? e.max : 2147483647LL);
      int64_t v = 0;
      const bool ok = k41_read_int64(e.value, v);
      return number_or_text(ed, ok, QVariant::fromValue<long long>(v));
    }
    case VT_I32:
    case VT_U8:
    case VT_I8: {
      auto* ed = new Upp::EditInt(parent);
      // The type's own range applies unless the entry brings bounds: delim1, a VT_I32 with bounds
      // -1 and 255, accepts just those.
      int64_t lo = e.type == VT_I32 ? std::numeric_limits<int32_t>::min() : e.type == VT_U8 ? 0 : -128;
      int64_t hi = e.type == VT_I32 ? std::numeric_limits<int32_t>::max() : e.type == VT_U8 ? 255 : 127;
      if (ranged && k != "s/n") lo = e.min, hi = e.max;
      // Clamped before the cast, so a bound outside int is cut to the nearest limit instead of
      // wrapping.
      ed->MinMax(static_cast<int>(std::max<int64_t>(lo, INT32_MIN)), static_cast<int>(std::min<int64_t>(hi, INT32_MAX)));
      if (k == "s/n") ed->setReadOnly(true);
      int32_t v = 0;
      const bool ok = k41_read_int32(e.value, v);
      return number_or_text(ed, ok, v);
    }
    case VT_STR: {
      Upp::EditField* ed = nullptr;
      if (k == "setcon") ed = new Upp::EditRoute(parent);
      else ed = new Upp::EditString(parent);
      if (k == "passp") ed->Password();
      Upp::SetBytes(*ed, e.value);
      return ed;
    }
    case VT_BOOL: {
      auto* o = new Upp::eOption(parent);
      // For these two keys the tick means the opposite of the value: telnet "off" shows ticked.
      // Code that reads the box back must turn it round in the same way.
      const bool reversed = k == "telnet" || k == "console";
      const bool sel = reversed ? (e.value == "off" || e.value == "0") : on_text(e.value);
      o->Set(sel ? 1 : 0);
      return o;
    }
    case VT_IPV4: {
      auto* ed = new Upp::EditIP(parent);
      ed->MaxLen(15);
      ed->SetKind(k == "netmask" ? 1 : 0);
      ed->MaxChars(15);
      Upp::SetBytes(*ed, e.value);
      return ed;
    }
    case VT_COMBO: {
      const std::vector<std::string> labels = choice_labels(k, model_id);
      // Without labels for the key there is nothing to choose from, so the value is edited as
      // plain text.
      if (labels.empty()) {
        auto* ed = new Upp::EditString(parent);
        Upp::SetBytes(*ed, e.value);
        return ed;
      }
      auto* d = new QComboBox(parent);
      // The label is stored as item data too, so the choice can be read or searched by data.
      for (const std::string& l : labels) d->addItem(QString::fromStdString(l), QString::fromStdString(l));
      // The entry's minimum is passed because choices do not all count from 0: chspace starts at
      // 1, modbus_tcp_endian at 0.
      d->setCurrentIndex(choice_index(e.value, e.min, labels.size()));
      return d;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// The caller owns the result, which is null when the entry gets no row.
std::unique_ptr<QWidget> frm_main::config_list_editor(const config_entry_t& e, int32_t model_id, QWidget* parent) {
  return std::unique_ptr<QWidget>(value_editor(e, model_id, parent));
}

void frm_main::config_fill_list() {
  // Clearing the list loses the position, so it is saved here and restored once the new row count
  // is set.
  const int scroll = advanced_list->GetScroll();
  advanced_list->Clear();
  list_rows.clear();
  for (const config_entry_t& e : keys) {
    if (!view_shows(e, view_filter)) continue;
    // The model entry gets no row of its own; it sets the model for the rows after it, the visible
    // tabs and the frequency limits. An unreadable value counts as model 0.
    if (e.key == "model") {
      int64_t m = 0;
      model_id = k41_read_int64(e.value, m) ? static_cast<int32_t>(m) : 0;
      if (model_id >= 0 && model_id <= 4) {
        tab_config->GetItem(2).Show(model_id == 1 || model_id == 2);
        tab_config->GetItem(3).Show(model_id == 2);
        double lo = 0, hi = 0;
        if (model_band(model_id, lo, hi)) edit_frequency->MinMax(lo, hi);
      }
      continue;
    }
    // The model as it stands at this entry: a row above the model entry keeps the one before.
    if (has_editor(e)) list_rows.push_back({e, model_id, e.value});
  }
  // The rows get their controls when the list first needs them (in view, or asked for): a script
  // of many keys costs the rows the user sees, not one set of widgets per key.
  advanced_list->SetCount(static_cast<int>(list_rows.size()));
  advanced_list->ScrollTo(scroll);
  advanced_list->Layout();
}

// Builds one row's controls from the list_rows element of the same index: the key in column 0, the
// editor in column 1 and the entry's data in column 2.
void frm_main::config_make_list_row(int r) {
  if (r < 0 || r >= static_cast<int>(list_rows.size())) return;
  const list_row_t& src = list_rows[static_cast<std::size_t>(r)];
  std::unique_ptr<QWidget> ed = config_list_editor(src.entry, src.model_id);
  // Leaves before the name and record are allocated, so nothing is left without an owner.
  if (!ed) return;
  apply_look(ed.get(), qobject_cast<QComboBox*>(ed.get()) ? droplist_style : edit_style);
  auto* name = new Upp::EditString;
  name->setReadOnly(true);
  Upp::SetBytes(*name, src.entry.key);
  apply_look(name, edit_style);
  auto* rec = new radio_data_c;
  rec->min = src.entry.min;
  rec->max = src.entry.max;
  rec->type = src.entry.type;
  rec->flags = src.entry.flags;
  rec->key = src.entry.key;
  // The value as it was when the list was filled, whatever the editor shows later.
  rec->value = src.value;
  advanced_list->SetCtrl0(r, 0, name, true, false);
  // release() hands the editor over; otherwise the unique_ptr would delete it on return while the
  // list still held it.
  advanced_list->SetCtrl0(r, 1, ed.release(), true, false);
  advanced_list->SetCtrl0(r, 2, rec, true, false);
}
