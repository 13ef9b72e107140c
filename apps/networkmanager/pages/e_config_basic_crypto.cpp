/*
 * Lets the user pick one of nine encryption choices and edit the credentials that go with it. The
 * choices sit in two boxes but form one option_group, and their index is shared by the choices
 * array, choice_table and choice_t. select_encryption ticks a choice and shows its panel, with the
 * device's MODE deciding which panel an enterprise choice gets. load turns the stored WEP key
 * length and RSN flags into a choice and fills the fields; save derives the same keys from the
 * table row of the ticked choice and writes the credentials of that choice.
 */
#include "pages/e_config_basic_crypto.h"

#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/peerlink.h"
#include "model/radio.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

constexpr int CHOICE_STEP = 22;
constexpr int BOX_WIDTH = 520;
constexpr int LABEL_WIDTH = 130;
constexpr int MONO_HEIGHT = 14;
// QLineEdit keeps this many pixels between its contents rectangle and the first character.
constexpr int LINE_EDIT_TEXT_MARGIN = 2;

// The flags save writes for a choice. wpa is set for WPA and WPA2 alike and feeds the family's
// ENABLE key, wpa1 marks the older WPA choices, and wpa2 decides whether the management frame
// setting is stored.
struct choice_info {
  const char* label;
  bool wep, wpa, wpa1, bits256, enterprise, wpa2;
};
// Indexed by choice_t, so a row may move only together with its enumerator. The constructor also
// adds the options to the group in this order, which lets ticked_choice turn a group index into a
// choice.
constexpr choice_info choice_table[e_config_basic_crypto::CHOICES] = {
    {" None", false, false, false, false, false, false},
    {" WEP 64-bit", true, false, false, false, false, false},
    {" WEP 128-bit", true, false, false, false, false, false},
    {" WPA PSK", false, true, true, false, false, false},
    {" WPA Enterprise", false, true, true, false, true, false},
    {" WPA2 128-bit PSK", false, true, false, false, false, true},
    {" WPA2 128-bit Enterprise", false, true, false, false, true, true},
    {" WPA2 256-bit PSK", false, true, false, true, false, true},
    {" WPA2 256-bit Enterprise", false, true, false, true, true, true},
};

bool is_psk(int c) {
  return c == e_config_basic_crypto::WPA_PSK || c == e_config_basic_crypto::WPA2_128_PSK ||
         c == e_config_basic_crypto::WPA2_256_PSK;
}

// Adds one labelled field to a panel and moves y on to the next row, so the calls must run in
// on-screen order. A limit of 0 sets no maximum length. The box is the field's Qt parent and
// deletes it.
template <class Field>
Field* row_in(QWidget* box, const char* label, int limit, bool masked, int& y, int width = 200) {
  auto* f = new Field(box);
  if (limit > 0) page_max_chars(*f, limit);
  if (masked) page_mask(*f);
  y = page_row(page_label(box, label), LABEL_WIDTH, f, width, 0, y);
  return f;
}

// The key-length forms a stored WEP choice may have: bytes (as saved) or bits.
bool is_wep64_length(const std::string& w) { return w == "5" || w == "64"; }
// A WEP key is entered without its 24-bit initialisation vector: 13 bytes are 104 bits, plus 24
// makes 128; likewise 5 bytes give 40 + 24 = 64.
bool is_wep128_length(const std::string& w) { return w == "13" || w == "128"; }

}  // namespace

e_config_basic_crypto::e_config_basic_crypto(frm_network* n, radio_t* r, const std::string& page_name,
                                             const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  first_box = std::make_unique<QWidget>(this);
  second_box = std::make_unique<QWidget>(this);
  option_box = std::make_unique<QWidget>(this);
  for (int c = 0; c < CHOICES; ++c) {
    // The choices before WPA2_128_PSK go to the first box, which build_layout can hide as a whole.
    // The single group still spans both boxes, so a tick in one clears the other.
    QWidget* box = c < WPA2_128_PSK ? first_box.get() : second_box.get();
    Upp::eOption* o = page_switch(box, choice_table[c].label);
    choices[static_cast<size_t>(c)] = o;
    encryption.add(o);
    o->WhenAction = [this, o] { select_encryption(o); };
  }
  pmf = new Upp::eOption(option_box.get());
  pmf->SetLabel(" Protected Management Frames");
  hide_ssid = new Upp::eOption(option_box.get());
  hide_ssid->SetLabel(" Hide Beacon SSID");

  // The limits count two hex digits per byte and a separator between bytes: 5 * 2 + 4 = 14 and 13
  // * 2 + 12 = 38. The headers have the same lengths, so each number stands over its byte.
  wep_box_build(wep64, " 1: 2: 3: 4: 5", 14, [this](Upp::eOption* k) { select_wep64_key(k); });
  wep_box_build(wep128, " 1: 2: 3: 4: 5: 6: 7: 8: 9:10:11:12:13", 38,
                [this](Upp::eOption* k) { select_wep128_key(k); });

  passphrase_box = std::make_unique<QWidget>(this);
  {
    int y = 0;
    passphrase = row_in<Upp::EditString>(passphrase_box.get(), "WPA Passphrase:", 63, true, y, 300);
    passphrase_box->resize(BOX_WIDTH, y);
  }
  login_box = std::make_unique<QWidget>(this);
  {
    int y = 0;
    login = row_in<Upp::EditString>(login_box.get(), "Login:", 128, false, y);
    password = row_in<Upp::EditString>(login_box.get(), "Password:", 128, true, y);
    login_box->resize(BOX_WIDTH, y);
  }
  radius_box = std::make_unique<QWidget>(this);
  {
    int y = 0;
    radius_server1 = row_in<Upp::EditIP>(radius_box.get(), "Radius Server IP #1:", 0, false, y, 150);
    radius_port1 = row_in<Upp::EditInt>(radius_box.get(), "Port:", 0, false, y, 80);
    radius_secret1 = row_in<Upp::EditString>(radius_box.get(), "Passphrase:", 128, true, y);
    radius_server2 = row_in<Upp::EditIP>(radius_box.get(), "Radius Server IP #2:", 0, false, y, 150);
    radius_port2 = row_in<Upp::EditInt>(radius_box.get(), "Port:", 0, false, y, 80);
    radius_secret2 = row_in<Upp::EditString>(radius_box.get(), "Passphrase:", 128, true, y);
    radius_port1->MinMax(0, 65535);
    radius_port2->MinMax(0, 65535);
    radius_box->resize(BOX_WIDTH, y);
  }

  // These calls need all five panels: build_layout places them and select_encryption hides them,
  // without testing for null. The keys ticked here hold until load finds a usable stored key
  // index.
  build_layout();
  select_encryption(choices[WPA2_128_PSK]);
  select_wep64_key(wep64.keys[1]);
  select_wep128_key(wep128.keys[1]);
}

e_config_basic_crypto::~e_config_basic_crypto() = default;

// Builds one WEP panel: a header line above four rows of label, key switch and masked field. limit
// is the number of characters in a full key. select runs when the user picks a key switch.
void e_config_basic_crypto::wep_box_build(wep_box_t& w, const char* header, int limit,
                                          std::function<void(Upp::eOption*)> select) {
  w.box = std::make_unique<QWidget>(this);
  QWidget* box = w.box.get();
  w.header = page_label(box, header);
  w.header->SetFont(Upp::mono_font(MONO_HEIGHT));
  static const char* const names[] = {"WEP Key 1:", "WEP Key 2:", "WEP Key 3:", "WEP Key 4:"};
  int y = PAGE_ROW_HEIGHT;
  for (size_t i = 0; i < 4; ++i) {
    w.labels[i] = page_label(box, names[i]);
    w.keys[i] = page_switch(box);
    w.fields[i] = new Upp::EditHex(box);
    w.fields[i]->setFont(Upp::mono_font(MONO_HEIGHT));
    page_max_chars(*w.fields[i], limit);
    page_mask(*w.fields[i]);
    // A mask character of the monospace font keeps the masked bytes under the position header.
    w.fields[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Upp::place_ctrl(w.labels[i], 0, 0, y, 90, PAGE_ROW_HEIGHT);
    Upp::place_ctrl(w.keys[i], 0, 95, y, 20, PAGE_ROW_HEIGHT);
    // One character more than the limit, so that a full key fits with room to spare.
    const std::string sample(static_cast<size_t>(limit) + 1, 'F');
    Upp::place_ctrl(w.fields[i], 0, 120, y, Upp::edit_ctrl_width(*w.fields[i], sample.c_str(), 0, 8), PAGE_ROW_HEIGHT);
    w.group.add(w.keys[i]);
    y += PAGE_ROW_STEP;
  }
  w.group.bind([select = std::move(select)](Upp::eOption* k) { select(k); });
  wep_header_place(w);
  // The height set here is kept: build_layout passes the panel's own height back when it moves the
  // panel.
  box->resize(BOX_WIDTH, y);
}

// Finds the x of the first character in a key field by asking the style for the contents
// rectangle, then adding the text margins. The first field serves for all four, as they share one
// left edge. The result depends on the style and the field's size, so the field must have been
// placed before.
void e_config_basic_crypto::wep_header_place(wep_box_t& w) {
  Upp::EditHex* f = w.fields[0];
  QStyleOptionFrame opt;
  opt.initFrom(f);
  opt.rect = QRect(QPoint(0, 0), f->size());
  opt.lineWidth = f->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, f);
  const QRect contents = f->style()->subElementRect(QStyle::SE_LineEditContents, &opt, f);
  const int x = f->x() + contents.left() + f->textMargins().left() + LINE_EDIT_TEXT_MARGIN;
  const int width = QFontMetrics(w.header->GetFont()).horizontalAdvance(w.header->GetText()) + 4;
  Upp::place_ctrl(w.header, 0, x, 0, width, PAGE_ROW_HEIGHT);
}

std::string e_config_basic_crypto::device_key(const std::string& base) const {
  return orvane::str_format("%s_%s", device.c_str(), base.c_str());
}

// Makes choice the ticked option and swaps the panel below the options. The pointer must come from
// choices; for any other the search ends at CHOICES and no panel is shown.
void e_config_basic_crypto::select_encryption(Upp::eOption* choice) {
  const std::string role = page_read(radio, device_key("MODE"));
  encryption.tick_only(choice);
  // All panels share one place on the page, so the others must be hidden before one is shown.
  for (QWidget* b : {wep64.box.get(), wep128.box.get(), passphrase_box.get(), login_box.get(), radius_box.get()})
    b->hide();
  int c = 0;
  while (c < CHOICES && choices[static_cast<size_t>(c)] != choice) ++c;
  if (c == WEP64) wep64.box->show();
  else if (c == WEP128) wep128.box->show();
  else if (is_psk(c)) passphrase_box->show();
  else if (c < CHOICES && choice_table[c].enterprise) {
    // A station signs in with a login and password, while an access point needs its RADIUS
    // servers. With any other MODE an enterprise choice shows no panel.
    if (role == "sta") login_box->show();
    else if (role == "ap") radius_box->show();
  }
}

void e_config_basic_crypto::select_wep64_key(Upp::eOption* key) { wep64.group.tick_only(key); }
void e_config_basic_crypto::select_wep128_key(Upp::eOption* key) { wep128.group.tick_only(key); }

// Places the boxes from the stored ht_enabled and MODE values. With high throughput on and a MODE
// other than "sta" the first box is hidden, which leaves the four WPA2 choices.
void e_config_basic_crypto::build_layout() {
  const bool ht = page_read_true(radio, device_key("ht_enabled"));
  const bool station = page_read(radio, device_key("MODE")) == "sta";
  int y = PAGE_MARGIN;
  auto place_choices = [](int from, int to, const std::array<Upp::eOption*, CHOICES>& cs) {
    int cy = 0;
    for (int c = from; c < to; ++c) {
      Upp::place_ctrl(cs[static_cast<size_t>(c)], 0, 0, cy, 260, CHOICE_STEP - 2);
      cy += CHOICE_STEP;
    }
    return cy;
  };
  // Five choices at a step of 22 give a height of 110; the four in the second box give 88.
  const int first_h = place_choices(NONE, WPA2_128_PSK, choices);
  Upp::place_ctrl(first_box.get(), 0, PAGE_MARGIN, y, BOX_WIDTH, first_h);
  // Without the first box its place stays empty.
  first_box->setVisible(!ht || station);
  y += first_h + PAGE_ROW_GAP;
  const int second_h = place_choices(WPA2_128_PSK, CHOICES, choices);
  Upp::place_ctrl(second_box.get(), 0, PAGE_MARGIN, y, BOX_WIDTH, second_h);
  y += second_h + PAGE_ROW_GAP;
  Upp::place_ctrl(pmf, 0, 0, 0, 300, CHOICE_STEP - 2);
  Upp::place_ctrl(hide_ssid, 0, 0, CHOICE_STEP, 300, CHOICE_STEP - 2);
  Upp::place_ctrl(option_box.get(), 0, PAGE_MARGIN, y, BOX_WIDTH, 2 * CHOICE_STEP);
  y += 2 * CHOICE_STEP + 2 * PAGE_ROW_GAP;
  // The panels are stacked on the same spot, since select_encryption shows at most one of them.
  for (QWidget* b : {wep64.box.get(), wep128.box.get(), passphrase_box.get(), login_box.get(), radius_box.get()})
    Upp::place_ctrl(b, 0, PAGE_MARGIN, y, BOX_WIDTH, b->height());
  wep_header_place(wep64);
  wep_header_place(wep128);
}

// Pairs each RADIUS field with its key, so that load and save walk the same list. These keys are
// used without the device prefix, unlike the others on this page, so they are not separate for
// each device.
std::array<std::pair<QLineEdit*, const char*>, 6> e_config_basic_crypto::radius_fields() const {
  return {{{radius_server1, "AUTHENTICATOR_RADIUS_SERVER1"},
           {radius_port1, "AUTHENTICATOR_RADIUS_PORT1"},
           {radius_secret1, "AUTHENTICATOR_RADIUS_SECRET1"},
           {radius_server2, "AUTHENTICATOR_RADIUS_SERVER2"},
           {radius_port2, "AUTHENTICATOR_RADIUS_PORT2"},
           {radius_secret2, "AUTHENTICATOR_RADIUS_SECRET2"}}};
}

// CHOICES stands for "nothing ticked"; callers must test for it before they index choice_table.
e_config_basic_crypto::choice_t e_config_basic_crypto::ticked_choice() const {
  const int i = encryption.ticked_index();
  return i < 0 ? CHOICES : static_cast<choice_t>(i);
}

// Turns the four flags of one RSN family into a choice. The WPA flag is tested before the 256-bit
// one, so the key size matters for WPA2 alone. Enable and 256-bit set with WPA and 802.1X clear
// gives WPA2_256_PSK.
void e_config_basic_crypto::choose_from_flags(const char* enable, const char* wpa, const char* wpa256,
                                              const char* dot1x) {
  auto flag = [this](const char* base) { return page_read_true(radio, device_key(base)); };
  choice_t c;
  if (!flag(enable)) c = NONE;
  else if (flag(wpa)) c = flag(dot1x) ? WPA_ENT : WPA_PSK;
  else {
    const bool b256 = flag(wpa256), ent = flag(dot1x);
    c = b256 ? (ent ? WPA2_256_ENT : WPA2_256_PSK) : (ent ? WPA2_128_ENT : WPA2_128_PSK);
  }
  select_encryption(choices[c]);
}

// Lays the page out again first, because ht_enabled and MODE may have changed since it was built.
// The key length then picks the branch: a WEP length selects WEP directly, and "0" hands over to
// the RSN flags of the current mode. Any other length or mode keeps the present choice.
void e_config_basic_crypto::load() {
  build_layout();
  const std::string w = page_read(radio, device_key("WEPKEYLEN"));
  const std::string m = page_read(radio, device_key("MODE"));
  if (is_wep64_length(w)) select_encryption(choices[WEP64]);
  else if (is_wep128_length(w)) select_encryption(choices[WEP128]);
  else if (w == "0" && m == "ap")
    choose_from_flags("RSN_AUTH_ENABLE", "RSN_AUTH_WPA_ENABLE", "RSN_AUTH_WPA256_ENABLE", "RSN_AUTH_DOT1X_ENABLE");
  else if (w == "0" && m == "sta")
    choose_from_flags("RSN_SUPP_ENABLE", "RSN_SUPP_WPA_ENABLE", "RSN_SUPP_WPA256_ENABLE", "RSN_SUPP_DOT1X_ENABLE");

  // The credentials are filled by mode and not by choice, so a user who switches to another choice
  // finds its stored values already in the panel.
  if (m == "ap") {
    texts.show(*passphrase, hexkey_decode(page_read(radio, device_key("RSN_AUTH_PSK"))));
    for (const auto& [field, key] : radius_fields()) texts.show(*field, page_read(radio, key));
  } else if (m == "sta") {
    texts.show(*passphrase, hexkey_decode(page_read(radio, device_key("RSN_SUPP_PSK"))));
    texts.show(*login, page_read(radio, device_key("RSN_SUPP_EAP_PEAP_IDENTITY")));
    texts.show(*password, page_read(radio, device_key("RSN_SUPP_EAP_PEAP_PASSWORD")));
  }

  hide_ssid->Set(page_read_true(radio, device_key("WLAN_HIDE_BCNSSID")) ? 1 : 0);
  pmf->Set(page_read_true(radio, device_key("WLAN_WPA2_PMF")) ? 1 : 0);
  auto wep_load = [this](wep_box_t& box, const char* suffix) {
    for (size_t i = 0; i < 4; ++i)
      texts.show(*box.fields[i], page_read(radio, device_key(orvane::str_format("dot11WEPDefaultKey%zu_%s", i, suffix))));
    const std::string id = page_read(radio, device_key(orvane::str_format("dot11WEPDefaultKeyID_%s", suffix)));
    // The stored index counts from 0, so "2" ticks WEP Key 3. The test keeps the array index
    // within 0 to 3; anything else leaves the ticked key as it is.
    if (id.size() == 1 && id[0] >= '0' && id[0] <= '3') box.group.tick_only(box.keys[static_cast<size_t>(id[0] - '0')]);
  };
  wep_load(wep64, "64");
  wep_load(wep128, "128");
}

// Writes the flags for the ticked choice, then the credentials of that choice alone; those of the
// other choices stay in the store. WPA2 128-bit Enterprise on an access point sets RSN_AUTH_ENABLE
// and RSN_AUTH_DOT1X_ENABLE and clears the WPA and WPA256 flags, which choose_from_flags reads
// back as WPA2_128_ENT.
bool e_config_basic_crypto::save(std::string& errors) {
  const bool ap = page_read(radio, device_key("MODE")) == "ap";
  const choice_t c = ticked_choice();
  const choice_info none_info{"", false, false, false, false, false, false};
  // With nothing ticked c is CHOICES, one past the table's end, so a row with the same flags as "
  // None" takes its place.
  const choice_info& info = c < CHOICES ? choice_table[c] : none_info;
  std::string key_length = "0";
  page_writer w(radio, this);
  w.set(device_key("AUTH_SHAREDKEY"), page_bool(info.wep));
  // Open system is switched off in one case, a device with WEP that is not an access point. An
  // access point with WEP has both methods on.
  w.set(device_key("AUTH_OPENSYSTEM"), page_bool(!(info.wep && !ap)));
  w.set(device_key("STA_AUTHTYPE"), info.wep ? "sharedkey" : "opensystem");
  w.set(device_key("WLAN_HIDE_BCNSSID"), page_bool(hide_ssid->Get() != 0));
  // For the other choices the stored setting is left untouched.
  if (info.wpa2) w.set(device_key("WLAN_WPA2_PMF"), page_bool(pmf->Get() != 0));
  // Any mode but "ap" uses the station's family. The flags of the other family are not changed.
  const char* const family = ap ? "RSN_AUTH" : "RSN_SUPP";
  w.set(device_key(orvane::str_format("%s_ENABLE", family)), page_bool(info.wpa));
  w.set(device_key(orvane::str_format("%s_WPA_ENABLE", family)), page_bool(info.wpa1));
  w.set(device_key(orvane::str_format("%s_WPA256_ENABLE", family)), page_bool(info.bits256));
  w.set(device_key(orvane::str_format("%s_DOT1X_ENABLE", family)), page_bool(info.enterprise));

  auto wep_save = [&](wep_box_t& box, const char* suffix) {
    for (size_t i = 0; i < 4; ++i)
      w.set(device_key(orvane::str_format("dot11WEPDefaultKey%zu_%s", i, suffix)),
            orvane::str_tolower(texts.bytes(*box.fields[i])));
    const int k = box.group.ticked_index();
    // Stores the zero-based index that load expects, and 0 if no key is ticked.
    w.set(device_key(orvane::str_format("dot11WEPDefaultKeyID_%s", suffix)), std::to_string(k < 0 ? 0 : k));
  };
  if (c == WEP64) {
    key_length = "5";
    wep_save(wep64, "64");
  } else if (c == WEP128) {
    key_length = "13";
    wep_save(wep128, "128");
  } else if (is_psk(c)) {
    w.passphrase(device_key(ap ? "RSN_AUTH_PSK" : "RSN_SUPP_PSK"), texts.bytes(*passphrase));
  } else if (c < CHOICES && info.enterprise) {
    if (ap) {
      for (const auto& [field, key] : radius_fields()) w.set(key, texts.bytes(*field));
    } else {
      w.set(device_key("RSN_SUPP_EAP_PEAP_IDENTITY"), texts.bytes(*login));
      w.set(device_key("RSN_SUPP_EAP_PEAP_PASSWORD"), texts.bytes(*password));
    }
  }
  // Stays "0" for everything but WEP, and load needs that "0" to look at the RSN flags at all.
  // Leaving an old "5" or "13" behind would bring the page back as WEP.
  w.set(device_key("WEPKEYLEN"), key_length);
  return w.finish(errors);
}
