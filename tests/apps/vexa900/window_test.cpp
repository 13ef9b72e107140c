// The configurator's window without a radio: construction, pages, mapping and validation,
// files, dialogs, list editing, the remembered password and the analyser start.
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/earrayctrl.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "frm_dialogs.h"
#include "frm_main.h"
#include "controls/ebytes.h"
#include "password_store.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "window_support.h"

namespace {

// Prompts and file dialogs answered by the test; what was shown is kept.
struct ui_script {
  std::vector<std::string> prompts;
  std::vector<QString> file_titles;
  std::vector<QString> file_starts;
  // Returned for each file dialog until the test changes it, so a load that follows a save opens
  // the same file. An empty string is what a test that never sets it gets.
  QString next_file;
  // Both handlers are global and hold this object's address, so it must stay where it is while
  // they are installed. The destructor takes them out again.
  ui_script() {
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& r) {
      prompts.push_back(r.html.toStdString());
      // Prompts are answered at once with 0, so no test waits for a user.
      return 0;
    });
    orvane::shell::set_file_handler([this](const orvane::shell::file_request& r) {
      file_titles.push_back(r.title);
      file_starts.push_back(r.start);
      return next_file;
    });
  }
  ~ui_script() {
    orvane::shell::set_prompt_handler({});
    orvane::shell::set_file_handler({});
  }
  // Searches the prompts collected since the list was last cleared. Tests that check several cases
  // clear it in between, or an earlier message would count for a later case.
  bool shown(const std::string& text) const {
    for (const auto& p : prompts)
      if (p.find(text) != std::string::npos) return true;
    return false;
  }
};

// Settings go to a folder of the test's own.
struct settings_home {
  QTemporaryDir dir;
  // Has to run before a frm_main is constructed, because the window reads its settings then. The
  // variable stays set after the folder is gone, so a test that builds a window makes a
  // settings_home of its own.
  settings_home() { setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1); }
};

std::string status_of(frm_main& w) { return w.status_bar->label.GetText().toStdString(); }

void grab(QWidget& w, const char* name) { w.grab().save(QStringLiteral("/tmp/vexa900_%1.png").arg(name)); }

// A cell can hold raw bytes or text. Raw bytes are returned unchanged, since a trip through
// QString could alter bytes that are not UTF-8.
std::string cell(Upp::eArrayCtrl& t, int r, int c) {
  const QVariant v = t.GetColumn(r, c);
  return v.typeId() == QMetaType::QByteArray ? v.toByteArray().toStdString() : v.toString().toStdString();
}

TEST(VexaWindow, StartsWithTheDefaultsForSerialZero) {
  settings_home home;
  frm_main w;
  w.show();
  EXPECT_EQ(w.size(), QSize(839, 494));
  EXPECT_EQ(w.windowTitle().toStdString(), "Orvane Vexa 900 Configuration Utility");
  EXPECT_EQ(w.net_ip->text().toStdString(), "172.16.8.100");
  EXPECT_EQ(w.radio_ip->text().toStdString(), "172.16.1.8");
  EXPECT_EQ(w.login_password->text().toStdString(), "brusk");
  EXPECT_EQ(w.login_password->echoMode(), QLineEdit::Password);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // version open.
  EXPECT_EQ(status_of(w).rfind("Version: ", 0), 0u);
  const char* tabs[] = {"Basic", "Serial", "IP Access List", "Static ARPs", "Advanced", "Tools"};
  ASSERT_EQ(w.tabs->GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w.tabs->GetItem(i).GetText().toStdString(), tabs[i]);
  EXPECT_FALSE(w.btn_cancel->isEnabled());
  EXPECT_FALSE(w.btn_analyzer->isEnabled());
  // List positions are one below the channel number: entry 12 is channel 13, and the default entry
  // 6 is channel 7.
  EXPECT_EQ(w.channel->itemText(12).toStdString(), "925.7 (13)");
  EXPECT_EQ(w.channel->currentIndex(), 6);
  EXPECT_EQ(w.adv[frm_main::ADV_SLOTTIME]->text().toStdString(), "200");
  EXPECT_EQ(w.dest_ips->GetCount(), 1);
  EXPECT_EQ(cell(*w.dest_ips, 0, 0), "224.0.0.1");
  EXPECT_EQ(cell(*w.acl, 0, 0), "NETMASK");
  for (int i = 0; i < 6; ++i) {
    // The events are processed before the picture is taken so that the newly chosen page has been
    // laid out and drawn.
    w.tabs->Set(i);
    QApplication::processEvents();
    grab(w, (std::string("tab_") + std::to_string(i)).c_str());
  }
}

TEST(VexaWindow, DialogScreenshots) {
  // The dialogs are shown without being run, so nothing blocks and no answer is needed.
  frm_sdi_dest_ip a("10.0.0.1");
  a.show();
  grab(a, "dialog_dest");
  frm_ip_access_list b("RANGE", "10.0.0.1", "10.0.0.9");
  b.show();
  grab(b, "dialog_acl");
  frm_static_arp_list c("10.0.0.1", "02:5E:A7:00:00:01");
  c.show();
  grab(c, "dialog_arp");
  EXPECT_EQ(b.second_label->GetText().toStdString(), "Stop IP:");
  EXPECT_EQ(a.windowTitle().toStdString(), "Destination");
  EXPECT_EQ(b.windowTitle().toStdString(), "IP Access List");
  EXPECT_EQ(c.windowTitle().toStdString(), "Static ARP");
}


void set_text(QLineEdit* e, const char* t) { e->setText(QString::fromUtf8(t)); }

TEST(VexaWindow, IpBoxesAreCheckedByKind) {
  settings_home home;
  frm_main w;
  struct row {
    const char* text;
    bool as_host;
    bool as_mask;
  };
  const row rows[] = {
      {"0.1.2.3", false, true},       {"10.0.0.0", false, true},   {"10.0.0.255", false, true},
      {"0.0.0.0", false, true},       {"255.255.255.255", false, true}, {"1a.2.3.4", false, false},
      {"1.2.3", false, false},        {"1.2.3.256", false, false}, {"", false, false},
      {"10.1.2.3", true, true},
  };
  for (const auto& r : rows) {
    w.config_to_gui(w.record);
    set_text(w.net_ip, r.text);
    EXPECT_EQ(w.gui_to_config(w.record) == 0, r.as_host) << "ip " << r.text;
    if (!r.as_host) {
      EXPECT_EQ(w.error_field_label(1), "IP Address:");
    }
    w.config_to_gui(w.record);
    // gui_to_config has written into w.record, so the defaults are put back before the next box is
    // tried. Otherwise a refused text from one box could fail the check of another.
    vexa_config_defaults(w.record, 0);
    w.config_to_gui(w.record);
    set_text(w.gateway, r.text);
    EXPECT_EQ(w.gui_to_config(w.record) == 0 ? 0 : 2, r.as_host ? 0 : 2) << "gateway " << r.text;
    vexa_config_defaults(w.record, 0);
    w.config_to_gui(w.record);
    set_text(w.netmask, r.text);
    EXPECT_EQ(w.gui_to_config(w.record) == 0 ? 0 : 3, r.as_mask ? 0 : 3) << "netmask " << r.text;
    vexa_config_defaults(w.record, 0);
    w.config_to_gui(w.record);
  }
}

TEST(VexaWindow, ValidationCodesAndTheFirstErrorOnly) {
  settings_home home;
  ui_script ui;
  frm_main w;
  vexa_config_t rec;
  struct row {
    std::function<void()> edit;
    int code;
    const char* label;
  };
  // Each row edits a page that has just been filled with defaults. 100 is refused and 99 accepted,
  // which fixes the upper limit of the retries. Code 0 has an empty label. The row with two bad
  // boxes, IP Address and TCP MSS, reports only code 1, the address.
  const std::vector<row> rows = {
      {[&] { set_text(w.adv[frm_main::ADV_RETRIES], "100"); }, 6, "Wireless Retries:"},
      {[&] { set_text(w.adv[frm_main::ADV_RETRIES], ""); }, 6, "Wireless Retries:"},
      {[&] { set_text(w.adv[frm_main::ADV_RETRIES], "abc"); }, 6, "Wireless Retries:"},
      {[&] { set_text(w.adv[frm_main::ADV_RETRIES], "99"); }, 0, ""},
      {[&] { set_text(w.adv[frm_main::ADV_RESET_INTERVAL], ""); }, 22, "Reset Interval:"},
      {[&] { set_text(w.adv[frm_main::ADV_HOPS], "0"); }, 0, ""},
      {[&] { set_text(w.net_ip, ""); set_text(w.adv[frm_main::ADV_TCP_MSS], "5"); }, 1, "IP Address:"},
      {[&] { set_text(w.passphrase, "ab cd"); }, 9, "Passphrase:"},
      {[&] { set_text(w.network_id, "256"); }, 20, "Network ID:"},
      {[&] { set_text(w.adv[frm_main::ADV_CS_LEVEL], "-131"); }, 12, "Wireless Carrier Sense:"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    vexa_config_defaults(w.record, 0);
    w.config_to_gui(w.record);
    rows[i].edit();
    // The result goes into rec and not into w.record, so a refused edit leaves the window's own
    // record alone.
    const int code = w.gui_to_config(rec);
    EXPECT_EQ(code, rows[i].code) << i;
    EXPECT_EQ(w.error_field_label(code), rows[i].label) << i;
  }
  EXPECT_EQ(w.error_field_label(23), "UNKNOWN");
  // The write names the field in its message and sends nothing.
  vexa_config_defaults(w.record, 0);
  w.config_to_gui(w.record);
  set_text(w.adv[frm_main::ADV_RETRIES], "100");
  w.write_config_action();
  ASSERT_EQ(ui.prompts.size(), 1u);
  // Prompts are HTML, hence the &quot;. The label's closing colon is left out: "Wireless Retries:"
  // becomes "Wireless Retries".
  EXPECT_NE(ui.prompts[0].find("Invalid value in: &quot;Wireless Retries&quot;"), std::string::npos) << ui.prompts[0];
  // An enabled Read button shows that no session was started.
  EXPECT_TRUE(w.btn_read->isEnabled());
}

TEST(VexaWindow, RecordMappingEdgeCases) {
  settings_home home;
  frm_main w;
  vexa_config_t r;
  vexa_config_defaults(r, 0);
  r.rf_retries = 150;
  // The baud list has no entry for 1200, so showing the record leaves the list at the entry chosen
  // below, index 2. Reading the pages back then gives 9600.
  r.sdi_baud = 1200;
  r.rf_mode = 2;
  r.sdi_parity = 1;
  r.rf_channel = 7;
  r.sdi_dest_ips[0] = 0x0A000001;
  // A zero address in the middle of the list. It is skipped on the page, and reading back closes
  // the gap: entries 0 and 2 return as 0 and 1.
  r.sdi_dest_ips[1] = 0;
  r.sdi_dest_ips[2] = 0x0A000003;
  // An ARP entry counts as empty when its address is 0, even though its MAC is not.
  r.static_arps[0] = {0, {1, 2, 3, 4, 5, 6}};
  r.static_arps[1] = {0x0A000005, {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}};
  r.rf_dwell_time = 50000;
  r.rf_hopping = 1;
  r.rf_distance = 9;
  w.baud->setCurrentIndex(2);
  w.config_to_gui(r);
  EXPECT_EQ(w.adv[frm_main::ADV_RETRIES]->text().toStdString(), "150");
  EXPECT_EQ(w.baud->currentIndex(), 2);
  EXPECT_TRUE(w.btn_analyzer->isEnabled());
  // Parity values and buttons are not in the same order: value 1 is button 2, and button 1 gives
  // value 2.
  EXPECT_TRUE(w.parity_buttons[2]->isChecked());
  EXPECT_EQ(w.channel->currentIndex(), 6);
  ASSERT_EQ(w.dest_ips->GetCount(), 2);
  EXPECT_EQ(cell(*w.dest_ips, 1, 0), "10.0.0.3");
  ASSERT_EQ(w.arps->GetCount(), 1);
  EXPECT_EQ(cell(*w.arps, 0, 1), "0A:1B:2C:3D:4E:5F");
  vexa_config_t back;
  EXPECT_EQ(w.gui_to_config(back), 6);  // 150 is shown unclamped and refused
  set_text(w.adv[frm_main::ADV_RETRIES], "99");
  ASSERT_EQ(w.gui_to_config(back), 0);
  EXPECT_EQ(back.sdi_baud, 9600);
  EXPECT_EQ(back.rf_channel, 7);
  EXPECT_EQ(back.sdi_parity, 1);
  w.parity_buttons[1]->setChecked(true);
  w.channel->setCurrentIndex(0);
  ASSERT_EQ(w.gui_to_config(back), 0);
  EXPECT_EQ(back.sdi_parity, 2);
  EXPECT_EQ(back.rf_channel, 1);
  EXPECT_EQ(back.sdi_dest_ips[0], 0x0A000001u);
  EXPECT_EQ(back.sdi_dest_ips[1], 0x0A000003u);
  EXPECT_EQ(back.sdi_dest_ips[2], 0u);
  EXPECT_EQ(back.static_arps[0].ip, 0x0A000005u);
  // Dwell time, hopping and distance do not come back as the record had them: 50000, 1 and 9
  // return as 13714, 0 and 0.
  EXPECT_EQ(back.rf_dwell_time, 13714);
  EXPECT_EQ(back.rf_hopping, 0);
  EXPECT_EQ(back.rf_distance, 0u);
  // A lower-case MAC cell is stored as its bytes.
  w.arps->Set(0, 1, QStringLiteral("0a:1b:2c:3d:4e:5f"));
  ASSERT_EQ(w.gui_to_config(back), 0);
  EXPECT_EQ(back.static_arps[0].mac[5], 0x5f);
  // "NONE" rows keep their entry zero and the next rows their places.
  w.acl->Clear();
  w.acl->SetRow(0, {QStringLiteral("NONE"), QString(), QString()});
  w.acl->SetRow(1, {QStringLiteral("SINGLE"), QStringLiteral("10.0.0.7"), QString()});
  ASSERT_EQ(w.gui_to_config(back), 0);
  EXPECT_EQ(back.ip_access_list[0].type, 0u);
  EXPECT_EQ(back.ip_access_list[1].type, 1u);
  EXPECT_EQ(back.ip_access_list[1].start, 0x0A000007u);
  // Text rules: radio ID's first word cut to 11, an empty passphrase keeps the default.
  set_text(w.radioid, " AB CDEFGH");
  set_text(w.passphrase, "");
  ASSERT_EQ(w.gui_to_config(back), 0);
  // Leading blanks are skipped and the text ends at the next blank, so " AB CDEFGH" leaves "AB".
  EXPECT_STREQ(back.radioid, "AB");
  EXPECT_STREQ(back.passphrase, "brusk");
  EXPECT_EQ(w.radioid->GetMaxChars(), 11);
  EXPECT_EQ(w.passphrase->GetMaxChars(), 64);
  // A mode or channel without an entry leaves the list alone.
  r.rf_mode = 9;
  r.rf_channel = 0;
  w.mode->setCurrentIndex(1);
  w.config_to_gui(r);
  EXPECT_EQ(w.mode->currentIndex(), 1);
  // Entry 0 was chosen further up and is still there, since channel 0 matches no entry.
  EXPECT_EQ(w.channel->currentIndex(), 0);
}

// Texts of the record go back byte for byte when the user did not edit them, whatever their
// encoding: through the pages, and through a saved and loaded file.
TEST(VexaWindow, UneditedTextsKeepTheirBytes) {
  settings_home home;
  ui_script ui;
  QTemporaryDir dir;
  // The rows hold Latin-1, bytes that cannot start a UTF-8 character, a lead byte with nothing
  // after it, and proper UTF-8. Three of the Radio IDs, such as "ABCDEFGHIJ\xc3", use all 11
  // bytes.
  const struct {
    const char* name;
    std::string radioid, passphrase;
  } rows[] = {
      {"latin1", "Caf\xe9-7", "Gr\xfcn42"},
      {"latin1 full", "\xc4rhus-Nord1", "\xe6\xf8\xe5\xc6\xd8\xc5"},
      {"high bytes", std::string("\x80\x9f\xa0\xfe\xff"), std::string("\x80\x81\xfe\xff")},
      {"lone continuation", "a\x80z\xbf", "pw\xbf\x80"},
      {"cut lead", "ABCDEFGHIJ\xc3", "caf\xc3"},
      {"utf8", "Caf\xc3\xa9", "Gr\xc3\xbcn"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    frm_main w;
    vexa_config_t r;
    vexa_config_defaults(r, 0);
    // The texts are copied without a terminator. Zeroing the fields supplies it and clears what
    // the defaults had put there.
    std::memset(r.radioid, 0, sizeof r.radioid);
    std::memset(r.passphrase, 0, sizeof r.passphrase);
    std::memcpy(r.radioid, row.radioid.data(), row.radioid.size());
    std::memcpy(r.passphrase, row.passphrase.data(), row.passphrase.size());
    w.config_to_gui(r);
    vexa_config_t back;
    ASSERT_EQ(w.gui_to_config(back), 0);
    EXPECT_EQ(std::string(back.radioid), row.radioid);
    EXPECT_EQ(std::string(back.passphrase), row.passphrase);
    // Save, then load into a fresh window, then save again: the same file.
    const QString first = dir.filePath("first.vexa900cfg"), second = dir.filePath("second.vexa900cfg");
    // Written without encipherment, so the comparison of the two files below is one of the
    // record's own bytes.
    w.cfg_security->Set(0);
    ui.next_file = first;
    w.config_save_action();
    ASSERT_EQ(status_of(w), "Status: configuration file saved");
    frm_main w2;
    // A load succeeds only with the security setting the file was saved with, so the new window
    // needs the same one.
    w2.cfg_security->Set(0);
    w2.config_load_action();
    ASSERT_EQ(status_of(w2), "Status: configuration file loaded");
    ui.next_file = second;
    w2.config_save_action();
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal files show that nothing in the record changed on the way through the second window,
    // not only the two texts.
    EXPECT_EQ(a.readAll(), b.readAll());
    ASSERT_EQ(w2.gui_to_config(back), 0);
    EXPECT_EQ(std::string(back.radioid), row.radioid);
    EXPECT_EQ(std::string(back.passphrase), row.passphrase);
  }
}

// A typed Radio ID is cut at 11 characters on a character boundary, and refused with a message when
// its bytes do not fit the radio's 11; an edited text still holding an unshown byte is refused too.
TEST(VexaWindow, TypedTextsTheRadioCannotHoldAreRefused) {
  settings_home home;
  ui_script ui;
  frm_main w;
  // The box limits characters while the radio limits bytes. Six times \xc3\xa9 is 6 characters and
  // passes the box, but its 12 bytes exceed 11 and give code 4. A null stored text means only the
  // code is checked. The literal before "1" is split because a hex escape would take the digit as
  // its own.
  const struct {
    const char* typed;
    int code;
    const char* stored;
  } rows[] = {
      {"ABCDEFGHIJ\xc3\xa9", 4, nullptr},             // 11 characters, 12 bytes
      {"ABCDEFGHI\xc3\xa9", 0, "ABCDEFGHI\xc3\xa9"},  // 10 characters, 11 bytes
      {"ABCDEFGHIJKLM", 0, "ABCDEFGHIJK"},            // cut at 11 characters
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4, nullptr},
      {"\xe2\x82\xac" "1", 0, "\xe2\x82\xac" "1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    vexa_config_t back;
    w.radioid->setText(QString::fromUtf8(row.typed));
    EXPECT_EQ(w.gui_to_config(back), row.code);
    if (row.stored) {
      EXPECT_STREQ(back.radioid, row.stored);
    }
  }
  w.radioid->setText(QString::fromUtf8("ABCDEFGHIJ\xc3\xa9"));
  // Cleared so that the count below covers the write alone.
  ui.prompts.clear();
  w.write_config_action();
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_NE(ui.prompts[0].find("Invalid value in: &quot;Radio ID&quot;"), std::string::npos) << ui.prompts[0];
  EXPECT_TRUE(w.btn_read->isEnabled());

  vexa_config_t r;
  vexa_config_defaults(r, 0);
  // The default passphrase "brusk" is longer than the 4 bytes copied here. Without the zeroing its
  // "k" would remain and the text would be "Gr\xfcnk".
  std::memset(r.passphrase, 0, sizeof r.passphrase);
  std::memcpy(r.radioid, "Caf\xe9", 4);
  std::memcpy(r.passphrase, "Gr\xfcn", 4);
  w.config_to_gui(r);
  vexa_config_t back;
  w.passphrase->setText(w.passphrase->text() + "x");
  EXPECT_EQ(w.gui_to_config(back), 9);
  w.passphrase->setText(QString::fromUtf8("Gr\xc3\xbcnx"));
  w.radioid->setText(w.radioid->text() + "s");
  EXPECT_EQ(w.gui_to_config(back), 4);
  w.radioid->setText(QStringLiteral("Cafes"));
  ASSERT_EQ(w.gui_to_config(back), 0);
  EXPECT_STREQ(back.radioid, "Cafes");
  // Typed text is stored as UTF-8, so the ü that arrived as the one byte \xfc now goes out as
  // \xc3\xbc.
  EXPECT_STREQ(back.passphrase, "Gr\xc3\xbcnx");
}

// The list is set and its handler is then called directly. Entry 3 gives slot time 200 and backoff
// 2000, entry 0 gives 850 and 4000, and both boxes are filled without reading or writing a radio.
TEST(VexaWindow, ModeSelectionSetsSlotTimeAndBackoffAtOnce) {
  settings_home home;
  frm_main w;
  w.mode->setCurrentIndex(3);
  w.mode_select_action();
  EXPECT_EQ(w.adv[frm_main::ADV_SLOTTIME]->text().toStdString(), "200");
  EXPECT_EQ(w.adv[frm_main::ADV_BACKOFF]->text().toStdString(), "2000");
  w.mode->setCurrentIndex(0);
  w.mode_select_action();
  EXPECT_EQ(w.adv[frm_main::ADV_SLOTTIME]->text().toStdString(), "850");
  EXPECT_EQ(w.adv[frm_main::ADV_BACKOFF]->text().toStdString(), "4000");
  // Picking Analyzer does not enable the button; only a shown record does.
  w.mode->setCurrentIndex(2);
  w.mode_select_action();
  EXPECT_FALSE(w.btn_analyzer->isEnabled());
}

TEST(VexaWindow, FilesPlainAndEnciphered) {
  settings_home home;
  ui_script ui;
  QTemporaryDir dir;
  frm_main w;
  const QString plain = dir.filePath("plain.vexa900cfg");
  w.cfg_security->Set(0);
  ui.next_file = plain;
  w.config_save_action();
  EXPECT_EQ(status_of(w), "Status: configuration file saved");
  // The title and the suggested name come from the IP address on the Basic page, not from the
  // address of the radio to connect to.
  EXPECT_EQ(ui.file_titles.back().toStdString(), "Save Config for 172.16.8.100");
  EXPECT_EQ(ui.file_starts.back().toStdString(), "172.16.8.100.vexa900cfg");
  QFile f(plain);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Plain files too are padded to whole blocks of 16 bytes.
  EXPECT_EQ(bytes.size() % 16, 0);
  EXPECT_EQ(bytes.mid(13, 7).toStdString(), "vexa900");
  // Byte 12 is the length of the tag that starts at byte 13: 7 for "vexa900".
  EXPECT_EQ(static_cast<uint8_t>(bytes[12]), 7);

  // Security on, passphrase of the Basic page: the configuration password does not matter.
  const QString secure = dir.filePath("secure.vexa900cfg");
  w.cfg_security->Set(1);
  set_text(w.cfg_password, "other");
  ui.next_file = secure;
  w.config_save_action();
  EXPECT_EQ(status_of(w), "Status: configuration file saved");
  // The configuration password is changed between save and load. The load still succeeds because
  // the key comes from the Basic page's passphrase while that option is on.
  set_text(w.cfg_password, "different again");
  ui.next_file = secure;
  w.config_load_action();
  EXPECT_EQ(status_of(w), "Status: configuration file loaded");
  // The other setting refuses each file with a decoder code.
  w.cfg_security->Set(0);
  // next_file still names the enciphered file, now read as if it were plain.
  w.config_load_action();
  EXPECT_EQ(status_of(w).rfind("Status: ERROR: config ", 0), 0u) << status_of(w);
  w.cfg_security->Set(1);
  ui.next_file = plain;
  w.config_load_action();
  // Deciphering a plain file gives unrelated bytes, and the test accepts either decoder code for
  // them.
  EXPECT_TRUE(status_of(w) == "Status: ERROR: config 1" || status_of(w) == "Status: ERROR: config 2") << status_of(w);
  // Security on with the configuration password.
  w.use_basic_passphrase->Set(0);
  set_text(w.cfg_password, "secret");
  ui.next_file = secure;
  w.config_save_action();
  w.config_load_action();
  EXPECT_EQ(status_of(w), "Status: configuration file loaded");
  set_text(w.cfg_password, "wrong");
  w.config_load_action();
  EXPECT_EQ(status_of(w).rfind("Status: ERROR: config ", 0), 0u);

  // Sizes: 2017 bytes cannot be deciphered; an empty file is refused.
  const QString odd = dir.filePath("odd.vexa900cfg");
  {
    QFile o(odd);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    // 2017 is 126 blocks of 16 plus one byte, so the size alone rules the file out.
    o.write(QByteArray(2017, 'x'));
  }
  ui.next_file = odd;
  w.config_load_action();
  EXPECT_EQ(status_of(w), "Status: ERROR: load configuration (2)");
  const QString empty = dir.filePath("empty.vexa900cfg");
  // Opening for writing creates the file, and the temporary object closes it again at the end of
  // the statement, leaving 0 bytes.
  QFile(empty).open(QIODevice::WriteOnly);
  ui.next_file = empty;
  w.config_load_action();
  EXPECT_EQ(status_of(w), "Status: ERROR: configuration file size is 0 (1)");
  // The left(0) part is empty, so the expected start is the odd file. Its load failed, yet its
  // path was kept as the next starting point.
  EXPECT_EQ(ui.file_starts.back(), empty.left(0) + odd);  // Load starts at the file loaded last
}

TEST(VexaWindow, LoadedFileShowsItsRecord) {
  settings_home home;
  ui_script ui;
  QTemporaryDir dir;
  frm_main w;
  w.cfg_security->Set(0);
  set_text(w.radioid, "LOADED");
  set_text(w.adv[frm_main::ADV_RETRIES], "42");
  ui.next_file = dir.filePath("a.vexa900cfg");
  w.config_save_action();
  // Wipes the edits from the pages, so what is seen after the load can only come from the file.
  w.restore_defaults_action();
  EXPECT_EQ(w.radioid->text().toStdString(), "");
  w.config_load_action();
  EXPECT_EQ(w.radioid->text().toStdString(), "LOADED");
  EXPECT_EQ(w.adv[frm_main::ADV_RETRIES]->text().toStdString(), "42");
}

// Mounts a file system, which needs the process to be in a mount namespace of its own.
TEST(VexaWindow, SaveOnAFullDiskKeepsTheOldFile) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  ui_script ui;
  QTemporaryDir dir;
  const std::string mnt = dir.filePath("tiny").toStdString();
  QDir().mkpath(QString::fromStdString(mnt));
  // 8 KB hold the first saved file of about 2 KB. The filler below then takes whatever is left.
  ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=8k"), 0) << std::strerror(errno);
  frm_main w;
  w.cfg_security->Set(0);
  const QString path = QString::fromStdString(mnt + "/keep.vexa900cfg");
  ui.next_file = path;
  w.config_save_action();
  ASSERT_EQ(status_of(w), "Status: configuration file saved");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  {
    QFile filler(QString::fromStdString(mnt + "/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // More than the file system can hold, so a short write is expected and the result is not
    // checked. Leaving the block closes the file and writes out what fits.
    filler.write(QByteArray(64 * 1024, 'f'));
  }
  // A changed record makes sure that even a partly replaced file would differ from the bytes kept
  // in before.
  set_text(w.radioid, "CHANGED");
  w.config_save_action();
  EXPECT_EQ(status_of(w), "Status: ERROR: failed to write configuration file (1)");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The failed save has to leave the old content whole, so the target must not be cut or
  // overwritten before the new data is safely written.
  EXPECT_EQ(f.readAll(), before);
  f.close();
  ::umount2(mnt.c_str(), MNT_DETACH);
}

TEST(VexaDialogs, EntryChecks) {
  ui_script ui;
  struct dest_row {
    const char* ip;
    bool ok;
  };
  // A destination must be a host address: a last number of 0 or 255 and a first number of 0 are
  // refused. A refused entry leaves accepted false.
  for (const auto& r : {dest_row{"10.0.0.0", false}, dest_row{"10.0.0.255", false}, dest_row{"10.0.0.1", true},
                        dest_row{"0.1.2.3", false}}) {
    frm_sdi_dest_ip d(r.ip);
    d.ok_action();
    EXPECT_EQ(d.accepted, r.ok) << r.ip;
  }
  EXPECT_TRUE(ui.shown("The IP entered is invalid"));
  struct acl_row {
    int type;
    const char *a, *b;
    const char* error;
  };
  const acl_row acl_rows[] = {
      {1, "10.0.0.1", "10.0.0.1", "Error in Stop out of range of Start"},
      {1, "10.0.0.1", "10.0.0.2", nullptr},
      {1, "10.0.1.1", "10.0.0.254", "Error in Stop out of range of Start"},
      {1, "10.0.0.0", "10.0.0.5", "Error in Start"},
      {1, "10.0.0.1", "10.0.0.255", "Error in Stop"},
      {2, "10.0.0.255", "255.255.255.0", "Error in Network"},
      {2, "10.0.0.0", "255.255.255.255", nullptr},
      {2, "10.0.0.0", "255.255.255", "Error in Netmask"},
      {0, "10.0.0.0", "", "Error in IP Address"},
      {0, "10.0.0.9", "junk", nullptr},
  };
  for (const auto& r : acl_rows) {
    // Cleared for each row so that a message from an earlier row cannot satisfy this one.
    ui.prompts.clear();
    frm_ip_access_list d;
    d.type->setCurrentIndex(r.type);
    d.first_field->setText(r.a);
    d.second_field->setText(r.b);
    d.confirm_action();
    EXPECT_EQ(d.accepted, r.error == nullptr) << r.a << " " << r.b;
    if (r.error) {
      EXPECT_TRUE(ui.shown(r.error)) << r.error;
    }
  }
  // Single hides the second field and keeps its text.
  frm_ip_access_list d("RANGE", "10.0.0.1", "10.0.0.9");
  d.show();
  d.type->setCurrentIndex(0);
  EXPECT_FALSE(d.second_field->isVisible());
  EXPECT_EQ(d.second_field->text().toStdString(), "10.0.0.9");
  EXPECT_EQ(d.first_label->GetText().toStdString(), "IP Address:");
  struct arp_row {
    const char* mac;
    bool ok;
  };
  // A MAC needs colons and two digits in each pair; the case of the letters does not matter.
  for (const auto& r : {arp_row{"0a:1b:2c:3d:4e:5f", true}, arp_row{"0A-1B-2C-3D-4E-5F", false},
                        arp_row{"0A:1B:2C:3D:4E:5", false}}) {
    frm_static_arp_list a("10.0.0.1", r.mac);
    a.confirm_action();
    EXPECT_EQ(a.accepted, r.ok) << r.mac;
  }
  // Closing by the window's close box is not a confirmation.
  frm_static_arp_list c("10.0.0.1", "0a:1b:2c:3d:4e:5f");
  c.show();
  c.close();
  EXPECT_FALSE(c.accepted);
}

// Runs dialogs through a script: each run fills the dialog and confirms or cancels it.
struct dialog_script {
  std::vector<std::function<void(QDialog&)>> steps;
  // Index of the next step, and so also the number of dialogs opened while steps remain. Tests use
  // it to see whether a dialog was opened, or reopened after a refusal.
  size_t at = 0;
  void install(frm_main& w) {
    // The window's hook holds this object's address, so the script has to stay in place while the
    // window may open dialogs. Once the steps run out, a dialog is left untouched and returns
    // unconfirmed.
    w.run_dialog = [this](QDialog& d) {
      if (at < steps.size()) steps[at++](d);
    };
  }
};

std::function<void(QDialog&)> dest(const char* ip) {
  return [ip](QDialog& d) {
    // A cast to a reference throws when another dialog was opened, so a wrong dialog fails the
    // test instead of being filled in silently.
    auto& x = dynamic_cast<frm_sdi_dest_ip&>(d);
    x.address->setText(ip);
    x.ok_action();
  };
}
std::function<void(QDialog&)> arp(const char* ip, const char* mac) {
  return [ip, mac](QDialog& d) {
    auto& x = dynamic_cast<frm_static_arp_list&>(d);
    x.address->setText(ip);
    x.mac->setText(mac);
    x.confirm_action();
  };
}
std::function<void(QDialog&)> acl(int type, const char* a, const char* b) {
  return [=](QDialog& d) {
    auto& x = dynamic_cast<frm_ip_access_list&>(d);
    x.type->setCurrentIndex(type);
    x.first_field->setText(a);
    x.second_field->setText(b);
    x.confirm_action();
  };
}
// Ends a dialog that was reopened after a refusal; without a confirmation the action gives up and
// the table stays as it was.
std::function<void(QDialog&)> cancel() {
  return [](QDialog& d) { d.reject(); };
}

TEST(VexaLists, AddEditRemoveAndDuplicates) {
  settings_home home;
  ui_script ui;
  frm_main w;
  dialog_script s;
  s.install(w);
  // Destination: a duplicate reopens the dialog; cancelling leaves the table.
  s.steps = {dest("224.0.0.1"), cancel()};
  w.sdi_dest_ip_add_action();
  EXPECT_EQ(s.at, 2u);
  EXPECT_TRUE(ui.shown("The entry already exists"));
  EXPECT_EQ(w.dest_ips->GetCount(), 1);
  s = {};
  s.install(w);
  s.steps = {dest("224.0.0.01")};
  w.sdi_dest_ip_add_action();
  EXPECT_EQ(w.dest_ips->GetCount(), 2);
  // Static ARP: case differs, so a new row.
  s = {};
  s.install(w);
  s.steps = {arp("10.0.0.1", "0A:1B:2C:3D:4E:5F"), arp("10.0.0.1", "0a:1b:2c:3d:4e:5f")};
  w.static_arp_add_action();
  w.static_arp_add_action();
  EXPECT_EQ(w.arps->GetCount(), 2);
  // Access list: Single stores an empty stop whatever the field held.
  s = {};
  s.install(w);
  s.steps = {acl(0, "10.0.0.9", "10.0.0.99")};
  w.ip_access_list_add_action();
  // The table starts with its default NETMASK row, so the new entry is row 1.
  ASSERT_EQ(w.acl->GetCount(), 2);
  EXPECT_EQ(cell(*w.acl, 1, 0), "SINGLE");
  EXPECT_EQ(cell(*w.acl, 1, 2), "");
  // Edit without a selection does nothing; an unchanged edit closes quietly.
  ui.prompts.clear();
  s = {};
  s.install(w);
  s.steps = {arp("10.0.0.1", "0A:1B:2C:3D:4E:5F")};
  w.arps->ClearSelection();
  w.static_arp_edit_action();
  // Still 0: without a selected row no dialog is opened at all.
  EXPECT_EQ(s.at, 0u);
  w.arps->SetCursor(0);
  w.static_arp_edit_action();
  EXPECT_EQ(s.at, 1u);
  // An entry equal to the row being edited is not taken for a duplicate of itself.
  EXPECT_TRUE(ui.prompts.empty());
  // Edit into another row's entry: refused and reopened with the edited texts.
  s = {};
  s.install(w);
  s.steps = {arp("10.0.0.1", "0a:1b:2c:3d:4e:5f"), [](QDialog& d) {
               auto& x = dynamic_cast<frm_static_arp_list&>(d);
               // The reopened dialog holds the refused text, not the row's old one, so the user
               // can correct it.
               EXPECT_EQ(x.mac_text(), "0a:1b:2c:3d:4e:5f");
               x.reject();
             }};
  w.arps->SetCursor(0);
  w.static_arp_edit_action();
  EXPECT_TRUE(ui.shown("The entry already exists"));
  EXPECT_EQ(cell(*w.arps, 0, 1), "0A:1B:2C:3D:4E:5F");
  // Remove twice: the second removes nothing.
  w.dest_ips->SetCursor(0);
  w.sdi_dest_ip_remove_action();
  EXPECT_EQ(w.dest_ips->GetCount(), 1);
  EXPECT_EQ(cell(*w.dest_ips, 0, 0), "224.0.0.01");
  w.sdi_dest_ip_remove_action();
  EXPECT_EQ(w.dest_ips->GetCount(), 1);
}

TEST(VexaLists, FullTableAndAnEditAcrossARefill) {
  settings_home home;
  ui_script ui;
  frm_main w;
  dialog_script s;
  s.install(w);
  w.acl->Clear();
  // 32 rows fill the access list. The check comes before the dialog, which is why the step below
  // is never run.
  for (int i = 0; i < 32; ++i)
    w.acl->SetRow(i, {QStringLiteral("SINGLE"), QStringLiteral("10.0.1.%1").arg(i + 1), QString()});
  s.steps = {acl(0, "10.0.2.1", "")};
  w.ip_access_list_add_action();
  EXPECT_TRUE(ui.shown("The table is full"));
  EXPECT_EQ(s.at, 0u);
  EXPECT_EQ(w.acl->GetCount(), 32);
  // A read refills the tables while the edit dialog is open: the edit is dropped.
  s = {};
  s.install(w);
  s.steps = {[&](QDialog& d) {
    // The refill happens inside the dialog's run, between the choice of row 5 and the
    // confirmation. The default record brings back a single NETMASK row, so row 5 no longer exists
    // and storing the edit would hit the wrong place.
    w.config_to_gui(w.record);  // what a finished read does
    acl(0, "10.0.3.3", "")(d);
  }};
  w.acl->SetCursor(5);
  w.ip_access_list_edit_action();
  EXPECT_TRUE(ui.shown("The list changed while editing; the entry was not changed"));
  ASSERT_EQ(w.acl->GetCount(), 1);
  EXPECT_EQ(cell(*w.acl, 0, 0), "NETMASK");
}

TEST(VexaLists, DoubleClickEditsOnlyTheDestinationTable) {
  settings_home home;
  frm_main w;
  w.show();
  int runs = 0;
  w.run_dialog = [&](QDialog& d) {
    ++runs;
    d.reject();
  };
  // The ARP table starts empty and needs a row that can be selected.
  w.arps->SetRow(0, {QStringLiteral("10.0.0.1"), QStringLiteral("0A:1B:2C:3D:4E:5F")});
  for (Upp::eArrayCtrl* t : {w.acl, w.arps}) {
    t->SetCursor(0);
    // The callback may be unset on these two tables, and calling an empty one would throw.
    if (t->WhenLeftDouble) t->WhenLeftDouble();
  }
  EXPECT_EQ(runs, 0);
  w.dest_ips->SetCursor(0);
  ASSERT_TRUE(w.dest_ips->WhenLeftDouble);
  w.dest_ips->WhenLeftDouble();
  EXPECT_EQ(runs, 1);
}

TEST(VexaWindow, RememberedPasswordIsStoredProtected) {
  settings_home home;
  {
    // Windows are built one after another in blocks of their own: one stores the password and the
    // next reads it from the settings file when it is constructed.
    frm_main w;
    set_text(w.login_password, "s3cret-pass");
    w.remember_password_action();
  }
  const std::string file = orvane::shell::config_file("kvoVexa900");
  std::string text;
  ASSERT_TRUE(orvane::shell::read_settings_text(file, text));
  // The password must not be readable in the file; the stored value carries the gcm1: mark
  // instead.
  EXPECT_EQ(text.find("s3cret-pass"), std::string::npos) << text;
  EXPECT_NE(text.find("gcm1:"), std::string::npos);
  {
    frm_main w;
    EXPECT_EQ(w.login_password->text().toStdString(), "s3cret-pass");
    set_text(w.login_password, "");
    w.remember_password_action();
  }
  {
    frm_main w;
    // A remembered empty password stays empty. The default "brusk" returns only when no usable
    // value is found, as in the damaged case at the end.
    EXPECT_EQ(w.login_password->text().toStdString(), "");
  }
  // An older file with the password in the clear.
  ASSERT_TRUE(orvane::shell::write_settings_text(
      "kvoVexa900", "<kvoVexa900><passphrase>plainold</passphrase></kvoVexa900>"));
  {
    frm_main w;
    EXPECT_EQ(w.login_password->text().toStdString(), "plainold");
  }
  // A damaged protected value counts as absent.
  ASSERT_TRUE(orvane::shell::write_settings_text(
      "kvoVexa900", "<kvoVexa900><passphrase>gcm1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</passphrase></kvoVexa900>"));
  {
    frm_main w;
    EXPECT_EQ(w.login_password->text().toStdString(), "brusk");
  }
}

// A remembered password of 8-bit bytes comes back whole; an edit of it that keeps a character
// standing for one of those bytes is refused by name and neither remembered nor used.
TEST(VexaWindow, ARememberedEightBitPasswordKeepsItsBytesAndAnUnshownEditIsRefused) {
  settings_home home;
  ui_script ui;
  const std::string bytes = "Gr\xfcn\xe4Ko-\x80\xff";
  {
    frm_main w;
    // The bytes are set directly, because text typed into the box would be stored as UTF-8.
    Upp::SetBytes(*w.login_password, bytes);
    w.remember_password_action();
  }
  {
    frm_main w;
    EXPECT_EQ(Upp::GetBytes(*w.login_password).bytes, bytes);
    // The box still counts as unedited after loading, and that is what lets the original bytes be
    // returned in place of the shown characters.
    EXPECT_FALSE(Upp::GetBytes(*w.login_password).edited);
    w.login_password->setText(w.login_password->text() + "x");
    w.remember_password_action();
    // Kept to show that the reboot is refused before it starts: a session would have changed the
    // status line.
    const std::string status = status_of(w);
    w.reboot_action();
    EXPECT_EQ(status_of(w), status);
    // One prompt from the attempt to remember the password and one from the reboot.
    ASSERT_EQ(ui.prompts.size(), 2u);
    for (const std::string& p : ui.prompts)
      EXPECT_NE(p.find("Invalid value in: &quot;Login Password&quot;"), std::string::npos) << p;
  }
  {
    frm_main w;
    // The refused edit was not stored, so the old bytes are still there.
    EXPECT_EQ(Upp::GetBytes(*w.login_password).bytes, bytes);
    set_text(w.login_password, "Gr\xc3\xbcn");
    w.remember_password_action();
  }
  frm_main w;
  EXPECT_EQ(Upp::GetBytes(*w.login_password).bytes, "Gr\xc3\xbcn");
  // Still the two prompts from before: the retyped password was accepted without a message.
  EXPECT_EQ(ui.prompts.size(), 2u);
}

TEST(VexaWindow, AnalyzerStartsTheSpectrumProgram) {
  settings_home home;
  frm_main w;
  std::vector<std::string> started;
  // Takes the place of starting the program, so the test records the command and no process runs.
  w.launch_analyzer = [&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program);
    started.insert(started.end(), args.begin(), args.end());
  };
  set_text(w.radio_ip, "");
  w.analyzer_action();
  EXPECT_EQ(status_of(w), "Status: ERROR: Invalid IP(1)");
  EXPECT_TRUE(started.empty());
  // Only an empty address is refused. Other text is passed on as it stands, as the argument before
  // "vexa900".
  set_text(w.radio_ip, "not checked further");
  w.analyzer_action();
  EXPECT_EQ(started, (std::vector<std::string>{"kvoSpectrumAnalyzer", "not checked further", "vexa900"}));
}

TEST(VexaWindow, ShowOptionsUnmaskAndCloseNeverBlocks) {
  settings_home home;
  frm_main w;
  w.show();
  w.login_password_show->Set(1);
  // The handler is called directly after the option is set. It changes only how the box is shown;
  // the text is the same afterwards.
  w.login_password_show_action();
  EXPECT_EQ(w.login_password->echoMode(), QLineEdit::Normal);
  w.login_password_show->Set(0);
  w.login_password_show_action();
  EXPECT_EQ(w.login_password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.login_password->text().toStdString(), "brusk");
  w.cfg_password_show->Set(1);
  w.config_password_show_action();
  EXPECT_EQ(w.cfg_password->echoMode(), QLineEdit::Normal);
  // An invalid entry and an empty radio address are left in on purpose: closing neither validates
  // the pages nor asks anything.
  set_text(w.adv[frm_main::ADV_RETRIES], "500");
  set_text(w.radio_ip, "");
  w.close_action();
  EXPECT_FALSE(w.isVisible());
}

TEST(VexaWindow, RestoreDefaultsUsesTheSessionSerial) {
  settings_home home;
  frm_main w;
  set_text(w.net_ip, "10.1.1.1");
  w.restore_defaults_action();
  // No radio has answered yet, so the serial is still 0 and the address is the default for it.
  EXPECT_EQ(w.net_ip->text().toStdString(), "172.16.8.100");
}

TEST(VexaWindow, MenusAboutConsoleAndExit) {
  settings_home home;
  ui_script ui;
  frm_main w;
  std::vector<QString> titles;
  // Replaces the handler installed by ui in order to keep the titles as well. The text still goes
  // into ui.prompts, so ui.shown() keeps working, and the destructor of ui removes this handler
  // too.
  orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& r) {
    titles.push_back(r.title);
    ui.prompts.push_back(r.html.toStdString());
    return 0;
  });
  w.menu_about_action();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0].toStdString(), "About: Orvane Vexa 900 Configuration Utility");
  EXPECT_TRUE(ui.shown("Build: "));
  EXPECT_EQ(w.act_console->text().toStdString(), "Show Console");
  w.menu_console_action();
  EXPECT_EQ(w.act_console->text().toStdString(), "Hide Console");
  w.menu_console_action();
  int code = 0;
  // Catches the exit code instead of ending the test process. Exit from the menu passes 9999.
  w.when_exit = [&](int c) { code = c; };
  w.menu_exit_action();
  EXPECT_EQ(code, 9999);
  const auto actions = w.tools_menu->actions();
  std::vector<std::string> names;
  // Separators are written as "-", so the comparison covers the grouping as well as the order of
  // the entries.
  for (QAction* a : actions) names.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Save", "Load", "-", "Update", "-", "Analyzer", "-", "Cancel", "-",
                                             "Reboot", "-", "Exit"}));
}

}  // namespace
