// The wlan0 RF page on a MIMO model with 40 MHz channels, a single-stream model without them and an
// unknown model: controls, layout rows, load and save of every key, refusals, groups, and a model
// that changes under an open page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_advanced_common.h"
#include "pages/e_config_advanced_wlan0_rf.h"
#include "pages11_fixture.h"
#include "common/estring.h"
#include "radio/hwprofile.h"

using namespace pages_test;

namespace {

constexpr const char* MIMO_40 = "K63An-mm";    // 2.4 GHz, channels 1 to 11, two streams
constexpr const char* SINGLE_NO_40 = "K63Ap";  // 4.9 GHz, two channels, 20 MHz only

// The channel boxes are made in the constructor from the model the radio has then, so a test
// wanting another model calls set_model() first. The page goes on using the raw pointer in load()
// and save(), so the radio has to outlive those calls.
std::unique_ptr<e_config_advanced_wlan0_rf> page_for(radio_t* r) {
  return std::make_unique<e_config_advanced_wlan0_rf>(nullptr, r, "advanced_wlan0_rf");
}

// Nothing is asserted here: a list without rows and a list holding one empty row both come back as
// empty text.
std::string list_of(radio_t* r, const char* table, const char* column, const char* sep) {
  std::string out;
  r->config.getlist(CFG_DB_ACTIVE, table, column, sep, out);
  return out;
}

// The old rows are deleted first so that none survive beside the new ones. Empty text leaves the
// table without rows instead of passing an empty string to setlist(). A failing ASSERT returns
// from this helper only; the calling test runs on.
void store_list(radio_t* r, const char* table, const char* column, const std::string& text, const char* sep) {
  ASSERT_TRUE(r->config.deltable(CFG_DB_ACTIVE, table));
  if (!text.empty()) {
    ASSERT_TRUE(r->config.setlist(CFG_DB_ACTIVE, table, column, text, sep)) << text;
  }
}

// Writes a group as text: "D" when the master box is ticked, then the name of each ticked item in
// box order. Boxes 0 and 3 of a rate group give "1 11". A master left ticked beside them would
// give "D 1 11", so a group out of step shows up in the comparison.
std::string ticks(const option_group& g, const std::function<std::string(size_t)>& name) {
  std::string out = g.master()->Get() ? "D" : "";
  for (size_t i = 0; i < g.items().size(); ++i)
    if (g.items()[i]->Get()) out += (out.empty() ? "" : " ") + name(i);
  return out;
}
// These are the labels on the boxes, not the stored numbers: the box labelled 5.5 is stored as 55.
std::string legacy(size_t i) { return e_config_advanced_wlan0_rf::legacy_labels[i]; }
std::string mcs_index(size_t i) { return std::to_string(i); }

int row_y(const QWidget* w) { return w->geometry().y(); }

// Sends a mouse click through the widget's own event handling, which a plain Set() does not do. It
// aims at the check image because a Yes/No box also spans the whole label column.
void click(Upp::eOption* box) { QTest::mouseClick(box, Qt::LeftButton, {}, box->CheckImageRect().center()); }

}  // namespace

TEST(RfPage, ControlsOfAFreshPage) {
  struct row {
    const char* model;
    size_t channels;
  } rows[] = {{MIMO_40, 11}, {SINGLE_NO_40, 2}, {"K99Zz", 0}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.model);
    auto r = radio_of("AP_BRIDGE", MIMO_40);
    r->details->set_model(c.model);
    auto p = page_for(r.get());
    EXPECT_EQ(p->labels.size(), 32u);
    ASSERT_EQ(p->channel_boxes.size(), c.channels);
    // The expected captions come from a profile built from the same model base and sub, so box i
    // must match entry i of the channel table.
    const orvane::hwprofile_t profile(r->details->get_model_base(), r->details->get_model_sub(), false);
    for (size_t i = 0; i < c.channels; ++i)
      EXPECT_EQ(p->channel_boxes[i]->GetLabel().toStdString(),
                orvane::str_format("%i (%i MHz)", profile.frequencies[i].channel, profile.frequencies[i].mhz));
    int boxes = 0, ints = 0, texts = 0, ips = 0, lists = 0;
    // children() lists direct children only, so each control has to be parented to the pane itself
    // to be counted.
    for (QObject* o : p->pane->children()) {
      boxes += qobject_cast<Upp::eOption*>(o) != nullptr;
      ints += dynamic_cast<Upp::EditInt*>(o) != nullptr;
      texts += dynamic_cast<Upp::EditString*>(o) != nullptr;
      ips += dynamic_cast<Upp::EditIP*>(o) != nullptr;
      lists += qobject_cast<QComboBox*>(o) != nullptr;
    }
    // The 58 do not depend on the model, since dual-stream boxes exist on single-stream models
    // too. With the channels that makes 69, 60 and 58 boxes for the three rows.
    EXPECT_EQ(boxes, 58 + static_cast<int>(c.channels));
    EXPECT_EQ(ints, 17);
    EXPECT_EQ(texts, 5);
    EXPECT_EQ(ips, 4);
    EXPECT_EQ(lists, 2);
    // Before load() even the master boxes are clear; an empty list ticks them only once it is
    // loaded.
    for (QObject* o : p->pane->children())
      if (auto* b = qobject_cast<Upp::eOption*>(o)) {
        EXPECT_EQ(b->Get(), 0);
      }
    EXPECT_EQ(p->hysteresis->currentText(), "1");
    EXPECT_EQ(p->throttle_mode->currentText(), "Off");
    for (auto* s : p->radius_secrets) EXPECT_EQ(s->echoMode(), QLineEdit::Password);
    // Texts are compared character by character, including the trailing space of the 104 / 115.6
    // label.
    EXPECT_EQ(p->labels[2]->GetText().toStdString(), "Above Threashold Roam Interval:");
    EXPECT_EQ(p->mcs_rates[13]->GetLabel().toStdString(), "104 / 115.6 ");
    EXPECT_EQ(p->mcs_rates[9]->GetLabel().toStdString(), "26 / 28.9");
    // One above the smallest 32-bit int, the value U++ reserves for a null integer.
    EXPECT_EQ(p->roam_interval->GetMin(), -2147483647);
  }
}

TEST(RfPage, ServerRuleAndEditBounds) {
  auto r = radio_of("AP_BRIDGE", MIMO_40);
  auto p = page_for(r.get());
  // Empty text is accepted, so a server can be left out. A last octet of 0 or 255 and a first
  // octet of 0 are refused.
  struct row {
    const char* text;
    bool ok;
  } rows[] = {{"10.20.30.40", true}, {"", true}, {"10.20.30.0", false}, {"10.20.30.255", false}, {"0.20.30.40", false}};
  for (const row& c : rows) {
    p->radius_servers[0]->setText(c.text);
    EXPECT_EQ(!Upp::IsError(p->radius_servers[0]->GetData()), c.ok) << c.text;
  }
  // GetData() returns an error value for a number out of bounds, so the limits can be checked
  // without a save. An empty field is no error.
  p->rts->setText("2348");
  EXPECT_TRUE(Upp::IsError(p->rts->GetData()));
  p->fragmentation->setText("255");
  EXPECT_TRUE(Upp::IsError(p->fragmentation->GetData()));
  p->rts->setText("");
  EXPECT_FALSE(Upp::IsError(p->rts->GetData()));
}

TEST(RfPage, LayoutRowsFollowTheChannelTable) {
  struct row {
    const char* model;
    int channels;
    bool mimo;
  } rows[] = {{MIMO_40, 11, true}, {SINGLE_NO_40, 2, false}, {"K99Zz", 0, false}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.model);
    auto r = radio_of("AP_BRIDGE", MIMO_40);
    r->details->set_model(c.model);
    auto p = page_for(r.get());
    // For example 11 channels give 240, 2 give -30 and none give -90, which puts the passive scan
    // row at 580, 310 and 250.
    const int shift = 30 * (c.channels - 3);  // the Part's figures are for three channels on a MIMO radio
    // The width of this caption sets the label column, so the value column starts after the margin
    // of 10, this width and a gap of 5.
    const int label_w = Upp::static_text_width(*p->labels[10], -1, 0);
    const int vx = 10 + label_w + 5;
    EXPECT_EQ(p->labels[10]->GetText().toStdString(), "Station Bridges Throttle Output Target Rate:");
    EXPECT_EQ(row_y(p->roam_threshold), 10);
    EXPECT_EQ(p->roam_threshold->geometry().x(), vx);
    EXPECT_EQ(row_y(p->all_channels), 220);
    for (int i = 0; i < c.channels; ++i)
      EXPECT_EQ(p->channel_boxes[static_cast<size_t>(i)]->geometry(),
                QRect(vx, 250 + 30 * i, p->roam_threshold->width(), 25));
    EXPECT_EQ(row_y(p->passive_scan), 340 + shift);
    EXPECT_EQ(row_y(p->labels[17]), 1120 + shift);  // the high-throughput caption
    EXPECT_EQ(row_y(p->mcs_rates[0]), 1150 + shift);
    // Two rate boxes share a row, so box 14 is in the eighth row: 1150 + 7 * 30 = 1360.
    EXPECT_EQ(row_y(p->mcs_rates[1]), 1150 + shift);
    // Without the second stream, boxes 8 to 15 take no space. At two to a row that is four rows of
    // 30, and everything below moves up by 120.
    const int tail = c.mimo ? 0 : -120;
    if (c.mimo) {
      EXPECT_EQ(row_y(p->mcs_rates[14]), 1360 + shift);
    } else {
      // The unused box is still a child of the pane, only without a size, so code that walks the
      // group still meets it.
      EXPECT_TRUE(p->mcs_rates[14]->geometry().isEmpty());
      EXPECT_EQ(p->mcs_rates[14]->parentWidget(), p->pane);
    }
    EXPECT_EQ(row_y(p->beacons), 1390 + shift + tail);
    EXPECT_EQ(row_y(p->radius_secrets[3]), 1870 + shift + tail);
    // The last row starts at 1870, is 25 high and has a margin of 10 below it. The model with two
    // channels and one stream ends at 1905 - 30 - 120 = 1755.
    EXPECT_EQ(p->pane->height(), 1905 + shift + tail);
    // A Yes/No box is the label column plus the bare box wide, whatever its text.
    EXPECT_EQ(p->passive_scan->width(), p->beacons->width());
    EXPECT_EQ(p->passive_scan->geometry().x(), 10);
    EXPECT_EQ(p->passive_scan->width(), label_w + p->passive_scan->CheckImageSize().width() + 5);
    // The width of box 2 sets the column step for the rates. Four boxes fill a row, so box 4
    // begins the next one.
    const int lw = Upp::button_width(*p->basic_rates[2], -1, 0);
    EXPECT_EQ(p->basic_rates[3]->geometry().x(), vx + 3 * (lw + 5));
    EXPECT_EQ(row_y(p->basic_rates[4]), row_y(p->basic_rates[0]) + 30);
    // A resizable scroll area would fit the pane to its viewport; here the pane has to keep the
    // height worked out from its rows.
    EXPECT_FALSE(p->scroller->widgetResizable());
    EXPECT_EQ(p->scroller->widget(), p->pane);
  }
}

TEST(RfPage, DefaultsOfEachModeSaveBackUnchanged) {
  for (const char* mode : {"AP_VDLINK", "AP_BRIDGE", "STA_BRIDGE"}) {
    for (const char* model : {MIMO_40, SINGLE_NO_40}) {
      SCOPED_TRACE(std::string(mode) + " " + model);
      auto r = radio_of(mode, model);
      auto p = page_for(r.get());
      p->load();
      // The bridge box starts ticked in the two AP modes and clear in the station mode; rfind(...,
      // 0) == 0 tests for the prefix.
      EXPECT_EQ(p->allow_bridges->Get(), std::string(mode).rfind("AP_", 0) == 0 ? 1 : 0);
      EXPECT_EQ(p->scan_ssid->Get(), 1);
      EXPECT_EQ(p->roam_threshold->text(), "-80");
      EXPECT_EQ(p->hysteresis->currentText(), "4");
      EXPECT_EQ(p->radius_ports[0]->text(), "1812");
      EXPECT_EQ(p->radius_ports[2]->text(), "1813");
      // Taken after load(), so any difference found later was made by the saves.
      const auto before = records(r.get());
      std::string errors;
      ASSERT_TRUE(p->save(errors)) << errors;
      // The second save starts from what the first one wrote, so values that drift from one save
      // to the next would show as well.
      ASSERT_TRUE(p->save(errors)) << errors;
      const auto after = records(r.get());
      // "All Channels" writes the list from the empty text: one empty row, read back as no list.
      EXPECT_EQ(list_of(r.get(), "wlan0_ChannelList", "chan", ","), "");
      // Channel rows are left out because the empty row just written is an expected change.
      // ADD_FAILURE does not stop the loop, so every other changed key is reported, with "-" for a
      // key found on one side only.
      for (const std::string& k : changed_keys(before, after))
        if (k.rfind("wlan0_ChannelList_", 0) != 0) {
          // Secrets never go into a failure message.
          const bool secret = k.find("SECRET") != std::string::npos;
          ADD_FAILURE() << k << ": " << (secret ? "(secret)" : before.count(k) ? before.at(k) : "-") << " -> "
                        << (secret ? "(secret)" : after.count(k) ? after.at(k) : "-");
        }
    }
  }
}

TEST(RfPage, ListLoadsAndSaves) {
  // The shown column is in the form ticks() returns. Values without a box are dropped on load:
  // channels "1,200" tick 1 and save as "1". A list in which nothing matches shows no tick at all,
  // while an empty list shows D, and both save as empty. Saving follows box order, not stored
  // order, so "10 110 540 55" comes back as "10 55 110 540".
  struct row {
    const char* model;
    const char* table;
    const char* stored;
    const char* shown;
    const char* saved;
  } rows[] = {
      {MIMO_40, "wlan0_OPRATES", "60 120 240", "6 12 24", "60 120 240"},
      {MIMO_40, "wlan0_OPRATES", "25", "", ""},
      {MIMO_40, "wlan0_OPRATES", "", "D", ""},
      {MIMO_40, "wlan0_AP_BASICRATES", "10 110 540 55", "1 5.5 11 54", "10 55 110 540"},
      {MIMO_40, "wlan0_AP_MCSINDEX", "0 7 15", "0 7 15", "0 7 15"},
      {SINGLE_NO_40, "wlan0_AP_MCSINDEX", "0 7 15", "0 7", "0 7"},
      {MIMO_40, "wlan0_ChannelList", "1,200", "1", "1"},
      {MIMO_40, "wlan0_ChannelList", "11,3", "3 11", "3,11"},
      {MIMO_40, "wlan0_ChannelList", "200", "", ""},
      {MIMO_40, "wlan0_ChannelList", "", "D", ""},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.model) + " " + c.table + " '" + c.stored + "'");
    auto r = radio_of("AP_BRIDGE", c.model);
    const bool chan = std::string(c.table) == "wlan0_ChannelList";
    store_list(r.get(), c.table, chan ? "chan" : "rate", c.stored, chan ? "," : " ");
    auto p = page_for(r.get());
    p->load();
    // All branches are members of the page, so the reference binds to the real group without a
    // copy. The address comparison in the lambda below depends on that.
    const option_group& g = chan ? p->channel_group
                            : std::string(c.table) == "wlan0_OPRATES"       ? p->op_group
                            : std::string(c.table) == "wlan0_AP_BASICRATES" ? p->basic_group
                                                                            : p->mcs_group;
    auto name = [&](size_t i) {
      if (chan) return std::to_string(p->channel_numbers[i]);
      return &g == &p->mcs_group ? mcs_index(i) : legacy(i);
    };
    EXPECT_EQ(ticks(g, name), c.shown);
    std::string errors;
    ASSERT_TRUE(p->save(errors)) << errors;
    EXPECT_EQ(list_of(r.get(), c.table, chan ? "chan" : "rate", chan ? "," : " "), c.saved);
  }
}

TEST(RfPage, SavedRatesFromTicksAndTheProfileFlags) {
  auto r = radio_of("STA_BRIDGE", SINGLE_NO_40);
  auto p = page_for(r.get());
  p->load();
  // Clears what load() ticked, so that only the boxes set below reach the store.
  p->op_group.clear_group();
  for (size_t i : {0u, 3u, 11u}) p->op_rates[i]->Set(1);  // "1", "11", "54"
  p->mcs_group.clear_group();
  p->mcs_rates[3]->Set(1);
  // The save has to skip this box even though it is ticked: the list comes out as "3", not "3 12".
  p->mcs_rates[12]->Set(1);  // hidden and unsupported on this model
  p->basic_group.clear_group();
  p->basic_rates[4]->Set(1);  // "6"
  // Box 3 comes before box 4, so the saved list is "110 60" although 60 is the smaller rate.
  p->basic_rates[3]->Set(1);  // "11"
  p->allow_ht40->Set(1);
  p->throttle_mode->setCurrentIndex(3);
  std::string errors;
  ASSERT_TRUE(p->save(errors)) << errors;
  EXPECT_EQ(list_of(r.get(), "wlan0_OPRATES", "rate", " "), "10 110 540");
  EXPECT_EQ(list_of(r.get(), "wlan0_AP_MCSINDEX", "rate", " "), "3");
  EXPECT_EQ(list_of(r.get(), "wlan0_AP_BASICRATES", "rate", " "), "110 60");
  // The box is ticked, yet a model without 40 MHz channels stores false.
  EXPECT_EQ(get(r.get(), "wlan0_allow_ht40"), "false");
  // The throttle mode is stored as the index of its entry, not as its text.
  EXPECT_EQ(get(r.get(), "wlan0_wds_stations_throttlemode"), "3");
  // Not read on a model without 40 MHz: the box keeps its state.
  p->allow_ht40->Set(1);
  p->load();
  EXPECT_EQ(p->allow_ht40->Get(), 1);
  // A second load clears what the store does not hold.
  p->op_rates[5]->Set(1);
  p->load();
  EXPECT_EQ(ticks(p->op_group, legacy), "1 11 54");
}

TEST(RfPage, BooleansSelectionsAndTextsInAnyCase) {
  // Only the word true ticks a box, in any case: TRUE and True do, while yes and 1 leave it clear.
  auto t = radio_of_texts({{"wlan0_SCAN_SSID", "TRUE"},
                           {"wlan0_PASSIVE_SCAN", "yes"},
                           {"wlan0_beacons_enabled", "1"},
                           {"wlan0_roam_hysteresis", "3"},
                           {"wlan0_wds_stations_throttlemode", "2"},
                           {"wlan0_allow_ht40", "True"}});
  t->details->set_model(MIMO_40);
  auto p = page_for(t.get());
  p->load();
  EXPECT_EQ(p->scan_ssid->Get(), 1);
  EXPECT_EQ(p->passive_scan->Get(), 0);
  EXPECT_EQ(p->beacons->Get(), 0);
  EXPECT_EQ(p->allow_ht40->Get(), 1);
  EXPECT_EQ(p->hysteresis->currentText(), "3");
  EXPECT_EQ(p->throttle_mode->currentText(), "Output");
  // The roam interval is not among the stored texts, and a missing key shows as MAGIC_NULL in its
  // field.
  EXPECT_EQ(p->roam_interval->text().toStdString(), MAGIC_NULL);
  // Modes naming no entry leave the selections.
  put(t.get(), "wlan0_roam_hysteresis", "9");
  put(t.get(), "wlan0_wds_stations_throttlemode", "x");
  p->load();
  EXPECT_EQ(p->hysteresis->currentText(), "3");
  EXPECT_EQ(p->throttle_mode->currentText(), "Output");
}

TEST(RfPage, RefusalsStopTheSaveInKeyOrder) {
  // Each row pairs a bad value with a key saved before it and one saved after it. The field is
  // given as a function because every row builds a new page.
  struct row {
    std::function<QLineEdit*(e_config_advanced_wlan0_rf&)> field;
    const char* value;
    const char* reason;
    const char* before_key;  // written
    const char* after_key;   // untouched
  } rows[] = {
      {[](e_config_advanced_wlan0_rf& p) { return p.short_retries; }, "200",
       "wlan0_max_retries_short --> 200: failed validation", "wlan0_roam_hysteresis", "wlan0_max_retries_long"},
      {[](e_config_advanced_wlan0_rf& p) { return p.in_target; }, "10",
       "wlan0_wds_stations_in_throttletarget --> 10: failed validation", "wlan0_wds_stations_throttlemode",
       "wlan0_wds_stations_in_throttleceiling"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.value);
    auto r = radio_of("AP_BRIDGE", MIMO_40);
    auto p = page_for(r.get());
    p->load();
    p->hysteresis->setCurrentIndex(1);
    p->throttle_mode->setCurrentIndex(1);
    // These edits differ from the stored defaults, so a save that ran on past the refused key
    // would be seen in after_key.
    p->long_retries->setText("9");
    p->in_burst->setText("99999");
    c.field(*p)->setText(c.value);
    // save() appends its message to the string it is given; the prefix has to survive.
    std::string errors = "e:";
    EXPECT_FALSE(p->save(errors));
    EXPECT_EQ(errors, std::string("e:") + c.reason);
    // 4 and 0 are the loaded defaults of the hysteresis and the throttle mode, so any other value
    // shows that the earlier key was written and stays written after the refusal.
    EXPECT_NE(get(r.get(), c.before_key), std::string(c.before_key) == "wlan0_roam_hysteresis" ? "4" : "0");
    // 4 and 72000 are the untouched values of the two after_key entries.
    EXPECT_TRUE(get(r.get(), c.after_key) == "4" || get(r.get(), c.after_key) == "72000") << get(r.get(), c.after_key);
  }
  auto none = radio_without_active(MIMO_40);
  cfgdb_last_error();
  auto bare = page_for(none.get());
  bare->load();
  EXPECT_EQ(bare->roam_threshold->text().toStdString(), MAGIC_NULL);
  // With nothing to read, the lists count as empty and tick their master boxes, texts show
  // MAGIC_NULL and plain booleans stay clear.
  EXPECT_EQ(bare->all_channels->Get(), 1);
  EXPECT_EQ(bare->op_default->Get(), 1);
  EXPECT_EQ(bare->scan_ssid->Get(), 0);
  std::string errors;
  EXPECT_FALSE(bare->save(errors));
  EXPECT_EQ(errors, MAGIC_NULL);
}

TEST(RfPage, GroupsOnTheRealBoxes) {
  auto r = radio_of("AP_BRIDGE", SINGLE_NO_40);
  auto p = page_for(r.get());
  // The clicks below need a page that is shown and sized, so that the scroll area can bring each
  // box into its viewport.
  p->resize(700, 600);
  p->show();
  p->load();
  p->mcs_rates[2]->Set(1);
  p->mcs_rates[10]->Set(1);  // a hidden dual-stream box
  // Set() bypasses the group's click handling, so the master has to be brought in line with the
  // items by hand before it is clicked.
  p->mcs_group.sync_master();
  p->scroller->ensureWidgetVisible(p->mcs_default);
  // Ticking the default clears every item, including hidden box 10, which nobody could untick by
  // hand.
  click(p->mcs_default);
  EXPECT_EQ(ticks(p->mcs_group, mcs_index), "D");
  p->scroller->ensureWidgetVisible(p->channel_boxes[0].get());
  // Ticking one channel clears All Channels, so the result is that channel number without a D. The
  // click on the master afterwards reverses it.
  click(p->channel_boxes[0].get());
  EXPECT_EQ(ticks(p->channel_group, [&](size_t i) { return std::to_string(p->channel_numbers[i]); }),
            std::to_string(p->channel_numbers[0]));
  click(p->all_channels);
  EXPECT_EQ(p->channel_boxes[0]->Get(), 0);
  EXPECT_EQ(p->all_channels->Get(), 1);

  auto u = radio_of("AP_BRIDGE", MIMO_40);
  u->details->set_model("K99Zz");
  auto q = page_for(u.get());
  q->resize(700, 600);
  q->show();
  q->load();
  q->scroller->ensureWidgetVisible(q->all_channels);
  EXPECT_EQ(q->all_channels->Get(), 1);
  click(q->all_channels);  // alone in its group: stays ticked
  EXPECT_EQ(q->all_channels->Get(), 1);
}

TEST(RfPage, ModelChangedUnderTheOpenPage) {
  auto r = radio_of("AP_BRIDGE", MIMO_40);
  store_list(r.get(), "wlan0_ChannelList", "chan", "2,11", ",");
  auto p = page_for(r.get());
  ASSERT_EQ(p->channel_boxes.size(), 11u);
  // The page keeps the boxes and channel numbers it was built with. After the switch to a
  // two-channel model, all 11 boxes still load and save.
  r->details->set_model(SINGLE_NO_40);  // a rediscovery after a firmware change
  p->load();
  EXPECT_EQ(ticks(p->channel_group, [&](size_t i) { return std::to_string(p->channel_numbers[i]); }), "2 11");
  // Box 4 stands for channel 5, so the saved list becomes "2,5,11".
  p->channel_boxes[4]->Set(1);
  std::string errors;
  ASSERT_TRUE(p->save(errors)) << errors;
  EXPECT_EQ(list_of(r.get(), "wlan0_ChannelList", "chan", ","), "2,5,11");
  r->details->set_model("K99Zz");
  // An unknown model has no channel table at all, yet loading still finds channel 2 in box 1, and
  // the save succeeds.
  p->load();
  EXPECT_EQ(p->channel_boxes[1]->Get(), 1);
  ASSERT_TRUE(p->save(errors)) << errors;
}

TEST(RfPage, ManyChannelBoxesReleasedOnceAndScreenshots) {
  // Each box is held by a smart pointer and is also a child of the pane. Qt deletes the children a
  // parent still has, so the boxes have to go before the pane or they would be deleted twice; each
  // round runs that teardown.
  for (int round = 0; round < 3; ++round) {
    auto r = radio_of("AP_BRIDGE", MIMO_40);
    auto p = page_for(r.get());
    EXPECT_EQ(p->channel_boxes.size(), 11u);
  }
  auto r = radio_of("AP_BRIDGE", MIMO_40);
  auto p = page_for(r.get());
  p->load();
  QDir().mkpath("/tmp/nm_pages");
  p->resize(620, 700);
  p->setAutoFillBackground(true);
  p->show();
  // Lets the pending show and resize events run, so the scroll area has its final geometry before
  // it is checked and grabbed.
  QApplication::processEvents();
  EXPECT_EQ(p->scroller->geometry(), QRect(0, 0, 620, 700));
  // The result of save() is not checked, so an image that cannot be written does not fail the
  // test.
  p->grab().save("/tmp/nm_pages/rf_top.png");
  p->scroller->verticalScrollBar()->setValue(p->scroller->verticalScrollBar()->maximum());
  p->grab().save("/tmp/nm_pages/rf_bottom.png");
  // The pane is 1905 + 240 = 2145 high here, so 1000 lies within the scroll range of the 700 high
  // page.
  p->scroller->verticalScrollBar()->setValue(1000);
  p->grab().save("/tmp/nm_pages/rf_middle.png");
}
