// The General panel on the real window, offscreen: pages, handlers, fills, checks and the key list.
#include "frm_main.h"
#include "k41_test_support.h"

#include "controls/earrayctrl.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Loads the real window with canned replies in the device's "key = value,type" form, works its
// controls, and checks what the user sees and what the keys hold. Text travels from reply to keys
// to wizard fields or key list editors, and returns to the keys only through a check or store, so
// a test reads first, edits next, then triggers the store and looks at config_find and the status
// text. The lookup helpers work on a window that was never shown; real mouse clicks and pictures
// need it exposed. In this default reply, network is 300, more than a byte holds, so a key list
// store is refused until a test corrects it.
const char* kReply =
    "model = 1\r\nversion = 202203171222\r\ns/n = 14000, ROSTR\r\nsdi = 3,U8\r\nip_addr = 10.1.1.77,IP\r\n"
    "frequency = 460.12500,D\r\nsetcon = 3,0,0,5,S\r\nbaud = 9600,I32\r\ndatabits = 8,I32\r\nstopbits = 1,I32\r\n"
    "parity = 1,I32\r\nplcproto = 1,I32\r\na_bctrl = 5,U8\r\nretry = 3,I32\r\nrf_encrypt = on,B\r\n"
    "passp = secret,S\r\nmodbus_mode = 0,U8\r\nsqdaddr = 7,S\r\nkeepalive_proxy = on,B\r\narp_proxy = off,B\r\n"
    "csthresh = -80.000000,F\r\nreset_interval = 3000000000,U32\r\nnetwork = 300,U8\r\ndelim1 = -1,I32\r\n"
    "netmask = 255.255.0.0,IP\r\nconsole = off,B\r\nrfpower = 2,COMBO 1 8,:0.5W,1W,\r\n"
    "chspace = 4,COMBO 1 4\r\nident = tower,STR\r\n";

// The window after a completed read of the reply, as the job runs it.
void read_reply(frm_main& w, const std::string& reply = kReply) {
  // Parsing comes first because both fills take their values from the parsed keys.
  w.config_parse(reply);
  w.config_fill_wizard(-1);
  w.config_fill_list();
  // A window already switched to the key list stays there; showing a wizard page would bring the
  // wizard's controls back over it.
  if (w.config_mode == 0) w.config_show_page(0);
}

// Tells whether a control belongs to the panel at present and is not itself hidden. It uses
// isHidden() rather than isVisible(), since isVisible() is false for everything until the window
// is shown, and several tests do not show it. A hidden group box around the control does not
// count, so tests ask about the box itself.
bool on_panel(frm_main& w, QWidget* c) {
  for (QWidget* p = c; p; p = p->parentWidget())
    if (p == w.pnl_config) return !c->isHidden();
  // The walk ran out of parents: the control is detached or sits elsewhere in the window.
  return false;
}

// The key list row of a key, -1 when the list does not show it.
int list_row(frm_main& w, const std::string& key) {
  // The key is matched against the record in column 2, as the row number depends on which keys the
  // list shows. Asking for a row's control makes the row, so a search makes the rows it passes.
  for (int r = 0; r < w.advanced_list->GetCount(); ++r)
    if (auto* rec = dynamic_cast<frm_main::radio_data_c*>(w.advanced_list->GetCtrl(r, 2)))
      if (rec->key == key) return r;
  return -1;
}

// Returns the control in column 1 as the type asked for. Null means either that the key has no row
// or that its editor is of another type, so a caller that dereferences the result at once relies
// on both being right.
template <class T>
T* list_editor(frm_main& w, const std::string& key) {
  const int r = list_row(w, key);
  return r < 0 ? nullptr : dynamic_cast<T*>(w.advanced_list->GetCtrl(r, 1));
}

// Stands in for the user's choice. Qt emits activated only for user interaction, so
// setCurrentIndex alone would not reach a handler connected to it; the index is set first so that
// the handler reads the new one.
void choose(QComboBox* d, int index) {
  d->setCurrentIndex(index);
  emit d->activated(index);
}

TEST(K41General, ScreenshotsOfEveryPageAndTheKeyList) {
  frm_main w;
  read_reply(w);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  // The short wait lets pending layout and paint events run, so the picture shows the page just
  // chosen and not the one before.
  auto shot = [&](const char* name) {
    QTest::qWait(20);
    EXPECT_TRUE(w.grab().save(dir + "/" + name));
  };
  shot("k41_page0_serial.png");
  for (int p : {2, 3, 4}) {
    w.config_show_page(p);
    shot(("k41_page" + std::to_string(p) + ".png").c_str());
  }
  // Page 3 looks different by protocol: 2 brings up the Modbus box and 5 the squared one.
  for (int proto : {2, 5}) {
    w.config_show_page(3);
    choose(w.drop_plcproto, proto);
    shot(("k41_page3_proto" + std::to_string(proto) + ".png").c_str());
  }
  // Page 1 belongs to the Ethernet path, so the interface is changed on page 0 before that page is
  // pictured.
  w.config_show_page(0);
  choose(w.drop_sdi, 5);
  shot("k41_page0_ethernet.png");
  w.config_show_page(1);
  shot("k41_page1.png");
  w.config_show_page(0);
  // The switch runs the wizard's check first, so the reply must hold values that pass it;
  // otherwise the picture would still show the wizard.
  w.btn_config_switch->click();
  shot("k41_keylist.png");
}

TEST(K41General, NavigationByInterfaceAndPage) {
  // One click from a given start. sdi is the index in the drop-down, not the device's number: the
  // reply's sdi 3 is index 1. page and the three flags are what must hold after the click.
  struct row {
    int sdi;
    int start;
    const char* button;
    int page;
    bool back, next, write;
  };
  // Serial interfaces go 0, 2, 3, 4 and Ethernet (index 5) goes 0, 1. Write is on only at the end
  // of a path, page 4 or page 1, where Next is off; Back is off on page 0.
  const row rows[] = {
      {0, 0, "Next", 0, false, false, false},  // "None": Next is off and does nothing
      {1, 0, "Next", 2, true, true, false},    {3, 2, "Next", 3, true, true, false},
      {3, 3, "Next", 4, true, false, true},    {3, 4, "Back", 3, true, true, false},
      {3, 3, "Back", 2, true, true, false},    {3, 2, "Back", 0, false, true, false},
      {5, 0, "Next", 1, true, false, true},    {5, 1, "Back", 0, false, true, false},
  };
  for (const row& r : rows) {
    // A fresh window for each row keeps the page and button states of one case out of the next.
    frm_main w;
    read_reply(w);
    choose(w.drop_sdi, r.sdi);
    // The start page is set directly, so a row tests a single step and does not depend on the
    // steps before it.
    w.config_show_page(r.start);
    QPushButton* b = std::string(r.button) == "Next" ? w.btn_config_next : w.btn_config_back;
    b->click();
    const std::string where = std::to_string(r.sdi) + "/" + std::to_string(r.start) + " " + r.button;
    EXPECT_EQ(w.config_page, r.page) << where;
    EXPECT_EQ(w.btn_config_back->isEnabled(), r.back) << where;
    EXPECT_EQ(w.btn_config_next->isEnabled(), r.next) << where;
    EXPECT_EQ(w.btn_config_write->isEnabled(), r.write) << where;
  }
}

TEST(K41General, PageZeroRowsByInterface) {
  frm_main w;
  read_reply(w);
  // With Ethernet the whole IP address is typed, so the hint that completes a serial address is
  // not needed, and the destination and repeater rows go too. The frequency stays for both kinds.
  choose(w.drop_sdi, 5);
  EXPECT_EQ(w.lbl_address->GetText(), QStringLiteral("IP Address:"));
  EXPECT_FALSE(on_panel(w, w.lbl_address_hint));
  EXPECT_FALSE(on_panel(w, w.edit_destination));
  EXPECT_FALSE(on_panel(w, w.lbl_repeater[0]));
  EXPECT_TRUE(on_panel(w, w.edit_frequency));
  // Going back to a serial interface must restore the rows that Ethernet took away, not just leave
  // them as they were at the start.
  choose(w.drop_sdi, 2);
  EXPECT_EQ(w.lbl_address->GetText(), QStringLiteral("Address:"));
  EXPECT_TRUE(on_panel(w, w.lbl_address_hint));
  EXPECT_TRUE(on_panel(w, w.edit_destination));
}

TEST(K41General, FailedCheckKeepsThePage) {
  frm_main w;
  read_reply(w);
  w.config_show_page(3);
  // Sets the model behind the form's back, so the page check fails although the fields on the page
  // are untouched.
  w.model_id = 0;
  w.btn_config_next->click();
  EXPECT_EQ(w.config_page, 3);
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid Model(1)"));
  // Back is held by the same kind of check as Next: with the bad model the page stays at 3, not 2.
  w.btn_config_back->click();
  EXPECT_EQ(w.config_page, 3);
}

TEST(K41General, RepeaterCascade) {
  frm_main w;
  // Three zeros before the destination 255 mean no repeaters, so the cascade starts with all three
  // options off.
  read_reply(w, "model = 1\r\nsetcon = 0,0,0,255\r\n");
  // A real mouse event rather than a direct call, so a disabled option ignores it as it would for
  // a user. This is why the window has to be exposed first.
  auto click = [&](int n) { QTest::mouseClick(w.opt_repeater[n], Qt::LeftButton); };
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // A repeater can be chosen only when the one before it is on.
  EXPECT_FALSE(w.opt_repeater[1]->isEnabled());
  click(0);
  click(1);
  EXPECT_TRUE(w.opt_repeater[2]->isEnabled());
  EXPECT_FALSE(w.edit_repeater[1]->isHidden());
  click(0);  // clearing repeater 1 clears and disables repeater 2
  EXPECT_EQ(w.opt_repeater[1]->Get(), 0);
  EXPECT_FALSE(w.opt_repeater[1]->isEnabled());
  EXPECT_TRUE(w.edit_repeater[1]->isHidden());
  // Repeater 1 was switched off above, so these three clicks turn on 1, 2 and 3 in order; each
  // click works only because the one before enabled its option.
  click(0);
  click(1);
  click(2);
  EXPECT_EQ(w.opt_repeater[2]->Get(), 1);
  click(1);  // repeater 2 again (now off) clears repeater 3
  // The second click turns repeater 2 on again. Repeater 3 must stay off: what the cascade cleared
  // does not come back with its predecessor.
  click(1);
  EXPECT_EQ(w.opt_repeater[1]->Get(), 1);
  EXPECT_EQ(w.opt_repeater[2]->Get(), 0);
  EXPECT_TRUE(w.edit_repeater[2]->isHidden());
}

TEST(K41General, ProtocolBoxesNoteAndRetries) {
  struct row {
    int proto;
    bool df1, modbus, note, squared;
  };
  // Protocol 2 is the one row with two marks, its box and the note; 3 has the note alone, and 0
  // and 4 have neither box nor note.
  const row rows[] = {{0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, true, false},
                      {3, false, false, true, false},  {4, false, false, false, false}, {5, false, false, false, true}};
  frm_main w;
  read_reply(w);
  w.config_show_page(3);
  // All rows run on one window, so each choice must also hide what the previous one showed: going
  // from 1 to 2 removes the DF1 box as well as adding the Modbus one.
  for (const row& r : rows) {
    choose(w.drop_plcproto, r.proto);
    EXPECT_EQ(on_panel(w, w.box_df1), r.df1) << r.proto;
    EXPECT_EQ(on_panel(w, w.box_modbus), r.modbus) << r.proto;
    EXPECT_EQ(on_panel(w, w.lbl_plc_note), r.note) << r.proto;
    EXPECT_EQ(on_panel(w, w.box_squared), r.squared) << r.proto;
  }
  choose(w.drop_plcproto, 1);
  // Choosing a DF1 mode overwrites the retries, here from the reply's 3 to 0, and the next choice
  // makes it 6.
  choose(w.drop_df1, 3);  // "Half Duplex / BCC"
  EXPECT_EQ(w.edit_retries->text(), QStringLiteral("0"));
  choose(w.drop_df1, 4);  // "Radio Modem Protocol / CRC"
  EXPECT_EQ(w.edit_retries->text(), QStringLiteral("6"));
  choose(w.drop_df1, 0);
  // Changing the protocol sets the retries as well, so 6 must stand here whatever the DF1 choice
  // just before it left in the field.
  choose(w.drop_plcproto, 2);
  EXPECT_EQ(w.edit_retries->text(), QStringLiteral("6"));
  EXPECT_EQ(w.lbl_plc_note->GetInk(), QColor(255, 0, 0));
  // RTU and ASCII exclude each other; the fence field's range is -1 to 98.
  w.config_ascii_action();
  EXPECT_EQ(w.opt_rtu->Get(), 0);
  // The field judges its text on every change: 99 is one above the range and -2 one below, and the
  // valid 98 must clear the error that they left.
  w.edit_fence->setText(QStringLiteral("99"));
  EXPECT_TRUE(w.edit_fence->IsError());
  w.edit_fence->setText(QStringLiteral("-2"));
  EXPECT_TRUE(w.edit_fence->IsError());
  w.edit_fence->setText(QStringLiteral("98"));
  EXPECT_FALSE(w.edit_fence->IsError());
}

TEST(K41General, FillsFromReplies) {
  {
    frm_main w;
    // A route of a single number is the destination alone; no repeater may be switched on for the
    // missing places.
    read_reply(w, "model = 1\r\nsetcon = 5\r\n");
    for (auto* o : w.opt_repeater) EXPECT_EQ(o->Get(), 0);
    EXPECT_EQ(w.edit_destination->text(), QStringLiteral("5"));
  }
  frm_main w;
  read_reply(w);
  EXPECT_EQ(w.drop_sdi->currentIndex(), 1);  // sdi 3
  EXPECT_EQ(w.edit_address->text(), QStringLiteral("77"));
  EXPECT_EQ(w.lbl_address_hint->GetText(), QStringLiteral("IP: 10.1.1.(77)"));
  // The route 3,0,0,5 reads as repeater 1 = 3, two unused places and destination 5; a zero leaves
  // its option off.
  EXPECT_EQ(w.opt_repeater[0]->Get(), 1);
  EXPECT_EQ(w.edit_repeater[0]->text(), QStringLiteral("3"));
  EXPECT_EQ(w.opt_repeater[1]->Get(), 0);
  EXPECT_EQ(w.edit_destination->text(), QStringLiteral("5"));
  EXPECT_EQ(w.drop_plcproto->currentIndex(), 1);
  // Index 4 is the mode whose choice by a user sets the retries to 6. The fill must select it
  // without that side effect, or the value read from the device would be lost.
  EXPECT_EQ(w.drop_df1->currentIndex(), 4);
  EXPECT_EQ(w.edit_retries->text(), QStringLiteral("3"));  // the fill leaves the read value
  EXPECT_EQ(w.drop_parity->currentIndex(), 1);
  EXPECT_EQ(w.drop_baud->currentText(), QStringLiteral("9600"));
  EXPECT_EQ(w.opt_encrypt1->Get(), 1);
  EXPECT_EQ(w.edit_passp4->text(), QStringLiteral("secret"));
  // The passphrase is masked on screen only; text() still returns the real characters, so the
  // check above can read them.
  EXPECT_EQ(w.edit_passp4->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.lbl_range_low[3]->GetText(), QStringLiteral("7"));
  // K37 and MURS by model.
  const bool k37[5] = {false, true, true, false, false}, murs[5] = {false, false, true, false, false};
  // The same window takes the five models in turn, so tabs must go as well as come: model 2 shows
  // both, and model 3 must hide both again.
  for (int m = 0; m <= 4; ++m) {
    read_reply(w, "model = " + std::to_string(m) + "\r\n");
    EXPECT_EQ(w.tab_config->GetItem(2).IsVisible(), k37[m]) << m;
    EXPECT_EQ(w.tab_config->GetItem(3).IsVisible(), murs[m]) << m;
  }
}

TEST(K41General, InterfaceChangeRefillsAcrossEthernetAndSwapsTheFifthColumn) {
  frm_main w;
  read_reply(w);
  std::array<uint8_t, 512> img{};
  img[0xC3] = 9;  // append 1: fourth byte 9 (third octet 9, group on)
  w.tables_fill(k41_rows_from_image(img.data()));
  // The typed 88 differs from the 77 in the keys, so it shows whether a change of interface
  // refilled the field.
  w.edit_address->setText(QStringLiteral("88"));
  choose(w.drop_sdi, 3);  // serial to serial: nothing refilled
  EXPECT_EQ(w.edit_address->text(), QStringLiteral("88"));
  EXPECT_EQ(w.append_table->HeaderTab(4).GetText(), QStringLiteral("Use Group"));
  choose(w.drop_sdi, 5);  // to Ethernet: refilled, the whole address
  EXPECT_EQ(w.edit_address->text(), QStringLiteral("10.1.1.77"));
  EXPECT_EQ(w.append_table->HeaderTab(4).GetText(), QStringLiteral("Oct 3"));
  // Compares addresses, not values: the cell must hold the row's own third_octet control. The
  // column is swapped by placing another member of the same row there.
  EXPECT_EQ(w.append_table->GetCtrl(0, 4), &w.append_row(0)->third_octet);
  EXPECT_EQ(w.append_row(0)->third_octet.GetData().toInt(), 9);
  // Back to serial, the other member returns to the cell. The third octet is out of sight now but
  // must keep its 9, as both controls describe the same stored byte.
  choose(w.drop_sdi, 1);
  EXPECT_EQ(w.append_table->HeaderTab(4).GetText(), QStringLiteral("Use Group"));
  EXPECT_EQ(w.append_table->GetCtrl(0, 4), &w.append_row(0)->use_group);
  EXPECT_EQ(w.append_row(0)->use_group.Get(), 1);
  EXPECT_EQ(w.append_row(0)->third_octet.GetData().toInt(), 9);
}

TEST(K41General, ModeSwitchKeepsTheWizardOnAFailedCheck) {
  frm_main w;
  read_reply(w);
  // Outside the accepted band, so the check behind the switch fails and the form must stay in the
  // wizard. The message shows the number with five decimals.
  w.edit_frequency->setText(QStringLiteral("300.5"));
  w.btn_config_switch->click();
  EXPECT_EQ(w.config_mode, 0);
  EXPECT_EQ(w.status_text(), QStringLiteral("ERROR: Invalid frequency(1) 300.50000"));
  EXPECT_EQ(w.btn_config_switch->text(), QStringLiteral("Switch to Advanced"));
  w.edit_frequency->setText(QStringLiteral("461.5"));
  w.btn_config_switch->click();
  EXPECT_EQ(w.config_mode, 1);
  EXPECT_EQ(w.btn_config_switch->text(), QStringLiteral("Switch to Basic"));
  EXPECT_TRUE(on_panel(w, w.advanced_list));
  EXPECT_FALSE(on_panel(w, w.btn_config_next));
  EXPECT_FALSE(on_panel(w, w.edit_address));
  // A passing check writes the wizard's fields to the keys before the list appears, so the typed
  // 461.5 is held in the five-decimal form.
  EXPECT_EQ(w.config_find("frequency").value, "461.50000");
}

// Covers a whole round for the key list: which keys get a row, what each editor shows for its
// type, which texts a store refuses, and what the keys hold after a store that passes. Values that
// do not fit their type are shown as they came, so that the user can correct them.
TEST(K41General, KeyListEditorsAndStore) {
  frm_main w;
  read_reply(w,
             "model = 1\r\nversion = 202203171222\r\ns/n = 5, ROSTR\r\ngain = 460.1,F\r\ncsthresh = -80.5,F\r\nfrequency = 460.1,D\r\n"
             "reset_interval = 3000000000,U32\r\nbaud = 3000000000,I32\r\nretry = abc,I32\r\nnetwork = 300,U8\r\n"
             "console = off,B\r\nrf_encrypt = on,B\r\nchspace = 4,COMBO 1 4\r\nrfpower = 2,COMBO 1 8\r\n"
             "odd = 1\r\nnetmask = 255.255.0.0,IP\r\n");
  EXPECT_EQ(list_row(w, "model"), -1);
  EXPECT_EQ(list_row(w, "s/n"), -1);  // VT_NONE other than the versions: no row
  EXPECT_EQ(list_row(w, "odd"), -1);
  ASSERT_GE(list_row(w, "version"), 0);
  // Type F goes through single precision, where the nearest value to 460.1 prints as 460.100006
  // with six decimals. Type D keeps 460.10000 with five, and -80.5 is exact in either.
  EXPECT_EQ(list_editor<Upp::EditField>(w, "gain")->text(), QStringLiteral("460.100006"));
  EXPECT_EQ(list_editor<Upp::EditField>(w, "csthresh")->text(), QStringLiteral("-80.500000"));
  EXPECT_EQ(list_editor<Upp::EditField>(w, "frequency")->text(), QStringLiteral("460.10000"));
  // Above the signed 32-bit limit of 2147483647, yet shown unchanged; it is refused only at the
  // store.
  EXPECT_EQ(list_editor<Upp::EditField>(w, "baud")->text(), QStringLiteral("3000000000"));
  EXPECT_EQ(list_editor<Upp::EditField>(w, "retry")->text(), QStringLiteral("abc"));
  // console is a reversed option: "off" is shown as checked, and a store turns the checked state
  // back into "off". rf_encrypt is not reversed.
  EXPECT_EQ(list_editor<Upp::eOption>(w, "console")->Get(), 1);
  EXPECT_EQ(list_editor<QComboBox>(w, "chspace")->currentIndex(), -1);
  EXPECT_EQ(list_editor<QComboBox>(w, "rfpower")->currentText(), QStringLiteral("1.0 Watts"));
  // Refused in turn, each with its message, until corrected.
  struct fix {
    const char* key;
    const char* message;
    const char* value;
  };
  // The order follows the rows. A store reports the first bad one, so the message for retry
  // appears only once baud is corrected.
  const fix fixes[] = {{"baud", "ERROR: baud is invalid(5).", "9600"},
                       {"retry", "ERROR: retry is invalid(5).", "3"},
                       {"network", "ERROR: network is invalid(6).", "30"}};
  for (const fix& f : fixes) {
    EXPECT_EQ(w.config_store_list(), -1) << f.key;
    EXPECT_EQ(w.status_text().toStdString(), std::string("Status: ") + f.message);
    list_editor<Upp::EditField>(w, f.key)->setText(QString::fromLatin1(f.value));
  }
  ASSERT_EQ(w.config_store_list(), 0);
  // The same number that baud refuses is accepted here, since an unsigned 32-bit value goes up to
  // 4294967295.
  EXPECT_EQ(w.config_find("reset_interval").value, "3000000000");
  // The store writes the editor's text, so the 460.1 that was read is now held in its
  // single-precision form.
  EXPECT_EQ(w.config_find("gain").value, "460.100006");
  EXPECT_EQ(w.config_find("frequency").value, "460.10000");
  EXPECT_EQ(w.config_find("console").value, "off");
  EXPECT_EQ(w.config_find("rf_encrypt").value, "on");
  EXPECT_EQ(w.config_find("chspace").value, "4");  // no selection keeps the value as held
  // A choice is stored as the device's number, not as the label "1.0 Watts" shown for it.
  EXPECT_EQ(w.config_find("rfpower").value, "2");
  EXPECT_EQ(w.config_find("network").value, "30");
}

// A text longer than the key table allows is refused in the key list, and Write Config sends
// nothing; the longest allowed text is stored.
TEST(K41General, OverLongKeyListTextsAreRefusedBeforeAnythingIsSent) {
  frm_main w;
  read_reply(w);
  w.btn_config_switch->click();
  ASSERT_EQ(w.config_mode, 1);
  list_editor<Upp::EditField>(w, "network")->setText(QStringLiteral("30"));  // 300 is refused for its own reason
  // Each bound is tried one character above and exactly at it: 12 for ident and 64 for passp.
  const struct {
    const char* key;
    std::size_t length;
    const char* message;  // empty: stored
  } rows[] = {
      {"ident", 300, "ERROR: ident is invalid(8): longer than 12 characters."},
      {"ident", 13, "ERROR: ident is invalid(8): longer than 12 characters."},
      {"ident", 12, ""},
      {"passp", 65, "ERROR: passp is invalid(8): longer than 64 characters."},
      {"passp", 64, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.length));
    // Taken anew for each row, because an accepted text changes the key: after the row of 12
    // characters, ident no longer holds "tower".
    const std::string before = w.config_find(r.key).value;
    const std::string text(r.length, 'x');
    auto* ed = list_editor<Upp::EditField>(w, r.key);
    ASSERT_NE(ed, nullptr);
    ed->setText(QString::fromStdString(text));
    if (*r.message) {
      w.btn_config_write->click();
      EXPECT_EQ(w.status_text().toStdString(), std::string("Status: ") + r.message);
      EXPECT_FALSE(w.job_thread.joinable()) << "no job started";
      EXPECT_EQ(w.config_find(r.key).value, before);
      // The rows share one window, so the refused text is taken out again; left in, it would stop
      // the store of the next row.
      ed->setText(QString::fromStdString(before));
    } else {
      // Stores directly instead of clicking Write Config, which would go on to start a job once
      // the texts pass.
      EXPECT_EQ(w.config_store_list(), 0);
      EXPECT_EQ(w.config_find(r.key).value, text);
    }
  }
}

// Write Config refused in the wizard names the field and the reason.
TEST(K41General, WizardWriteConfigRefusalsNameTheField) {
  // Each row spoils one field and leaves the other valid, so the status can only come from the
  // field meant: 100 is one above the range, the empty text is no number, and 65 is one character
  // too long.
  const struct {
    const char* retries;
    std::size_t passphrase;
    const char* status;
  } rows[] = {
      {"100", 6, "Status: ERROR: Wireless Retries invalid (0 to 99)"},
      {"", 6, "Status: ERROR: Wireless Retries invalid (0 to 99)"},
      {"3", 65, "Status: ERROR: Encrypt Passphrase longer than 64 characters"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.status);
    frm_main w;
    read_reply(w);  // a serial interface: the passphrase of page 4
    ASSERT_EQ(w.config_mode, 0);
    const std::string retry = w.config_find("retry").value;
    w.edit_retries->setText(QString::fromLatin1(r.retries));
    w.edit_passp4->setText(QString::fromStdString(std::string(r.passphrase, 'p')));
    // Called directly because the form is on page 0, where the Write button is off and a click
    // would do nothing.
    w.config_write_action();
    EXPECT_EQ(w.status_text().toStdString(), r.status);
    EXPECT_FALSE(w.job_thread.joinable()) << "no job started";
    EXPECT_EQ(w.config_find("retry").value, retry);
    w.show();
    QApplication::processEvents();
    w.grab().save(QStringLiteral("/tmp/k41_wizard_refusal.png"));
  }
}

// A text whose bytes a field could not show is refused once the user edits it without retyping
// it whole; untouched, it goes back as it came; retyped, as the new text.
TEST(K41General, EditedTextsThatStillHoldUnshownBytesAreRefused) {
  const std::string reply = std::string(kReply) + "site = caf\xe9,STR\r\n";
  frm_main w;
  // Replaces the 14 characters of "passp = secret". The byte fc stands alone and is not valid
  // UTF-8, so the field cannot show it as a character.
  read_reply(w, std::string(reply).replace(reply.find("passp = secret"), 14, "passp = Gr\xfcn"));
  ASSERT_EQ(w.config_mode, 0);
  // The field still shows what the fill put there, so the check returns the original bytes and not
  // the text on screen.
  EXPECT_EQ(w.config_check_wizard(), 0);
  EXPECT_EQ(w.config_find("passp").value, "Gr\xfcn");
  // Adding a letter makes the text differ from the fill while the mark for the unreadable byte is
  // still in it. Storing that would replace the device's byte with the mark, so the check refuses
  // and the key keeps its value.
  w.edit_passp4->setText(w.edit_passp4->text() + "x");
  EXPECT_EQ(w.config_check_wizard(), -9);
  EXPECT_EQ(w.status_text().toStdString(),
            "Status: ERROR: Encrypt Passphrase holds bytes the field cannot show; retype it whole");
  EXPECT_EQ(w.config_find("passp").value, "Gr\xfcn");
  // Retyped whole, the text has a real u-umlaut and no mark. It is stored as UTF-8, so that letter
  // now takes two bytes, c3 bc.
  w.edit_passp4->setText(QString::fromUtf8("Gr\xc3\xbcnx"));
  EXPECT_EQ(w.config_check_wizard(), 0);
  EXPECT_EQ(w.config_find("passp").value, "Gr\xc3\xbcnx");

  w.btn_config_switch->click();
  ASSERT_EQ(w.config_mode, 1);
  list_editor<Upp::EditField>(w, "network")->setText(QStringLiteral("30"));  // 300 is refused for its own reason
  auto* site = list_editor<Upp::EditField>(w, "site");
  ASSERT_NE(site, nullptr);
  // The key list keeps the same rule: the untouched site goes back byte for byte, even though
  // other rows are stored along with it.
  EXPECT_EQ(w.config_store_list(), 0);
  EXPECT_EQ(w.config_find("site").value, "caf\xe9");
  site->setText(site->text() + "s");
  EXPECT_EQ(w.config_store_list(), -1);
  EXPECT_EQ(w.status_text().toStdString(),
            "Status: ERROR: site is invalid(8): it holds bytes the field cannot show; retype it whole.");
  EXPECT_EQ(w.config_find("site").value, "caf\xe9");
}

TEST(K41General, FailedStoreOnAViewChangeKeepsViewAndEdits) {
  frm_main w;
  read_reply(w, "model = 1\r\nsdi = 5\r\nip_addr = 10.1.1.77\r\nfrequency = 460.0\r\nbaud = 9600,I32\r\n"
                "network = 30,U8\r\nretry = 3,I32\r\n");
  w.btn_config_switch->click();
  ASSERT_EQ(w.config_mode, 1);
  // The bad network value stands between two good edits, so the test can see that a refused store
  // throws neither the bad text nor the good ones away.
  list_editor<Upp::EditField>(w, "baud")->setText(QStringLiteral("4800"));
  list_editor<Upp::EditField>(w, "network")->setText(QStringLiteral("300"));
  list_editor<Upp::EditField>(w, "retry")->setText(QStringLiteral("7"));
  // A click would have set the option before its handler ran. Setting it by hand gives the handler
  // the same state, which it must undo when the store fails.
  w.opt_view[2]->Set(1);
  w.advanced_view_select(*w.opt_view[2]);  // "Radio"
  // View, options and editors must agree again after the refusal: the filter is still the old one,
  // its option is back on, and the typed texts are in place.
  EXPECT_EQ(w.view_filter, static_cast<uint32_t>(VIEW_ALL));
  EXPECT_EQ(w.opt_view[0]->Get(), 1);
  EXPECT_EQ(w.opt_view[2]->Get(), 0);
  EXPECT_EQ(list_editor<Upp::EditField>(w, "network")->text(), QStringLiteral("300"));
  EXPECT_EQ(list_editor<Upp::EditField>(w, "retry")->text(), QStringLiteral("7"));
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: network is invalid(6)."));
  // Clicking the view already selected neither stores nor rebuilds.
  w.advanced_view_select(*w.opt_view[0]);
  // The 7 is still only in the editor; the key changes when a store passes.
  EXPECT_EQ(w.config_find("retry").value, "3");
  list_editor<Upp::EditField>(w, "network")->setText(QStringLiteral("31"));
  // With network corrected the same choice goes through: the values are stored first, then the
  // list is rebuilt for the new filter, which leaves baud out and keeps retry.
  w.advanced_view_select(*w.opt_view[2]);
  EXPECT_EQ(w.view_filter, static_cast<uint32_t>(VIEW_RADIO));
  EXPECT_EQ(w.config_find("retry").value, "7");
  EXPECT_EQ(list_row(w, "baud"), -1);
  EXPECT_GE(list_row(w, "retry"), 0);
}

}  // namespace
