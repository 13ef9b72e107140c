/*
 * Builds a two-tab dialog for one peer link and turns a property map into control states and back.
 * The constructor creates the controls and ends in controls_update, which sets the default
 * switches, limits and layout; load stores its layout flags, runs controls_update again and then
 * applies the map over those defaults. The encryption choice steers the key fields:
 * select_encryption records key_length, and ok_check sizes both hex fields by it. A key travels as
 * one text of colon-separated bytes, which set_key splits over two fields and save joins again.
 * frm_diag_link_editor_run goes through it all: load, modal run, then save unless cancelled.
 */
#include "pages/frm_diag_link_editor.h"

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "model/peerlink.h"
#include "modules/ecrypt/ecrypt.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>


namespace {

// Masks a password field with an ASCII "*" instead of the style's bullet, which the monospace font
// may lack (a fallback font then draws it wider).
class ascii_mask_style : public QProxyStyle {
 public:
  // QWidget::setStyle does not take ownership, so the field that uses the style becomes its parent
  // and deletes it.
  explicit ascii_mask_style(QObject* owner) { setParent(owner); }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

constexpr int LABEL_W = 150;
constexpr int MONO = 14;

// `option` labels the switch, `read` is matched against a loaded map, `written` is what save
// stores, and `length` is the key size in bytes.
struct keytype_info {
  const char* option;
  const char* written;
  const char* read;
  int length;
};
// Rows must stay in keytype_t order, because the enum values and the switch index both pick rows
// here. The lengths agree with keytype_key_bits: WEP128 has 13 bytes for 104 bits, TKIP 32 bytes
// for 256.
constexpr keytype_info keytype_table[frm_diag_link_editor::KEYTYPES] = {
    {"NONE", "none", "none", 0},       {"WEP64", "WEP64", "wep64", 5},     {"WEP128", "WEP128", "wep128", 13},
    {"TKIP", "TKIP", "tkip", 32},      {"CCMP128", "CCMP", "ccmp", 16},    {"CCMP256", "CCMP256", "ccmp256", 32}};

std::string text_of(const QLineEdit* f) { return f->text().toUtf8().toStdString(); }
void text_set(QLineEdit* f, const std::string& v) { f->setText(QString::fromUtf8(v)); }

Upp::eStaticText* label_at(QWidget* parent, const char* text, int x, int y, int w = LABEL_W) {
  Upp::eStaticText* l = page_label(parent, text);
  Upp::place_ctrl(l, 0, x, y, w, PAGE_ROW_HEIGHT);
  return l;
}

}  // namespace

bool str_is_true(const std::string& text) { return orvane::str_iequals(text, "true"); }

int keytype_key_bits(const std::string& keytype) {
  static const std::pair<const char*, int> bits[] = {{"none", 0},  {"wep64", 40}, {"wep128", 104},
                                                    {"tkip", 256}, {"ccmp", 128}, {"ccmp256", 256}};
  // Letter case is ignored, so the written form "CCMP" finds "ccmp" and gives 128. The switch
  // label "CCMP128" is not a name in this list and would give 0.
  for (const auto& [name, b] : bits)
    if (orvane::str_iequals(keytype, name)) return b;
  return 0;
}

std::string link_key_from_passphrase(const std::string& keytype, const std::string& link_id,
                                     const std::string& passphrase) {
  const int bits = keytype_key_bits(keytype);
  if (bits == 0) return {};
  const std::string key = orvane::pbkdf2_sha1_hex(link_id, passphrase, bits);
  // A failed derivation comes back as MAGIC_NULL; turning it into an empty text keeps that mark
  // out of the hex fields.
  return key == MAGIC_NULL ? std::string() : key;
}

std::string link_key_default(const std::string& keytype) {
  const size_t n = static_cast<size_t>(keytype_key_bits(keytype) / 8);
  // With 0 bytes the unsigned 3 * n - 1 below would wrap to a huge number. The upper bound of 32
  // is what the two hex fields hold together.
  if (n < 1 || n > 32) return {};
  const std::string all = peer_link_key();
  // Each byte is two digits and a colon; a setting of fewer bytes gives all it holds.
  const size_t chars = n * 3 - 1;
  // For ccmp, 16 * 3 - 1 = 47 characters are kept, which ends right after the 16th byte and drops
  // the colon behind it.
  return orvane::str_tolower(all.size() <= chars ? all : all.substr(0, chars));
}

frm_diag_link_editor::frm_diag_link_editor() : tab_dialog("Link Editor") {
  tabs->addTab(basic, "Basic");
  tabs->addTab(advanced, "Advanced");
  ok = new QPushButton("OK", this);
  cancel = new QPushButton("Cancel", this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
  // would then press one.
  for (QPushButton* b : {ok, cancel}) b->setAutoDefault(false);

  // ---- Basic tab: one container per row, so that a row left out takes no room.
  auto row = [this](int height = PAGE_ROW_HEIGHT) {
    // rows_place stacks the rows in the order they are recorded here, so the order of these calls
    // is the order on screen.
    auto* r = new QWidget(basic);
    r->resize(640, height);
    basic_rows_.push_back(r);
    return r;
  };
  mac_row_ = row();
  mac_label = label_at(mac_row_, "Serial or MAC:", 0, 0);
  mac = new Upp::EditString(mac_row_);
  Upp::place_ctrl(mac, 0, LABEL_W, 0, Upp::edit_ctrl_width(*mac, "FF:FF:FF:FF:FF:FF", 0, 10), PAGE_ROW_HEIGHT);
  hop_row_ = row();
  hop_label = label_at(hop_row_, "Path Length (1 - 256):", 0, 0);
  hop = new Upp::EditInt(hop_row_);
  Upp::place_ctrl(hop, 0, LABEL_W, 0, 90, PAGE_ROW_HEIGHT);
  QWidget* r = row();
  label_at(r, "Rate Control:", 0, 0);
  rate_ht = page_switch(r, "High Throughput Rates");
  rate_standard = page_switch(r, "Standard Rates");
  Upp::place_ctrl(rate_ht, 0, LABEL_W, 2, 190, 20);
  Upp::place_ctrl(rate_standard, 0, LABEL_W + 195, 2, 150, 20);
  r = row();
  label_at(r, "Encryption Type:", 0, 0);
  for (int k = 0; k < KEYTYPES; ++k) {
    keytypes[static_cast<size_t>(k)] = page_switch(r, keytype_table[k].option);
    Upp::place_ctrl(keytypes[static_cast<size_t>(k)], 0, LABEL_W + 80 * k, 2, 78, 20);
  }
  // The member pointers come in by reference, so each call stores its new field and button
  // straight in the dialog's members.
  auto field_and_button = [&](const char* label, Upp::EditString*& field, const char* caption, QPushButton*& button) {
    QWidget* rr = row();
    label_at(rr, label, 0, 0);
    field = new Upp::EditString(rr);
    Upp::place_ctrl(field, 0, LABEL_W, 0, 280, PAGE_ROW_HEIGHT);
    button = new QPushButton(caption, rr);
    button->setAutoDefault(false);
    Upp::place_ctrl(button, 0, LABEL_W + 285, 0, 110, PAGE_ROW_HEIGHT);
  };
  field_and_button("Link ID:", link_id, "Generate Key", generate_key);
  field_and_button("Passphrase:", passphrase, "Default Key", default_key);
  passphrase->Password();
  r = row();
  label_at(r, "Encryption Key:", 0, 0);
  label_at(r, "Required key length:", LABEL_W, 0);
  key_length_text = label_at(r, "16", 2 * LABEL_W, 0, 40);
  auto hex_row = [&](const char* ruler, const char* label, Upp::EditString*& field) {
    // Double height: the ruler takes the upper half and the field the lower, so the two always
    // move together.
    QWidget* rr = row(2 * PAGE_ROW_HEIGHT);
    field = new Upp::EditString(rr);
    field->setFont(Upp::mono_font(MONO));
    // A key is a secret: each character shows as "*", which the monospace font draws as wide as a
    // digit, so the ruler's numbers still stand over their bytes.
    field->Password();
    field->setStyle(new ascii_mask_style(field));
    label_at(rr, label, 0, PAGE_ROW_HEIGHT);
    Upp::place_ctrl(field, 0, LABEL_W, PAGE_ROW_HEIGHT,
                    Upp::edit_ctrl_width(*field, "FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:FF:", 0, 8), PAGE_ROW_HEIGHT);
    Upp::eStaticText* rl = page_label(rr, ruler);
    rl->SetFont(Upp::mono_font(MONO));
    // The ruler's numbers stand over the field's characters: offset by the frame and text margin.
    const int x = LABEL_W + field->contentsRect().left() + field->textMargins().left() + 2 +
                  field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    Upp::place_ctrl(rl, 0, x, 0, QFontMetrics(rl->GetFont()).horizontalAdvance(rl->GetText()) + 4, PAGE_ROW_HEIGHT);
  };
  hex_row(" 1: 2: 3: 4: 5: 6: 7: 8: 9:10:11:12:13:14:15:16", "Hex (1 - 16):", hex_low);
  hex_row("17:18:19:20:21:22:23:24:25:26:27:28:29:30:31:32", "Hex (17 - 32):", hex_high);

  // ---- Advanced tab: six groups in two columns, "Enable Link" below them.
  panels.build(advanced, 10, true);
  enable = new Upp::eOption(advanced);
  enable->SetLabel("Enable Link");
  Upp::place_ctrl(enable, 0, 10, panels.bottom, 120, 20);

  // ---- groups and handlers
  rate_control.add(rate_ht);
  rate_control.add(rate_standard);
  rate_control.bind();
  for (int k = 0; k < KEYTYPES; ++k) {
    Upp::eOption* o = keytypes[static_cast<size_t>(k)];
    keytype.add(o);
    // The switch and its index are captured by value because the action runs long after this loop
    // has ended.
    o->WhenAction = [this, o, k] { select_encryption(o, keytype_table[k].length); };
  }
  QObject::connect(ok, &QPushButton::clicked, this, [this] { ok_action(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  QObject::connect(generate_key, &QPushButton::clicked, this, [this] { generate_key_action(); });
  QObject::connect(default_key, &QPushButton::clicked, this, [this] { default_key_action(); });

  set_status("");
  // Needs all controls above to exist. The layout flags are still false here, so the address and
  // path length rows start hidden until load asks for them.
  controls_update();
}

frm_diag_link_editor::~frm_diag_link_editor() = default;

// Places the shown rows from the top margin down and returns the y below the last one, from which
// controls_update works out the window height. A hidden row adds nothing to y, so the next row
// moves up into its place.
int frm_diag_link_editor::rows_place() {
  int y = PAGE_MARGIN;
  for (QWidget* r : basic_rows_) {
    const bool shown = (r != mac_row_ || show_serial_mac) && (r != hop_row_ || show_path_length);
    r->setVisible(shown);
    if (!shown) {
      r->setGeometry(QRect());
      continue;
    }
    // A row that was hidden has lost its height to the empty rectangle, so it returns at the
    // standard height. Just the two single-height rows can be hidden; a double-height key row
    // keeps its size.
    r->setGeometry(PAGE_MARGIN, y, 640, r->height() > 0 ? r->height() : PAGE_ROW_HEIGHT);
    y += r->height() + PAGE_ROW_GAP;
  }
  return y;
}

// The widest form takes the path length bounds and the not-null rules off the fields; the other
// form sets the normal editing limits.
void frm_diag_link_editor::limits_set(bool widest) {
  panels.limits(widest);
  hop->MinMax(widest ? -2147483647 : 1, widest ? 2147483647 : 256);
  hop->NotNull(!widest);
  for (Upp::EditString* f : {mac, hex_low, hex_high}) f->NotNull(!widest);
  if (!widest) {
    // The caps follow from the text forms: "256" has 3 characters, a MAC of 6 bytes 6 * 3 - 1 =
    // 17, and 16 key bytes 16 * 3 - 1 = 47. Widening the limits later does not lift them.
    page_max_chars(*hop, 3);
    page_max_chars(*mac, 17);
    page_max_chars(*link_id, 32);
    page_max_chars(*passphrase, 63);
    page_max_chars(*hex_low, 47);
    page_max_chars(*hex_high, 47);
  }
}

// Brings switches, panels and limits back to their defaults and sizes the window, but does not
// clear the text fields.
void frm_diag_link_editor::controls_update() {
  const int basic_h = rows_place();
  panels.flags_apply(mimo_link, wide_channels);
  limits_set(false);
  rate_control.tick_only(rate_ht);
  // Must follow limits_set, which marks both hex fields as required: choosing CCMP128 releases the
  // upper one again, since 16 bytes fit in the lower.
  select_encryption(keytypes[KT_CCMP128], 16);
  panels.defaults();
  enable->Set(1);
  const int w = 680;
  const int h = std::max(basic_h, 480) + 90;
  resize(w, h);
  const int by = frame_layout(w, h);
  ok->setGeometry(w - 200, by, 90, PAGE_ROW_HEIGHT);
  cancel->setGeometry(w - 100, by, 90, PAGE_ROW_HEIGHT);
}

void frm_diag_link_editor::set_status(const std::string& message) {
  status->SetText(QString::fromUtf8(orvane::str_format("Status: %s", message.c_str())));
}

// Ticks one encryption type and adapts what depends on it. An option that is not among the six
// switches still sets the length but leaves the not-null rules as they were.
void frm_diag_link_editor::select_encryption(Upp::eOption* option, int length) {
  int k = 0;
  while (k < KEYTYPES && keytypes[static_cast<size_t>(k)] != option) ++k;
  keytype.tick_only(option);
  key_length = length;
  key_length_text->SetText(orvane::str_format("%i", length));
  if (k < KEYTYPES) {
    // The lower field is required for each type except NONE, the upper one just for the two
    // 32-byte types. WEP64, with 5 bytes, needs the lower field alone.
    hex_low->NotNull(k != KT_NONE);
    hex_high->NotNull(k == KT_TKIP || k == KT_CCMP256);
  }
}

void frm_diag_link_editor::set_key(const std::string& key) {
  // 16 bytes take 47 characters, so index 47 is the colon between the halves; it is dropped here
  // and put back by save. A 32-byte key of 95 characters splits into 47 and 47.
  if (key.size() >= 48) {
    text_set(hex_low, key.substr(0, 47));
    text_set(hex_high, key.substr(48));
  } else {
    text_set(hex_low, key);
    // Clearing the upper field keeps the end of an earlier, longer key from staying behind.
    text_set(hex_high, "");
  }
}

void frm_diag_link_editor::load(const link_properties_t& map, bool serial_mac, bool path_length, bool mimo, bool wide) {
  cancelled = false;
  show_serial_mac = serial_mac;
  show_path_length = path_length;
  mimo_link = mimo;
  wide_channels = wide;
  // The flags above must be stored first, because the row placement and the panels read them in
  // this call.
  controls_update();
  // Comes after controls_update, which marks both fields as required: a field whose row is hidden
  // must not demand a value.
  mac->NotNull(show_serial_mac);
  hop->NotNull(show_path_length);
  panels.load_begin();
  // The map is sorted, so "key" arrives before "keytype". That does no harm, as set_key splits by
  // the length of the text and not by key_length.
  for (const auto& [key, value] : map) {
    // The shared panels see each property first, and one they accept skips the names below.
    if (panels.load_key(key, value)) continue;
    if (key == "enable") enable->Set(str_is_true(value));
    else if (key == "ht") rate_control.tick_only(str_is_true(value) ? rate_ht : rate_standard);
    else if (key == "keytype") {
      // An unknown type keeps "CCMP128" from controls_update.
      for (int k = 0; k < KEYTYPES; ++k)
        if (orvane::str_iequals(value, keytype_table[k].read)) {
          select_encryption(keytypes[static_cast<size_t>(k)], keytype_key_length(value));
          break;
        }
    } else if (key == "key") set_key(value);
    else if (key == "mac") text_set(mac, value);
    else if (key == "hop") text_set(hop, value);
  }
  panels.load_end();
}

link_properties_t frm_diag_link_editor::save() const {
  link_properties_t m;
  // The property of a hidden row is left out of the map rather than written as empty.
  if (show_serial_mac) m["mac"] = orvane::str_tolower(text_of(mac));
  if (show_path_length) m["hop"] = text_of(hop);
  std::string kt;
  for (int k = 0; k < KEYTYPES; ++k)
    if (keytypes[static_cast<size_t>(k)]->Get()) {
      kt = keytype_table[k].written;
      break;
    }
  m["keytype"] = kt;
  const int n = keytype_key_length(kt);
  std::string key;
  // Up to 16 bytes the upper field is ignored even if it holds text, and below 1 the key stays
  // empty. From 17 bytes on, the halves are joined with the colon that set_key removed.
  if (n >= 1 && n <= 16) key = text_of(hex_low);
  else if (n >= 17) key = text_of(hex_low) + ":" + text_of(hex_high);
  m["key"] = orvane::str_tolower(key);
  m["enable"] = page_bool(enable->Get() != 0);
  m["ht"] = page_bool(rate_ht->Get() != 0);
  panels.save_into(m, "");
  return m;
}

// Stops at the first problem, leaves its message on the status line and returns its code; 0 means
// that all checks passed.
int frm_diag_link_editor::ok_check() {
  const std::string text = text_of(mac);
  auto fail = [this](const char* message, int code) {
    set_status(message);
    return code;
  };
  if (text.empty()) return fail("ERROR: Invalid MAC / Serial# (1)", 1);
  // Text that is not a full MAC must give a serial number of at least 14000: 13999 fails with code
  // 3, 14000 passes.
  if (!orvane::mac_text_is_valid(17, text)) {
    long long serial = 0;
    if (!link_leading_int(text, serial)) return fail("ERROR: Invalid MAC / Serial# (2)", 2);
    if (serial < 14000) return fail("ERROR: Invalid MAC / Serial# (3)", 3);
  }
  // Characters asked of the lower field: 16 bytes or more give 47, 5 bytes give 14, and 0 bytes
  // give 0. The inner max keeps the value from reaching -1, which the cast would turn into a huge
  // size.
  const size_t low_min = static_cast<size_t>(std::max(1, 3 * std::min(key_length, 16)) - 1);
  if (!orvane::mac_text_is_valid(low_min, text_of(hex_low))) return fail("ERROR: Invalid Hex (1 - 16)", 5);
  if (!orvane::mac_text_is_valid(key_length >= 17 ? 47 : 0, text_of(hex_high)))
    return fail("ERROR: Invalid Hex 17 - 32()", 6);
  set_status("");
  return 0;
}

void frm_diag_link_editor::cancel_action() {
  set_status("");
  cancelled = true;
  // Lifts the not-null and range rules before the dialog closes, since the values are no longer
  // wanted.
  limits_set(true);
  finish(false);
}

void frm_diag_link_editor::ok_action() {
  cancelled = false;
  // A failed check leaves the dialog open, with the message that ok_check has set.
  if (ok_check() != 0) return;
  finish(true);
}

void frm_diag_link_editor::generate_key_action() {
  // save supplies the ticked type under its written name, so the key gets the size of the current
  // choice. For NONE the derived key is empty and set_key clears both hex fields.
  const link_properties_t m = save();
  set_key(link_key_from_passphrase(m.at("keytype"), text_of(link_id), text_of(passphrase)));
}

// For CCMP256 up to 32 * 3 - 1 = 95 characters come back, enough to fill both hex fields.
void frm_diag_link_editor::default_key_action() { set_key(link_key_default(save().at("keytype"))); }

link_editor_result frm_diag_link_editor_run(const link_editor_request& q) {
  frm_diag_link_editor d;
  d.load(q.properties, q.address_entry, q.path_cost, q.mimo, q.width_40);
  tab_dialog_run(d, q.parent);
  link_editor_result r;
  r.cancelled = d.cancelled;
  // The dialog object outlives its modal run, so its controls can still be read here. After a
  // cancel the returned map stays empty.
  if (!d.cancelled) r.properties = d.save();
  return r;
}
