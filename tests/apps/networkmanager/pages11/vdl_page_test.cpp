// The direct-link page on a MIMO radio with 40 MHz channels, a single-stream radio without them
// and an unknown model: construction, group clicks, load and save of every key, refusals, layout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_advanced_vdl.h"
#include "pages11_fixture.h"

using namespace pages_test;

namespace {

// In the tests below this model stands for a radio with the dual-stream panel and the 40 MHz
// option, and the next one for a radio with neither. The screenshots are named after them too.
constexpr const char* MIMO_40 = "K63An-mm";
constexpr const char* SINGLE_NO_40 = "K63Ap";

std::unique_ptr<e_config_advanced_vdl> page_for(radio_t* r) {
  return std::make_unique<e_config_advanced_vdl>(nullptr, r, "advanced_vdl", "wlan0");
}

// The result of the read is not checked, so a read that fails without touching the string also
// comes back as "". An empty answer therefore means "no rows to be had", not "an empty table
// exists".
std::string list_of(radio_t* r, const char* table) {
  std::string out;
  r->config.getlist(CFG_DB_ACTIVE, table, "rate", " ", out);
  return out;
}

// The table is deleted first so that rows already in the store cannot mix with the ones under
// test. An empty text leaves it deleted. A failing ASSERT here returns from this helper only; the
// calling test runs on, with its failure recorded.
void store_list(radio_t* r, const char* table, const std::string& text) {
  ASSERT_TRUE(r->config.deltable(CFG_DB_ACTIVE, table));
  if (!text.empty()) {
    ASSERT_TRUE(r->config.setlist(CFG_DB_ACTIVE, table, "rate", text, " "));
  }
}

// Labels of the ticked boxes of the standard group ("D" for "Dynamic").
std::string std_ticks(const e_config_advanced_vdl& p) {
  // "D" is put in front of any labels, so a page with "Dynamic" and a rate ticked together would
  // read "D 5.5". Comparing with a bare "D" thus also proves that no single rate is ticked.
  std::string out = p.std_dynamic->Get() ? "D" : "";
  for (size_t i = 0; i < p.rates.size(); ++i)
    if (p.rates[i]->Get()) out += std::string(out.empty() ? "" : " ") + p.rate_labels[i];
  return out;
}
// MCS numbers of the ticked boxes of the high-throughput group ("D" for "Dynamic").
std::string ht_ticks(const e_config_advanced_vdl& p) {
  std::string out = p.ht_dynamic->Get() ? "D" : "";
  for (int m = 0; m < 16; ++m) {
    // The sixteen numbers are spread over two arrays of eight: 0 to 7 index ht_rates directly and
    // 8 to 15 index dual_rates after taking off 8, so MCS 9 is dual_rates[1]. The dual boxes are
    // read even where their panel is hidden, so a tick left behind there shows up in the text.
    const auto& b = m < 8 ? p.ht_rates[static_cast<size_t>(m)] : p.dual_rates[static_cast<size_t>(m - 8)];
    if (b->Get()) out += (out.empty() ? "" : " ") + std::to_string(m);
  }
  return out;
}
// The boxes are meant to exclude each other, but nothing here assumes it: two ticked boxes give
// two names, and the comparison fails.
std::string bridge_ticks(const e_config_advanced_vdl& p) {
  std::string out;
  for (size_t i = 0; i < p.bridges.size(); ++i)
    if (p.bridges[i]->Get()) out += std::string(out.empty() ? "" : " ") + p.bridge_names[i];
  return out;
}

// The click goes to the middle of the check image, not of the widget, so it lands on the box
// however wide the label makes the control. It arrives as a mouse event, which lets the page's own
// click handling run.
void click(Upp::eOption* box) { QTest::mouseClick(box, Qt::LeftButton, {}, box->CheckImageRect().center()); }

}  // namespace

TEST(VdlPage, FreshPageAndFlags) {
  struct row {
    const char* model;
    bool mimo, w40;
  } rows[] = {{MIMO_40, true, true}, {SINGLE_NO_40, false, false}, {"K99Zz", false, false}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.model);
    // The store is made with a known model in each row, and only the reported model is changed
    // afterwards. This has to happen before the page is built, because the checks on the flags
    // follow construction directly, with no load between.
    auto r = radio_of("AP_VDLINK", MIMO_40);
    r->details->set_model(c.model);  // an unknown model has no schema of its own
    auto p = page_for(r.get());
    EXPECT_EQ(p->name, "advanced_vdl");
    EXPECT_EQ(p->device, "wlan0");
    EXPECT_EQ(p->mimo, c.mimo);
    EXPECT_EQ(p->chan_width_40, c.w40);
    // No load has run yet, so these are the values of construction alone: both rate groups on
    // "Dynamic", no bridge ticked and the link enabled. The group click test starts from this same
    // state.
    EXPECT_EQ(std_ticks(*p), "D");
    EXPECT_EQ(ht_ticks(*p), "D");
    EXPECT_EQ(bridge_ticks(*p), "");
    EXPECT_EQ(p->use_40->Get(), 0);
    EXPECT_EQ(p->batch_ack->Get(), 0);
    EXPECT_EQ(p->enable->Get(), 1);
    EXPECT_EQ(p->threshold_mode->currentText(), "Off");
    EXPECT_EQ(p->throttle_mode->currentText(), "Off");
    EXPECT_EQ(p->timeout->text(), "");
    // isVisibleTo asks whether the panel would show if the page did. The page is never shown here,
    // so a plain isVisible would be false for each model.
    EXPECT_EQ(p->dual_panel->isVisibleTo(p.get()), c.mimo);
    EXPECT_EQ(p->use_40->isVisibleTo(p.get()), c.w40);
    EXPECT_TRUE(p->bridges[0]->switch_image);
    EXPECT_TRUE(p->batch_ack->label_first);
    EXPECT_EQ(p->batch_ack->gap, 5);
  }
}

TEST(VdlPage, DefaultsOfEveryTestedModeLoadAndSaveBack) {
  for (const char* mode : {"AP_VDLINK", "AP_BRIDGE", "STA_BRIDGE"}) {
    SCOPED_TRACE(mode);
    auto r = radio_of(mode, MIMO_40);
    auto p = page_for(r.get());
    p->load();
    // Only the first of the three modes has the link enabled by default; the other defaults
    // checked here are the same in all three.
    EXPECT_EQ(p->enable->Get(), std::string(mode) == "AP_VDLINK" ? 1 : 0);
    EXPECT_EQ(bridge_ticks(*p), "br0");
    EXPECT_EQ(p->timeout->text(), "10000");
    EXPECT_EQ(p->in_target->text(), "70000");
    EXPECT_EQ(p->out_burst->text(), "72000");
    EXPECT_EQ(p->up_signal->text(), "-80");
    EXPECT_EQ(p->down_signal->text(), "-85");
    EXPECT_EQ(p->max_loss->text(), "50");
    EXPECT_EQ(std_ticks(*p), "D");
    EXPECT_EQ(ht_ticks(*p), "D");
    std::string errors;
    ASSERT_TRUE(p->save(errors)) << errors;
    // The second save runs over what the first one wrote, so a value that the page stores in a
    // form it cannot store again would fail here.
    ASSERT_TRUE(p->save(errors)) << errors;
    // "Dynamic" has no row of its own in the store: it is saved as an empty list and, as the test
    // of the lists shows, an empty list loads as "Dynamic".
    EXPECT_EQ(list_of(r.get(), "wlan0_vdl_rates"), "");
    EXPECT_EQ(get(r.get(), "wlan0_vdl_bridgedev"), "br0");
    EXPECT_EQ(get(r.get(), "wlan0_vdl_throttlemode"), "0");
  }
}

TEST(VdlPage, RateListsLoadAndSave) {
  // The stored form is not one fixed multiple of the label: 5.5 is kept as 550 but 11 as 110 and
  // 54 as 540. A stored 55 therefore matches no box and is gone after the save. Rows are written
  // back in the order of the boxes, so "110 60" returns as "60 110". On the single-stream radio
  // MCS 9 has no usable box, so "3 7 9" shrinks to "3 7".
  struct row {
    const char* model;
    const char* rates;    // stored rows
    const char* htrates;
    const char* std_shown;
    const char* ht_shown;
    const char* rates_saved;
    const char* ht_saved;
  } rows[] = {
      {MIMO_40, "550 110 540", "", "5.5 11 54", "D", "550 110 540", ""},
      {MIMO_40, "55 120", "3 7 9", "12", "3 7 9", "120", "3 7 9"},
      {SINGLE_NO_40, "55 120", "3 7 9", "12", "3 7", "120", "3 7"},
      {SINGLE_NO_40, "55", "16 1080", "D", "D", "", ""},  // nothing matched: "Dynamic"
      {MIMO_40, "110 60", "15 0", "11 6", "0 15", "60 110", "0 15"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.model) + " " + c.rates + " / " + c.htrates);
    auto r = radio_of("AP_VDLINK", c.model);
    // Both lists are replaced before the page loads, so neither depends on the defaults of the
    // model.
    store_list(r.get(), "wlan0_vdl_rates", c.rates);
    store_list(r.get(), "wlan0_vdl_htrates", c.htrates);
    auto p = page_for(r.get());
    p->load();
    EXPECT_EQ(std_ticks(*p), c.std_shown);
    EXPECT_EQ(ht_ticks(*p), c.ht_shown);
    std::string errors;
    ASSERT_TRUE(p->save(errors)) << errors;
    EXPECT_EQ(list_of(r.get(), "wlan0_vdl_rates"), c.rates_saved);
    EXPECT_EQ(list_of(r.get(), "wlan0_vdl_htrates"), c.ht_saved);
  }
}

TEST(VdlPage, ValuesOfTheOtherKeys) {
  // The texts are odd on purpose. "TRUE" and "True" load as ticked while "yes" does not, so only
  // the word true counts, in any case. " 2x" loads as entry 2, "Output": the leading blank and the
  // trailing letter do no harm.
  auto t = radio_of_texts({{"wlan0_vdl_batchacks", "TRUE"},
                           {"wlan0_vdl_enabled", "yes"},
                           {"wlan0_vdl_force40mhz", "True"},
                           {"wlan0_vdl_bridgedev", "br2"},
                           {"wlan0_vdl_throttlemode", " 2x"},
                           {"wlan0_vdl_linkthresholdmode", "7"},
                           {"wlan0_vdl_timeout", "12"}},
                          {"wlan0_vdl_inthrottletarget", "wlan0_vdl_inthrottleceiling", "wlan0_vdl_outthrottletarget",
                           "wlan0_vdl_outthrottleceiling", "wlan0_vdl_linkupsignalthreshold",
                           "wlan0_vdl_linkuppacketcount", "wlan0_vdl_linkdownsignalthreshold",
                           "wlan0_vdl_linkdownpacketcount", "wlan0_vdl_linkmaxpacketlost"});
  // The model must be set before the page is built, or the 40 MHz box would not take the stored
  // "True"; the second half of this test shows a radio where it stays unticked.
  t->details->set_model(MIMO_40);
  auto p = page_for(t.get());
  // The selection is moved off "Off" first. Otherwise a load that keeps the selection could not be
  // told from one that resets it.
  p->threshold_mode->setCurrentIndex(1);
  p->load();
  EXPECT_EQ(p->batch_ack->Get(), 1);
  EXPECT_EQ(p->enable->Get(), 0);
  EXPECT_EQ(p->use_40->Get(), 1);
  EXPECT_EQ(bridge_ticks(*p), "br2");
  EXPECT_EQ(p->throttle_mode->currentText(), "Output");
  EXPECT_EQ(p->threshold_mode->currentText(), "On");  // 7 names no entry: the selection stays
  EXPECT_EQ(p->timeout->text(), "12");
  EXPECT_EQ(p->in_target->text().toStdString(), "");
  std::string errors;
  EXPECT_TRUE(p->save(errors)) << errors;  // empty rate lists need no table in this store
  // The save writes its own spelling, so "TRUE" in the store becomes "true".
  EXPECT_EQ(get(t.get(), "wlan0_vdl_batchacks"), "true");

  // A bridge naming none of the four, and 40 MHz stored on a radio without it.
  auto r = radio_of("AP_VDLINK", SINGLE_NO_40);
  put(r.get(), "wlan0_vdl_bridgedev", "br7");
  put(r.get(), "wlan0_vdl_force40mhz", "true");
  put(r.get(), "wlan0_vdl_throttlemode", "3");
  auto q = page_for(r.get());
  q->load();
  EXPECT_EQ(bridge_ticks(*q), "");
  EXPECT_EQ(q->use_40->Get(), 0);
  EXPECT_EQ(q->throttle_mode->currentText(), "In/Out");
  // Saving is not neutral for values the page could not show: the unknown bridge is replaced by an
  // empty text, and the stored 40 MHz wish by "false".
  ASSERT_TRUE(q->save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "wlan0_vdl_bridgedev"), "");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_force40mhz"), "false");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_throttlemode"), "3");
  // A second load: the stored empty bridge ticks "None".
  q->bridges[2]->Set(1);
  q->load();
  EXPECT_EQ(bridge_ticks(*q), "None");
}

TEST(VdlPage, RefusalsStopTheSaveInKeyOrder) {
  auto r = radio_of("AP_VDLINK", MIMO_40);
  auto p = page_for(r.get());
  p->load();
  p->batch_ack->Set(1);
  click(p->rates[3].get());
  p->timeout->setText("77");
  // The keys are saved one by one and the first refusal ends the save without undoing anything.
  // The batch acks, the rate list and the timeout come before this key and are stored; the burst
  // set on the next line comes after it and keeps its old 72000.
  p->in_target->setText("10");  // the page takes it, the store does not
  p->in_burst->setText("99999");
  // The text starts as "x" to show that save appends its message to what the caller's string
  // already holds and does not replace it.
  std::string errors = "x";
  EXPECT_FALSE(p->save(errors));
  EXPECT_EQ(errors, "xwlan0_vdl_inthrottletarget --> 10: failed validation");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_batchacks"), "true");
  EXPECT_EQ(list_of(r.get(), "wlan0_vdl_rates"), "110");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_timeout"), "77");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_inthrottletarget"), "70000");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_inthrottleceiling"), "72000");

  auto none = radio_without_active(MIMO_40);
  cfgdb_last_error();
  auto bare = page_for(none.get());
  // The box is ticked first so that the 0 expected after the load means something: a read that
  // fails must untick it, and a fresh page would hold 0 anyway. The enable box shows the same
  // without help, since it is built ticked.
  bare->batch_ack->Set(1);
  bare->bridges[1]->Set(1);
  bare->load();
  EXPECT_EQ(bare->batch_ack->Get(), 0);
  EXPECT_EQ(bare->enable->Get(), 0);
  EXPECT_EQ(bridge_ticks(*bare), "br0");
  EXPECT_EQ(std_ticks(*bare), "D");
  EXPECT_EQ(ht_ticks(*bare), "D");
  EXPECT_EQ(bare->timeout->text().toStdString(), MAGIC_NULL);
  std::string e2;
  EXPECT_FALSE(bare->save(e2));
  // With no active configuration the message is this text alone, without the "key --> value" form
  // that a refused value gets.
  EXPECT_EQ(e2, MAGIC_NULL);
}

TEST(VdlPage, GroupClicksAndTypingLimits) {
  struct row {
    // Clicking a ticked "Dynamic" leaves it ticked. Ticking a rate clears it, and unticking the
    // last rate brings it back, so a rate group is never left empty: 2, 11, 2 leaves 11, and one
    // more click on 11 gives "D". The bridges behave like radio buttons, where a second click on
    // the ticked one changes nothing.
    std::vector<std::string> clicks;  // "s:<label>", "h:<mcs>", "sD", "hD", "b:<name>"
    const char* std_after;
    const char* ht_after;
    const char* bridge_after;
  } rows[] = {
      {{"sD"}, "D", "D", ""},
      {{"s:5.5"}, "5.5", "D", ""},
      {{"s:2", "s:11", "s:2"}, "11", "D", ""},
      {{"s:2", "s:11", "s:2", "s:11"}, "D", "D", ""},
      {{"h:3", "h:12", "hD"}, "D", "D", ""},
      {{"b:None", "b:br1", "b:br1"}, "D", "D", "br1"},
      {{"b:br2", "b:br2"}, "D", "D", "br2"},
  };
  auto r = radio_of("AP_VDLINK", SINGLE_NO_40);
  for (const row& c : rows) {
    // Each row gets a new page that is neither loaded nor saved, so the clicks of one row cannot
    // reach the next although the radio is shared.
    auto p = page_for(r.get());
    p->show();
    std::string trace;
    for (const std::string& k : c.clicks) trace += k + " ";
    SCOPED_TRACE(trace);
    for (const std::string& k : c.clicks) {
      // The two "Dynamic" codes are compared whole before the prefixes are tried. rfind with
      // position 0 only looks at the start of the text, which makes it a prefix test.
      if (k == "sD") click(p->std_dynamic.get());
      else if (k == "hD") click(p->ht_dynamic.get());
      else if (k.rfind("s:", 0) == 0) {
        for (size_t i = 0; i < p->rates.size(); ++i)
          if (k.substr(2) == p->rate_labels[i]) click(p->rates[i].get());
      } else if (k.rfind("h:", 0) == 0) {
        const int m = std::stoi(k.substr(2));
        if (m < 8) click(p->ht_rates[static_cast<size_t>(m)].get());
        else p->dual_rates[static_cast<size_t>(m - 8)]->Set(1);  // hidden on this radio: ticked from code
      } else {
        for (size_t i = 0; i < p->bridges.size(); ++i)
          if (k.substr(2) == p->bridge_names[i]) click(p->bridges[i].get());
      }
    }
    EXPECT_EQ(std_ticks(*p), c.std_after);
    EXPECT_EQ(ht_ticks(*p), c.ht_after);
    EXPECT_EQ(bridge_ticks(*p), c.bridge_after);
  }
  auto p = page_for(r.get());
  p->show();
  click(p->batch_ack.get());
  EXPECT_EQ(std_ticks(*p), "D");
  // The box is ticked on a fresh page, so this click turns the link off; the fields must stay open
  // for editing all the same.
  click(p->enable.get());
  EXPECT_TRUE(p->timeout->isEnabled());
  p->up_signal->setText("");
  p->up_signal->setFocus();
  // Four characters are taken and the minus sign is one of them, so the last digit is dropped.
  QTest::keyClicks(p->up_signal.get(), "-1234");
  EXPECT_EQ(p->up_signal->text(), "-123");
  p->timeout->setText("");
  QTest::keyClicks(p->timeout.get(), "123456789012");
  EXPECT_EQ(p->timeout->text(), "1234567890");
  // The limit of ten holds for typing only. A plain Qt maxLength would also cut a text set from
  // code, and a longer stored value would then be shortened by a mere load and save.
  p->timeout->setText("123456789012345");  // a loaded text shows whole
  EXPECT_EQ(p->timeout->text(), "123456789012345");
}

TEST(VdlPage, LayoutAndScreenshots) {
  for (const char* model : {MIMO_40, SINGLE_NO_40}) {
    SCOPED_TRACE(model);
    auto r = radio_of("AP_VDLINK", model);
    auto p = page_for(r.get());
    // The natural size of each panel is measured with all minimums and margins at 0, and the
    // expected positions are built from these sizes, so the test holds with any font.
    const QSize std_e = Upp::children_extent(p->std_panel.get(), 0, 0, 0, 0);
    const QSize misc_e = Upp::children_extent(p->misc_panel.get(), 0, 0, 0, 0);
    const QSize link_e = Upp::children_extent(p->link_panel.get(), 0, 0, 0, 0);
    const QSize ht_e = Upp::children_extent(p->ht_panel.get(), 0, 0, 0, 0);
    const QSize dual_e = Upp::children_extent(p->dual_panel.get(), 0, 0, 0, 0);
    const QSize thr_e = Upp::children_extent(p->throttle_panel.get(), 0, 0, 0, 0);
    // The panels stand in two columns, each as wide as its widest panel. The right column starts
    // where the left one ends, at WL.
    const int WL = std::max({std_e.width(), misc_e.width(), link_e.width()});
    const int WR = std::max({ht_e.width(), dual_e.width(), thr_e.width()});
    EXPECT_EQ(p->enable->geometry(), QRect(0, 0, p->enable->GetMinSize().width(), 25));
    // Both columns begin at 30, which is the 25 of the enable box and a gap of 5. Below that the
    // panels are stacked without gaps.
    EXPECT_EQ(p->std_panel->geometry(), QRect(0, 30, WL, std_e.height()));
    EXPECT_EQ(p->misc_panel->geometry(), QRect(0, 30 + std_e.height(), WL, misc_e.height()));
    EXPECT_EQ(p->link_panel->geometry().y(), 30 + std_e.height() + misc_e.height());
    EXPECT_EQ(p->ht_panel->geometry(), QRect(WL, 30, WR, ht_e.height()));
    EXPECT_EQ(p->dual_panel->geometry(), QRect(WL, 30 + ht_e.height(), WR, dual_e.height()));  // also hidden
    // The height of the dual panel counts even on the single-stream radio where it is hidden, so
    // the throttle panel stands at the same place on either radio.
    EXPECT_EQ(p->throttle_panel->geometry(), QRect(WL, 30 + ht_e.height() + dual_e.height(), WR, thr_e.height()));
    EXPECT_EQ(p->size(), Upp::children_extent(p.get(), WL, 580, 10, 0));
    EXPECT_GE(p->height(), 580);
    // Standard grid: four columns of cells as wide as "5.5", 5 apart.
    const int cw = p->rates[2]->GetMinSize().width();
    EXPECT_EQ(p->std_dynamic->geometry().y(), 30);
    EXPECT_EQ(p->rates[0]->geometry(), QRect(5, 55, cw, 25));
    // With four columns, index 5 is the second box of the second row: one cell and one gap to the
    // right of the first column, and 25 lower, at 80.
    EXPECT_EQ(p->rates[5]->geometry(), QRect(5 + cw + 5, 80, cw, 25));
    EXPECT_EQ(p->use_40->geometry().topLeft(), QPoint(10, 130));
    // Link fields: labels as wide as "Down Signal Threshold:", fields 5 to the right.
    const int L = Upp::static_text_width(*p->down_signal_label, -1, 0);
    EXPECT_EQ(p->up_signal->geometry().x(), 5 + L + 5);
    EXPECT_EQ(p->up_signal->geometry().width(), Upp::edit_ctrl_width(*p->up_signal, "5555555555", -1, 0));
    // The load comes after the geometry checks, so these see the page as built, while the picture
    // shows it with values.
    p->load();
    shot(*p, std::string("vdl_") + model, p->size());
  }
}
