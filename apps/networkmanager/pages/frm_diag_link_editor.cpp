#include "pages/frm_diag_link_editor.h"

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "model/peerlink.h"
#include "modules/ecrypt/ecrypt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QTabWidget>

#include <climits>

namespace {

constexpr int LABEL_W = 150;
constexpr int MONO = 14;

struct keytype_info {
  const char* option;
  const char* written;
  const char* read;
  int length;
};
constexpr keytype_info keytype_table[frm_diag_link_editor::KEYTYPES] = {
    {"NONE", "none", "none", 0},       {"WEP64", "WEP64", "wep64", 5},     {"WEP128", "WEP128", "wep128", 13},
    {"TKIP", "TKIP", "tkip", 32},      {"CCMP128", "CCMP", "ccmp", 16},    {"CCMP256", "CCMP256", "ccmp256", 32}};

// Standard rates in tab order with their tokens; save writes them in token table order.
constexpr const char* standard_labels[12] = {"1", "2", "5.5", "11", "6", "9", "12", "18", "24", "36", "48", "54"};
constexpr const char* standard_tokens[12] = {"10", "20", "550", "110", "60", "90", "120", "180", "240", "360", "480", "540"};
constexpr int standard_save_order[12] = {0, 1, 2, 4, 5, 3, 6, 7, 8, 9, 10, 11};
constexpr const char* ht_labels[16] = {"6.5 / 7.2",  "13 / 14.4",   "19.5 / 21.7", "26 / 28.8",  "39 / 43.3",  "52 / 57.8",
                                       "58.5 / 65",  "65 / 72.2",   "13 / 14.4",   "26 / 28.8",  "39 / 43.3",  "52 / 57.8",
                                       "78 / 86.7",  "103 / 115.6", "117 / 130.3", "130 / 144.4"};

std::string text_of(const QLineEdit* f) { return f->text().toUtf8().toStdString(); }
void text_set(QLineEdit* f, const std::string& v) { f->setText(QString::fromUtf8(v)); }

Upp::eOption* check(QWidget* parent, const char* label, int x, int y, int w = 120) {
  auto* o = new Upp::eOption(parent);
  o->SetLabel(QString::fromUtf8(label));
  Upp::place_ctrl(o, 0, x, y, w, 20);
  return o;
}

Upp::eStaticText* label_at(QWidget* parent, const char* text, int x, int y, int w = LABEL_W) {
  Upp::eStaticText* l = page_label(parent, text);
  Upp::place_ctrl(l, 0, x, y, w, PAGE_ROW_HEIGHT);
  return l;
}

Upp::EditInt* int_field(QWidget* parent, int x, int y, int w = 90) {
  auto* f = new Upp::EditInt(parent);
  Upp::place_ctrl(f, 0, x, y, w, PAGE_ROW_HEIGHT);
  return f;
}

// Reads a decimal number from the start of a text (white space and a sign allowed).
bool leading_int(const std::string& text, long long& out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 1ll << 32) return false;
  }
  out = neg ? -v : v;
  return out >= INT_MIN && out <= INT_MAX;
}

}  // namespace

bool str_is_true(const std::string& text) { return orvane::str_iequals(text, "true"); }

int keytype_key_bits(const std::string& keytype) {
  static const std::pair<const char*, int> bits[] = {{"none", 0},  {"wep64", 40}, {"wep128", 104},
                                                    {"tkip", 256}, {"ccmp", 128}, {"ccmp256", 256}};
  for (const auto& [name, b] : bits)
    if (orvane::str_iequals(keytype, name)) return b;
  return 0;
}

std::string link_key_from_passphrase(const std::string& keytype, const std::string& link_id,
                                     const std::string& passphrase) {
  const int bits = keytype_key_bits(keytype);
  if (bits == 0) return {};
  const std::string key = orvane::pbkdf2_sha1_hex(link_id, passphrase, bits);
  return key == MAGIC_NULL ? std::string() : key;
}

std::string link_key_default(const std::string& keytype) {
  const size_t n = static_cast<size_t>(keytype_key_bits(keytype) / 8);
  if (n < 1 || n > 32) return {};
  const std::string all = peer_link_key();
  // Each byte is two digits and a colon; a setting of fewer bytes gives all it holds.
  const size_t chars = n * 3 - 1;
  return orvane::str_tolower(all.size() <= chars ? all : all.substr(0, chars));
}

frm_diag_link_editor::frm_diag_link_editor() {
  setWindowTitle("Link Editor");
  tabs = new QTabWidget(this);
  basic = new QWidget;
  advanced = new QWidget;
  tabs->addTab(basic, "Basic");
  tabs->addTab(advanced, "Advanced");
  status = new Upp::eStatusBar(this);
  status->setSizeGripEnabled(false);
  ok = new QPushButton("OK", this);
  cancel = new QPushButton("Cancel", this);
  for (QPushButton* b : {ok, cancel}) b->setAutoDefault(false);

  // ---- Basic tab: one container per row, so that a row left out takes no room.
  auto row = [this](int height = PAGE_ROW_HEIGHT) {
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
  hop = int_field(hop_row_, LABEL_W, 0);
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
  r = row();
  label_at(r, "Encryption Key:", 0, 0);
  label_at(r, "Required key length:", LABEL_W, 0);
  key_length_text = label_at(r, "16", 2 * LABEL_W, 0, 40);
  auto hex_row = [&](const char* ruler, const char* label, Upp::EditString*& field) {
    QWidget* rr = row(2 * PAGE_ROW_HEIGHT);
    field = new Upp::EditString(rr);
    field->setFont(Upp::mono_font(MONO));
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

  // ---- Advanced tab: six groups in two columns.
  const int lx = 10, rx = 330;
  int y = 10;
  label_at(advanced, "Standard Rates (Mbps):", lx, y, 200);
  y += PAGE_ROW_HEIGHT;
  standard_dynamic = check(advanced, "Dynamic", lx, y, 76);
  for (int i = 0; i < 12; ++i)
    standard_rates[static_cast<size_t>(i)] = check(advanced, standard_labels[i], lx + 78 * ((i + 1) % 4), y + 22 * ((i + 1) / 4), 70);
  y += 22 * 4 + 8;
  label_at(advanced, "Misc:", lx, y, 100);
  y += PAGE_ROW_HEIGHT;
  label_at(advanced, "Bridge Device:", lx, y, 110);
  static const char* const devs[] = {"None", "br0", "br1", "br2"};
  for (size_t i = 0; i < 4; ++i) {
    bridge_devices[i] = page_switch(advanced, devs[i]);
    Upp::place_ctrl(bridge_devices[i], 0, lx + 110 + 50 * static_cast<int>(i), y + 2, 50, 20);
  }
  y += PAGE_ROW_HEIGHT;
  label_at(advanced, "Timeout:", lx, y, 110);
  timeout = int_field(advanced, lx + 110, y);
  y += PAGE_ROW_HEIGHT;
  batchacks = check(advanced, "Batch Acknowledge:", lx, y, 150);
  static_peer = check(advanced, "Static Peer:", lx + 155, y, 110);
  for (Upp::eOption* o : {batchacks, static_peer}) {
    o->CheckRight(true);
    o->SetGap(5);
  }
  y += PAGE_ROW_HEIGHT + 8;
  label_at(advanced, "Link:", lx, y, 100);
  y += PAGE_ROW_HEIGHT;
  label_at(advanced, "Threshold Mode:", lx, y, 160);
  threshold_mode = new QComboBox(advanced);
  threshold_mode->addItems({"Off", "On"});
  Upp::place_ctrl(threshold_mode, 0, lx + 160, y, 90, PAGE_ROW_HEIGHT);
  static const char* const link_labels[] = {"Up Signal Threshold:", "Up Packet Count:", "Down Signal Threshold:",
                                            "Down Packet Count:", "Max Packet Loss:"};
  for (size_t i = 0; i < 5; ++i) {
    y += PAGE_ROW_HEIGHT;
    label_at(advanced, link_labels[i], lx, y, 160);
    link_fields[i] = int_field(advanced, lx + 160, y);
  }
  y += PAGE_ROW_HEIGHT + 8;
  enable = check(advanced, "Enable Link", lx, y);

  y = 10;
  label_at(advanced, "High Throughput Rates (Mbps):", rx, y, 250);
  y += PAGE_ROW_HEIGHT;
  ht_dynamic = check(advanced, "Dynamic", rx, y);
  for (int i = 0; i < 8; ++i)
    ht_rates[static_cast<size_t>(i)] = check(advanced, ht_labels[i], rx + 125 * ((i + 1) % 2), y + 22 * ((i + 1) / 2), 120);
  y += 22 * 4;
  force40mhz = check(advanced, "Use 40Mhz If allowed", rx + 125, y, 170);
  y += 22 + 8;
  dual_group = new QWidget(advanced);
  label_at(dual_group, "Dual Stream Rates (Mbps):", 0, 0, 250);
  for (int i = 8; i < 16; ++i)
    ht_rates[static_cast<size_t>(i)] =
        check(dual_group, ht_labels[i], 125 * ((i - 8) % 2), PAGE_ROW_HEIGHT + 22 * ((i - 8) / 2), 120);
  Upp::place_ctrl(dual_group, 0, rx, y, 260, PAGE_ROW_HEIGHT + 22 * 4);
  y += PAGE_ROW_HEIGHT + 22 * 4 + 8;
  label_at(advanced, "Throttling (Kbps):", rx, y, 200);
  y += PAGE_ROW_HEIGHT;
  label_at(advanced, "Throttle Mode:", rx, y, 140);
  throttle_mode = new QComboBox(advanced);
  throttle_mode->addItems({"Off", "Input", "Output", "In/Out"});
  Upp::place_ctrl(throttle_mode, 0, rx + 140, y, 90, PAGE_ROW_HEIGHT);
  static const char* const throttle_labels[] = {"Target Input Rate:", "Burst Input Rate:", "Target Output Rate:",
                                                "Burst Output Rate:"};
  for (size_t i = 0; i < 4; ++i) {
    y += PAGE_ROW_HEIGHT;
    label_at(advanced, throttle_labels[i], rx, y, 140);
    throttle_fields[i] = int_field(advanced, rx + 140, y);
  }

  // ---- groups and handlers
  standard.set_master(standard_dynamic);
  for (Upp::eOption* o : standard_rates) standard.add(o);
  standard.bind();
  ht.set_master(ht_dynamic);
  for (Upp::eOption* o : ht_rates) ht.add(o);
  ht.bind();
  for (Upp::eOption* o : bridge_devices) bridge.add(o);
  bridge.bind();
  rate_control.add(rate_ht);
  rate_control.add(rate_standard);
  rate_control.bind();
  for (int k = 0; k < KEYTYPES; ++k) {
    Upp::eOption* o = keytypes[static_cast<size_t>(k)];
    keytype.add(o);
    o->WhenAction = [this, o, k] { select_encryption(o, keytype_table[k].length); };
  }
  QObject::connect(ok, &QPushButton::clicked, this, [this] { ok_action(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  QObject::connect(generate_key, &QPushButton::clicked, this, [this] { generate_key_action(); });
  QObject::connect(default_key, &QPushButton::clicked, this, [this] { default_key_action(); });

  set_status("");
  controls_update();
}

frm_diag_link_editor::~frm_diag_link_editor() = default;

int frm_diag_link_editor::rows_place() {
  int y = PAGE_MARGIN;
  for (QWidget* r : basic_rows_) {
    const bool shown = (r != mac_row_ || show_serial_mac) && (r != hop_row_ || show_path_length);
    r->setVisible(shown);
    if (!shown) {
      r->setGeometry(QRect());
      continue;
    }
    r->setGeometry(PAGE_MARGIN, y, 640, r->height() > 0 ? r->height() : PAGE_ROW_HEIGHT);
    y += r->height() + PAGE_ROW_GAP;
  }
  return y;
}

void frm_diag_link_editor::limits_set(bool widest) {
  auto range = [widest](Upp::EditInt* f, int lo, int hi, int chars) {
    if (widest) {
      f->MinMax(-2147483647, 2147483647);
      f->NotNull(false);
    } else {
      f->MinMax(lo, hi);
      f->NotNull(true);
      page_max_chars(*f, chars);
    }
  };
  range(hop, 1, 256, 3);
  range(timeout, 1, 2147483647, 10);
  range(link_fields[0], -200, 0, 4);
  range(link_fields[1], 0, 2147483647, 10);
  range(link_fields[2], -200, 0, 4);
  range(link_fields[3], 0, 2147483647, 10);
  range(link_fields[4], 0, 2147483647, 10);
  for (Upp::EditInt* f : throttle_fields) range(f, 1, 2147483647, 10);
  for (Upp::EditString* f : {mac, hex_low, hex_high}) f->NotNull(!widest);
  if (!widest) {
    page_max_chars(*mac, 17);
    page_max_chars(*link_id, 32);
    page_max_chars(*passphrase, 63);
    page_max_chars(*hex_low, 47);
    page_max_chars(*hex_high, 47);
  }
}

void frm_diag_link_editor::controls_update() {
  const int basic_h = rows_place();
  dual_group->setVisible(mimo_link);
  force40mhz->setVisible(wide_channels);
  limits_set(false);
  rate_control.tick_only(rate_ht);
  select_encryption(keytypes[KT_CCMP128], 16);
  standard.master_handler();
  ht.master_handler();
  enable->Set(1);
  threshold_mode->setCurrentIndex(0);
  throttle_mode->setCurrentIndex(0);
  const int w = 680;
  const int h = std::max(basic_h, 480) + 90;
  resize(w, h);
  const int bar = status->sizeHint().height();
  status->setGeometry(0, h - bar, w, bar);
  const int by = h - bar - 5 - PAGE_ROW_HEIGHT;
  tabs->setGeometry(5, 5, w - 10, by - 10);
  ok->setGeometry(w - 200, by, 90, PAGE_ROW_HEIGHT);
  cancel->setGeometry(w - 100, by, 90, PAGE_ROW_HEIGHT);
}

void frm_diag_link_editor::set_status(const std::string& message) {
  status->SetText(QString::fromUtf8(orvane::str_format("Status: %s", message.c_str())));
}

void frm_diag_link_editor::select_encryption(Upp::eOption* option, int length) {
  int k = 0;
  while (k < KEYTYPES && keytypes[static_cast<size_t>(k)] != option) ++k;
  keytype.tick_only(option);
  key_length = length;
  key_length_text->SetText(orvane::str_format("%i", length));
  if (k < KEYTYPES) {
    hex_low->NotNull(k != KT_NONE);
    hex_high->NotNull(k == KT_TKIP || k == KT_CCMP256);
  }
}

void frm_diag_link_editor::set_key(const std::string& key) {
  if (key.size() >= 48) {
    text_set(hex_low, key.substr(0, 47));
    text_set(hex_high, key.substr(48));
  } else {
    text_set(hex_low, key);
    text_set(hex_high, "");
  }
}

void frm_diag_link_editor::load(const link_properties_t& map, bool serial_mac, bool path_length, bool mimo, bool wide) {
  cancelled = false;
  show_serial_mac = serial_mac;
  show_path_length = path_length;
  mimo_link = mimo;
  wide_channels = wide;
  controls_update();
  mac->NotNull(show_serial_mac);
  hop->NotNull(show_path_length);
  clear_standard_rates();
  clear_ht_rates();
  force40mhz->Set(0);
  for (const auto& [key, value] : map) {
    if (key == "batchacks") batchacks->Set(str_is_true(value));
    else if (key == "static") static_peer->Set(str_is_true(value));
    else if (key == "enable") enable->Set(str_is_true(value));
    else if (key == "force40mhz") {
      if (wide_channels) force40mhz->Set(str_is_true(value));
    } else if (key == "ht") rate_control.tick_only(str_is_true(value) ? rate_ht : rate_standard);
    else if (key == "bridgedev") {
      static const char* const devs[] = {"", "br0", "br1", "br2"};
      for (size_t i = 0; i < 4; ++i)
        if (value == devs[i]) select_bridge_device(bridge_devices[i]);
    } else if (key == "keytype") {
      // An unknown type keeps "CCMP128" from controls_update.
      for (int k = 0; k < KEYTYPES; ++k)
        if (orvane::str_iequals(value, keytype_table[k].read)) {
          select_encryption(keytypes[static_cast<size_t>(k)], keytype_key_length(value));
          break;
        }
    } else if (key == "key") set_key(value);
    else if (key == "rates") {
      if (value.empty()) standard_dynamic->Set(1);
      for (const std::string& piece : orvane::str_split(value, " ", 0))
        for (size_t i = 0; i < 12; ++i)
          if (piece == standard_tokens[i]) standard_rates[i]->Set(1);
    } else if (key == "htrates") {
      if (value.empty()) ht_dynamic->Set(1);
      for (const std::string& piece : orvane::str_split(value, " ", 0))
        for (int i = 0; i < 16; ++i)
          if (piece == std::to_string(i) && (i < 8 || mimo_link)) ht_rates[static_cast<size_t>(i)]->Set(1);
    } else if (key == "throttlemode" || key == "linkthresholdmode") {
      QComboBox* list = key == "throttlemode" ? throttle_mode : threshold_mode;
      long long pos = -1;
      // No number, or a position outside the list: "Off".
      list->setCurrentIndex(leading_int(value, pos) && pos >= 0 && pos < list->count() ? static_cast<int>(pos) : 0);
    } else {
      static const std::pair<const char*, int> fields[] = {
          {"mac", -1}, {"hop", -2}, {"timeout", -3}, {"inthrottletarget", 0}, {"inthrottleceiling", 1},
          {"outthrottletarget", 2}, {"outthrottleceiling", 3}, {"linkupsignalthreshold", 10},
          {"linkuppacketcount", 11}, {"linkdownsignalthreshold", 12}, {"linkdownpacketcount", 13},
          {"linkmaxpacketlost", 14}};
      for (const auto& [name, slot] : fields) {
        if (key != name) continue;
        QLineEdit* f = slot == -1   ? static_cast<QLineEdit*>(mac)
                       : slot == -2 ? hop
                       : slot == -3 ? timeout
                       : slot < 10  ? throttle_fields[static_cast<size_t>(slot)]
                                    : link_fields[static_cast<size_t>(slot - 10)];
        text_set(f, value);
      }
    }
  }
  sync_ht_dynamic();
  sync_standard_dynamic();
}

link_properties_t frm_diag_link_editor::save() const {
  link_properties_t m;
  if (show_serial_mac) m["mac"] = orvane::str_tolower(text_of(mac));
  if (show_path_length) m["hop"] = text_of(hop);
  m["batchacks"] = page_bool(batchacks->Get() != 0);
  m["static"] = page_bool(static_peer->Get() != 0);
  std::string kt;
  for (int k = 0; k < KEYTYPES; ++k)
    if (keytypes[static_cast<size_t>(k)]->Get()) {
      kt = keytype_table[k].written;
      break;
    }
  m["keytype"] = kt;
  const int n = keytype_key_length(kt);
  std::string key;
  if (n >= 1 && n <= 16) key = text_of(hex_low);
  else if (n >= 17) key = text_of(hex_low) + ":" + text_of(hex_high);
  m["key"] = orvane::str_tolower(key);
  std::string rates;
  if (!standard_dynamic->Get())
    for (int i : standard_save_order)
      if (standard_rates[static_cast<size_t>(i)]->Get()) rates += std::string(" ") + standard_tokens[i];
  m["rates"] = orvane::str_regex_replace(rates, "^ ", "", true);
  m["enable"] = page_bool(enable->Get() != 0);
  m["ht"] = page_bool(rate_ht->Get() != 0);
  std::string htrates;
  if (!ht_dynamic->Get())
    for (int i = 0; i < 16; ++i)
      if (ht_rates[static_cast<size_t>(i)]->Get()) htrates += " " + std::to_string(i);
  m["htrates"] = orvane::str_regex_replace(htrates, "^ ", "", true);
  m["force40mhz"] = page_bool(force40mhz->Get() != 0);
  if (bridge_devices[1]->Get()) m["bridgedev"] = "br0";
  else if (bridge_devices[2]->Get()) m["bridgedev"] = "br1";
  else if (bridge_devices[3]->Get()) m["bridgedev"] = "br2";
  else if (bridge_devices[0]->Get()) m["bridgedev"] = "";
  m["timeout"] = text_of(timeout);
  m["throttlemode"] = orvane::str_format("%i", throttle_mode->currentIndex());
  static const char* const throttle_keys[] = {"inthrottletarget", "inthrottleceiling", "outthrottletarget",
                                              "outthrottleceiling"};
  for (size_t i = 0; i < 4; ++i) m[throttle_keys[i]] = text_of(throttle_fields[i]);
  m["linkthresholdmode"] = orvane::str_format("%i", threshold_mode->currentIndex());
  static const char* const link_keys[] = {"linkupsignalthreshold", "linkuppacketcount", "linkdownsignalthreshold",
                                          "linkdownpacketcount", "linkmaxpacketlost"};
  for (size_t i = 0; i < 5; ++i) m[link_keys[i]] = text_of(link_fields[i]);
  return m;
}

int frm_diag_link_editor::ok_check() {
  const std::string text = text_of(mac);
  auto fail = [this](const char* message, int code) {
    set_status(message);
    return code;
  };
  if (text.empty()) return fail("ERROR: Invalid MAC / Serial# (1)", 1);
  if (!orvane::mac_text_is_valid(17, text)) {
    long long serial = 0;
    if (!leading_int(text, serial)) return fail("ERROR: Invalid MAC / Serial# (2)", 2);
    if (serial < 14000) return fail("ERROR: Invalid MAC / Serial# (3)", 3);
  }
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
  limits_set(true);
  closing_ = true;
  QDialog::reject();
}

void frm_diag_link_editor::ok_action() {
  cancelled = false;
  if (ok_check() != 0) return;
  closing_ = true;
  accept();
}

void frm_diag_link_editor::generate_key_action() {
  const link_properties_t m = save();
  set_key(link_key_from_passphrase(m.at("keytype"), text_of(link_id), text_of(passphrase)));
}

void frm_diag_link_editor::default_key_action() { set_key(link_key_default(save().at("keytype"))); }

void frm_diag_link_editor::reject() {
  if (closing_) QDialog::reject();
  else cancel_action();
}

void frm_diag_link_editor::closeEvent(QCloseEvent* e) {
  if (!closing_) cancel_action();
  e->accept();
}

link_editor_result frm_diag_link_editor_run(const link_editor_request& q) {
  frm_diag_link_editor d;
  d.load(q.properties, q.address_entry, q.path_cost, q.mimo, q.width_40);
  QWidget* parent = q.parent ? q.parent->window() : QApplication::activeWindow();
  if (parent) d.move(parent->geometry().center() - d.rect().center());
  d.setWindowModality(Qt::ApplicationModal);
  d.exec();
  link_editor_result r;
  r.cancelled = d.cancelled;
  if (!d.cancelled) r.properties = d.save();
  return r;
}
