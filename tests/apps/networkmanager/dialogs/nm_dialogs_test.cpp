// The small editor dialogs: how each run ends, their checks at the boundaries, the default openers.
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "dialogs/frm_diag_browser_open.h"
#include "dialogs/frm_diag_bulk_beacon_settings.h"
#include "dialogs/frm_diag_find.h"
#include "dialogs/frm_diag_monitor_setup.h"
#include "dialogs/frm_diag_new_radio.h"
#include "dialogs/frm_select_network_model.h"
#include "editor/dialogs.h"
#include "radio/model.h"
#include "nm_dialog_test_util.h"

using namespace nm_dialog_test;

namespace {

// Plays a user against the editor dialogs: a test builds a dialog on the stack, queues clicks and
// keys that run_modal delivers once the loop turns, and reads the dialog's result members after
// the loop has returned. An action has to end its own run, otherwise the watchdog fails the test
// after 10 s. Where input may be refused, a prompts recorder is created before the click, so the
// refusal is captured and answered at once. The last test goes through the openers, where the
// dialog is out of reach, and finds it as the active modal widget.
const ending all_endings[] = {ending::ok, ending::cancel, ending::close_box, ending::escape};

// visualRect() answers in viewport coordinates, so the point fits clicks sent to
// View().viewport(), not to the list or the view itself.
QPoint row_centre(Upp::eArrayCtrl& list, int row) {
  return list.View().visualRect(list.View().model()->index(row, 0)).center();
}

TEST(SelectNetworkModel, EveryEndingGivesItsFlagAndModel) {
  struct row {
    ending end;
    bool cancelled;
    std::string model;
  };
  const row rows[] = {{ending::ok, false, "k63an"}, {ending::cancel, true, ""}, {ending::close_box, true, ""},
                      {ending::escape, true, ""}};
  for (const row& r : rows) {
    frm_select_network_model d;
    run_modal(d, [&] {
      // Row 1 is chosen before each ending, so the empty model expected after Cancel, close box
      // and Escape shows that a selection made in an abandoned run is not handed back.
      QTest::mouseClick(d.list.View().viewport(), Qt::LeftButton, {}, row_centre(d.list, 1));
      end_by(d, r.end);
    });
    EXPECT_EQ(d.cancelled, r.cancelled) << ending_name(r.end);
    EXPECT_EQ(d.model, r.model) << ending_name(r.end);
  }
}

TEST(SelectNetworkModel, ChoiceByClickDoubleClickAndDefault) {
  {
    frm_select_network_model d;
    EXPECT_EQ(d.windowTitle(), "New Network");
    EXPECT_EQ(d.size(), QSize(230, 460));
    EXPECT_EQ(d.minimumSize(), QSize(230, 460));
    EXPECT_EQ(d.list.GetCount(), 4);
    // Nothing is selected after construction, yet OK without a click has to give "k63ad" below: an
    // accepted run yields a model even if the user picked none.
    EXPECT_EQ(d.list.GetCursor(), -1);
    EXPECT_TRUE(d.list.View().horizontalHeader()->isHidden());
    run_modal(d, [&] { QTest::mouseClick(&d.btn_ok, Qt::LeftButton); });
    EXPECT_FALSE(d.cancelled);
    EXPECT_EQ(d.model, "k63ad");
  }
  {
    frm_select_network_model d;
    run_modal(d, [&] { QTest::mouseDClick(d.list.View().viewport(), Qt::LeftButton, {}, row_centre(d.list, 3)); });
    EXPECT_FALSE(d.cancelled);
    EXPECT_EQ(d.model, "k63aa-lp");
  }
  // Below the rows a double click does nothing, also after a row was clicked.
  for (bool clicked : {false, true}) {
    frm_select_network_model d;
    run_modal(d, [&] {
      if (clicked) QTest::mouseClick(d.list.View().viewport(), Qt::LeftButton, {}, row_centre(d.list, 2));
      // The point lies 10 pixels above the lower edge of the viewport, below the four rows. With
      // row 2 clicked first there is a current row, which catches a handler that accepts the
      // current row without looking at what is under the mouse.
      QTest::mouseDClick(d.list.View().viewport(), Qt::LeftButton, {}, QPoint(20, d.list.View().viewport()->height() - 10));
      EXPECT_TRUE(d.isVisible());
      QTest::mouseClick(&d.btn_cancel, Qt::LeftButton);
    });
    EXPECT_TRUE(d.cancelled);
    EXPECT_EQ(d.model, "");
  }
  frm_select_network_model shot;
  screenshot(shot, "nm_dialog_select_network_model.png");
}

TEST(NewRadio, SerialBoundariesAndEndings) {
  struct row {
    const char* text;
    bool ok;
  };
  // Serials run from 14000 to 77999 inclusive; an empty field and text with a letter in it are
  // refused.
  const row rows[] = {{"13999", false}, {"14000", true}, {"77999", true}, {"78000", false}, {"", false}, {"12a", false}};
  for (const row& r : rows) {
    prompts p;
    frm_diag_new_radio d(3, {{1, "K63An"}, {2, "K63Ad"}}, true);
    run_modal(d, [&] {
      d.serial_field.setText(QString::fromLatin1(r.text));
      QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
      // An accepted OK has already hidden the dialog. A refused one leaves it open, and Cancel is
      // then needed to end the run; clicking it regardless would send a second ending to a dialog
      // that is already done.
      if (d.isVisible()) QTest::mouseClick(&d.btn_cancel, Qt::LeftButton);
    });
    EXPECT_EQ(d.accepted, r.ok) << r.text;
    EXPECT_EQ(p.seen.size(), r.ok ? 0u : 1u) << r.text;
    if (!r.ok) {
      EXPECT_NE(p.last_text().find("Error Invalid Serial(1)"), std::string::npos) << r.text;
      EXPECT_EQ(d.serial_field.text().toStdString(), r.text);  // the user's text stays
    } else {
      EXPECT_EQ(d.serial(), std::stoi(r.text));
    }
  }
  for (ending e : all_endings) {
    frm_diag_new_radio d(3, {{1, "K63An"}, {2, "K63Ad"}}, true);
    run_modal(d, [&] {
      d.serial_field.setText("15000");
      end_by(d, e);
    });
    EXPECT_EQ(d.accepted, e == ending::ok) << ending_name(e);
  }
}

// Of the types tried, 3 alone places the two model rows, and it preselects the second model, key
// 2. Types 1 and 2 fix the key without a choice, and 7 gives key 0 with no rows.
TEST(NewRadio, ModelRowsByNetworkType) {
  const std::map<int, std::string> models{{1, "K63An"}, {2, "K63Ad"}};
  struct row {
    unsigned type;
    int key;
    bool model_row;
  };
  for (const row& r : {row{1, 1, false}, row{2, 2, false}, row{3, 2, true}, row{7, 0, false}}) {
    frm_diag_new_radio d(r.type, models, false);
    EXPECT_EQ(d.model_key, r.key) << r.type;
    // The option widgets are members and exist whether used or not; having the dialog as parent is
    // what tells a row that was placed from one that was left out.
    EXPECT_EQ(d.first_model.parentWidget() == &d, r.model_row) << r.type;
    EXPECT_EQ(d.second_model.parentWidget() == &d, r.model_row) << r.type;
    EXPECT_EQ(d.serial_field.parentWidget(), nullptr);
    EXPECT_EQ(d.first_model.Get(), r.key == 1 ? 1 : 0);
    EXPECT_EQ(d.second_model.Get(), r.key == 2 ? 1 : 0);
    // Without the serial row OK accepts at once.
    run_modal(d, [&] { QTest::mouseClick(&d.btn_ok, Qt::LeftButton); });
    EXPECT_TRUE(d.accepted);
  }
  frm_diag_new_radio both(3, models, true);
  EXPECT_EQ(both.first_model.GetLabel().toStdString(), orvane::model_t("K63An").model_display);
  EXPECT_EQ(both.second_model.GetLabel().toStdString(), orvane::model_t("K63Ad").model_display);
  both.show();
  QTest::mouseClick(&both.first_model, Qt::LeftButton);
  EXPECT_EQ(both.model_key, 1);
  EXPECT_EQ(both.first_model.Get(), 1);
  EXPECT_EQ(both.second_model.Get(), 0);
  QTest::mouseClick(&both.second_model, Qt::LeftButton);
  EXPECT_EQ(both.model_key, 2);
  EXPECT_EQ(frm_diag_new_radio(1, models, false).second_model.GetLabel(), "NONE");
  screenshot(both, "nm_dialog_new_radio.png");
}

// Unlike the new-radio dialog with its serial row, this one accepts an empty field. serial() then
// returns INT_MIN, which lies far outside 14000 to 77999 and cannot be taken for a real serial;
// callers must test for it before using the number.
TEST(FindRadio, SerialBoundariesEmptyAndEndings) {
  struct row {
    const char* text;
    bool ok;
    int serial;
  };
  const row rows[] = {{"13999", false, 0}, {"14000", true, 14000}, {"77999", true, 77999},
                      {"78000", false, 0}, {"12a", false, 0},      {"", true, INT_MIN}};
  for (const row& r : rows) {
    prompts p;
    frm_diag_find d;
    EXPECT_EQ(d.windowTitle(), "Find Radio");
    run_modal(d, [&] {
      d.serial_field.setText(QString::fromLatin1(r.text));
      QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
      if (d.isVisible()) QTest::mouseClick(&d.btn_cancel, Qt::LeftButton);
    });
    EXPECT_EQ(d.accepted, r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(d.serial(), r.serial) << r.text;
    } else {
      EXPECT_NE(p.last_text().find("Error Invalid Serial(1)"), std::string::npos) << r.text;
    }
  }
  for (ending e : all_endings) {
    frm_diag_find d;
    run_modal(d, [&] {
      d.serial_field.setText("14523");
      end_by(d, e);
    });
    EXPECT_EQ(d.accepted, e == ending::ok) << ending_name(e);
  }
  frm_diag_find shot;
  screenshot(shot, "nm_dialog_find.png");
}

// The field is accepted from 1 to 2147483. That upper edge is the largest number whose product
// with 1000 still fits a signed 32-bit int: 2147483000 is below 2147483647, while 2147484 x 1000
// is above it.
TEST(MonitorSetup, IntervalBoundariesAndEndings) {
  struct row {
    const char* text;
    bool ok;
  };
  const row rows[] = {{"0", false}, {"1", true}, {"", false}, {"2147483", true}, {"2147484", false}, {"x", false}};
  for (const row& r : rows) {
    prompts p;
    frm_diag_monitor_setup d(5);
    run_modal(d, [&] {
      d.interval_field.setText(QString::fromLatin1(r.text));
      QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
      if (d.isVisible()) QTest::mouseClick(&d.btn_cancel, Qt::LeftButton);
    });
    EXPECT_EQ(d.accepted, r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(d.value(), std::stoi(r.text));
    } else {
      EXPECT_NE(p.last_text().find("Invalid Value"), std::string::npos) << r.text;
    }
  }
  for (ending e : all_endings) {
    frm_diag_monitor_setup d(5);
    EXPECT_EQ(d.interval_field.text(), "5");
    run_modal(d, [&] { end_by(d, e); });
    // After an abandoned run value() is 1, which is itself an accepted interval, so accepted is
    // the member that tells a cancelled run from a real choice of 1.
    EXPECT_EQ(d.accepted, e == ending::ok) << ending_name(e);
    // Cancel puts the field back to 1; OK hands back the value unchanged.
    EXPECT_EQ(d.value(), e == ending::ok ? 5 : 1) << ending_name(e);
  }
  frm_diag_monitor_setup empty(0);
  EXPECT_EQ(empty.interval_field.text(), "0");  // shown as given; the check refuses it
  frm_diag_monitor_setup shot(5);
  shot.setWindowTitle("Monitor Interval");
  screenshot(shot, "nm_dialog_monitor_setup.png");
}

// Covers the 32 combinations of five addresses, with the absent ones given once as an empty string
// and once as "__MAGIC_NULL__", which count the same. Bit i of mask means that address i is given.
TEST(BrowserOpen, EverySubsetOfAddresses) {
  const std::string ips[5] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"};
  for (int mask = 0; mask < 32; ++mask) {
    for (const std::string& absent : {std::string(), std::string("__MAGIC_NULL__")}) {
      std::string a[5];
      int offered = 0, first = -1;
      for (int i = 0; i < 5; ++i) {
        a[i] = mask & (1 << i) ? ips[i] : absent;
        if (mask & (1 << i)) {
          if (first < 0) first = i;
          ++offered;
        }
      }
      frm_diag_browser_open d(a[0], a[1], a[2], a[3], a[4]);
      // The constructor itself settles the case of at most one address, so no run is needed. With
      // none given it is accepted and the address is empty, so accepted alone does not promise an
      // address.
      EXPECT_EQ(d.accepted, offered <= 1) << mask;
      EXPECT_EQ(d.address, first < 0 ? std::string() : ips[first]) << mask;
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.choices[static_cast<size_t>(i)].parentWidget() == &d, (mask & (1 << i)) != 0) << mask << " " << i;
        EXPECT_EQ(d.choices[static_cast<size_t>(i)].Get(), i == first ? 1 : 0) << mask << " " << i;
      }
    }
  }
}

TEST(BrowserOpen, ClickAnotherChoiceAndEndings) {
  for (ending e : all_endings) {
    frm_diag_browser_open d("10.0.0.1", "", "", "__MAGIC_NULL__", "10.0.0.5");
    EXPECT_FALSE(d.accepted);
    run_modal(d, [&] {
      QTest::mouseClick(&d.choices[4], Qt::LeftButton);
      end_by(d, e);
    });
    EXPECT_EQ(d.accepted, e == ending::ok) << ending_name(e);
    // The click on a choice writes address at once, and Cancel, close box and Escape do not put it
    // back; a caller has to look at accepted before using the address.
    EXPECT_EQ(d.address, "10.0.0.5");
    EXPECT_EQ(d.choices[0].Get(), 0);
  }
  frm_diag_browser_open ok_first("10.0.0.1", "", "", "", "10.0.0.5");
  run_modal(ok_first, [&] { QTest::mouseClick(&ok_first.btn_ok, Qt::LeftButton); });
  EXPECT_EQ(ok_first.address, "10.0.0.1");
  frm_diag_browser_open shot("192.168.1.20", "192.168.2.20", "", "10.10.0.1", "172.16.0.9");
  screenshot(shot, "nm_dialog_browser_open.png");
}

std::map<std::string, std::string> beacon_fields(const char* interval, bool adjust, const char* radios,
                                                 const char* step) {
  return {{"interval", interval}, {"adjust", adjust ? "1" : "0"}, {"radios", radios}, {"step", step}};
}

// The count given to the constructor appears both as a label and in the radios field, and a step
// field left empty is saved as "0".
TEST(BulkBeacon, ConstructLoadSave) {
  frm_diag_bulk_beacon_settings d(3);
  EXPECT_EQ(d.windowTitle(), "Bulk Beacon Settings");
  EXPECT_EQ(d.count_value.GetText(), "3");
  EXPECT_EQ(d.radios_field.text(), "3");
  EXPECT_FALSE(d.cancelled);
  EXPECT_TRUE(d.interval_field.text().isEmpty());
  EXPECT_TRUE(d.step_field.text().isEmpty());
  // The map runs in key order: "", "TRUE", "false". The last pass therefore loads "false" over an
  // option that "TRUE" has set, so load() must clear it as well as set it. save() writes lower
  // case even where upper case was read.
  for (const auto& [value, set] : std::map<std::string, bool>{{"TRUE", true}, {"false", false}, {"", false}}) {
    d.load({{"AP_BCNRAND", value}, {"AP_BCNINT", "100"}});
    // adjuster_option mirrors AP_BCNRAND. It is not adjustment_option, which the next test uses to
    // turn on the check of the sum.
    EXPECT_EQ(d.adjuster_option.Get(), set ? 1 : 0) << value;
    const auto saved = d.save();
    EXPECT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved.at("AP_BCNRAND"), set ? "true" : "false");
    EXPECT_EQ(saved.at("AP_BCNINT"), "100");
    EXPECT_EQ(saved.at("STEP"), "0");
    EXPECT_EQ(saved.at("NUM_RADIOS"), "3");
    EXPECT_EQ(saved.at("PER_RADIO"), "false");
  }
  d.adjuster_option.Set(1);
  d.load({{"AP_BCNINT", "7"}});  // a missing key leaves the option as it is
  EXPECT_EQ(d.save().at("AP_BCNINT"), "7");
  screenshot(d, "nm_dialog_bulk_beacon.png");
}

TEST(BulkBeacon, ChecksIntervalAndAdjustmentSum) {
  const char* const bad_interval = "Invalid Beacon Interval";
  const char* const bad_sum = "Invalid Beacon Adjustment Interval";
  struct row {
    std::map<std::string, std::string> f;
    const char* refusal;  // null: accepted
  };
  // The sum is interval + 3 x step and has to stay within 1 to 65535. From 65000, a step of 100
  // gives 65300 and passes, 200 gives 65600 and fails; from 100, -33 gives 1 and passes, -34 gives
  // -2 and fails. An empty step is accepted, a letter is refused.
  const row rows[] = {
      {beacon_fields("0", false, "3", ""), bad_interval},
      {beacon_fields("1", false, "3", ""), nullptr},
      {beacon_fields("65535", false, "3", ""), nullptr},
      {beacon_fields("65536", false, "3", ""), bad_interval},
      {beacon_fields("", false, "3", ""), bad_interval},
      {beacon_fields("abc", false, "3", ""), bad_interval},
      {beacon_fields("65000", true, "3", "100"), nullptr},
      {beacon_fields("65000", true, "3", "200"), bad_sum},
      {beacon_fields("100", true, "3", "-34"), bad_sum},
      {beacon_fields("100", true, "3", "-33"), nullptr},
      // 3 x 715827883 wraps below 0 in 32 bits.
      {beacon_fields("100", true, "3", "715827883"), bad_sum},
      // The sum is taken for the 3 selected radios, whatever the "Number of Radios:" field holds:
      // lowered to 1, 65000 + 200 would pass while the third radio would get 65600.
      {beacon_fields("65000", true, "1", "200"), bad_sum},
      {beacon_fields("65000", true, "9", "100"), nullptr},
      {beacon_fields("100", true, "", "10"), nullptr},
      {beacon_fields("100", true, "x", "10"), nullptr},
      {beacon_fields("100", true, "3", ""), nullptr},
      {beacon_fields("100", true, "3", "y"), bad_sum},
  };
  for (const row& r : rows) {
    prompts p;
    frm_diag_bulk_beacon_settings d(3);
    d.interval_field.setText(QString::fromStdString(r.f.at("interval")));
    d.adjustment_option.Set(r.f.at("adjust") == "1");
    d.radios_field.setText(QString::fromStdString(r.f.at("radios")));
    d.step_field.setText(QString::fromStdString(r.f.at("step")));
    const std::string what = r.f.at("interval") + " " + r.f.at("radios") + " " + r.f.at("step");
    // ok_check() is called directly, without a modal run: 1 means refused, 0 accepted. A refusal
    // raises exactly one prompt, whose title tells which check failed.
    EXPECT_EQ(d.ok_check(), r.refusal ? 1 : 0) << what;
    ASSERT_EQ(p.seen.size(), r.refusal ? 1u : 0u) << what;
    if (r.refusal) {
      EXPECT_EQ(p.last_title(), r.refusal) << what;
    }
  }
  prompts p;
  frm_diag_bulk_beacon_settings d(3);
  d.interval_field.setText("0");
  EXPECT_EQ(d.ok_check(), 1);
  EXPECT_NE(p.last_text().find("Beacon Interval must be greater than 1 and less than or equal to 65535."), std::string::npos);
  d.interval_field.setText("65000");
  d.adjustment_option.Set(1);
  d.step_field.setText("200");
  EXPECT_EQ(d.ok_check(), 1);
  EXPECT_NE(p.last_text().find("beacon interval + (step * number of radios) must be grater than 1 and less than or equal to 65535"),
            std::string::npos);
}

TEST(BulkBeacon, EndingsAndARefusedOkStaysOpen) {
  for (ending e : all_endings) {
    frm_diag_bulk_beacon_settings d(2);
    d.load({{"AP_BCNINT", "100"}, {"AP_BCNRAND", "true"}});
    run_modal(d, [&] { end_by(d, e); });
    EXPECT_EQ(d.cancelled, e != ending::ok) << ending_name(e);
  }
  prompts p;
  frm_diag_bulk_beacon_settings d(2);
  run_modal(d, [&] {
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);  // empty interval
    EXPECT_TRUE(d.isVisible());
    // cancelled is still false after a refused OK, as it is from construction on; it tells the
    // user's decision only once the run has ended.
    EXPECT_FALSE(d.cancelled);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_TRUE(d.cancelled);
  EXPECT_EQ(p.seen.size(), 1u);
}

// The openers start with the dialogs of this folder: a run shows the real dialog.
TEST(DefaultOpeners, RunTheDialogsModally) {
  // One 10 s limit covers the runs of this whole test together, as the timer starts here and is
  // not restarted.
  modal_watchdog watchdog;
  // Has to be called before run(), which blocks: the zero timer fires in the modal loop that run()
  // starts. title and ok are captured by value because end_active has returned by then. Queue none
  // for a call that opens no dialog, or it would act on the next one that opens.
  auto end_active = [](const char* title, bool ok) {
    QTimer::singleShot(0, [=] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_TRUE(w);
      EXPECT_EQ(w->windowTitle().toStdString(), title);
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == (ok ? "OK" : "Cancel")) QTest::mouseClick(b, Qt::LeftButton);
    });
  };
  end_active("New Network", true);
  const auto model = frm_select_network_model_opener().run({});
  EXPECT_FALSE(model.cancelled);
  EXPECT_EQ(model.model, "k63ad");
  end_active("Global Network Settings", true);
  const auto global = frm_global_editor_opener().run({nullptr, "K63An", "net", "2437", "20"});
  EXPECT_FALSE(global.cancelled);
  EXPECT_EQ(global.ssid, "net");
  EXPECT_EQ(global.frequency, "2437");
  EXPECT_EQ(global.channel_width, "20");
  end_active("Global Network Settings", false);
  EXPECT_TRUE(frm_global_editor_opener().run({nullptr, "K63An", "net", "2437", "20"}).cancelled);
  end_active("Dummy", true);
  new_radio_request nr;
  nr.title = "Dummy";
  nr.model_kinds = 3;
  nr.model_choices = {{1, "K63An"}, {2, "K63Ad"}};
  const auto radio = frm_diag_new_radio_opener().run(nr);
  EXPECT_TRUE(radio.accepted);
  EXPECT_EQ(radio.model, 2);
  end_active("Find Radio", false);
  EXPECT_FALSE(frm_diag_find_opener().run({}).confirmed);
  end_active("Discover Duration", true);
  monitor_setup_request ms;
  ms.value = 7;
  ms.title = "Discover Duration";
  const auto monitor = frm_diag_monitor_setup_opener().run(ms);
  EXPECT_TRUE(monitor.accepted);
  EXPECT_EQ(monitor.value, 7);
  end_active("Bulk Beacon Settings", true);
  const auto beacon = frm_diag_bulk_beacon_settings_opener().run({nullptr, 2, {{"AP_BCNINT", "100"}}});
  EXPECT_FALSE(beacon.cancelled);
  EXPECT_EQ(beacon.values.at("AP_BCNINT"), "100");
  end_active("Bulk Throttle Editor", true);
  const auto throttle = frm_diag_link_bulk_throttle_opener().run({});
  EXPECT_FALSE(throttle.cancelled);
  EXPECT_EQ(throttle.values.at("throttlemode"), "0");
  // One address offered: no dialog runs.
  const auto one = frm_diag_browser_open_opener().run({nullptr, "", "", "10.1.1.1", "", ""});
  // No ending was queued for this call, since a single address is decided without a modal loop.
  // With two addresses below a dialog does open, and Cancel leaves it undecided.
  EXPECT_TRUE(one.decided);
  EXPECT_EQ(one.address, "10.1.1.1");
  end_active("Browser Open", false);
  EXPECT_FALSE(frm_diag_browser_open_opener().run({nullptr, "10.0.0.1", "", "10.1.1.1", "", ""}).decided);
}

}  // namespace
