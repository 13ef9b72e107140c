// The real Radio Editor, opened through the editor's dialog opener as "Edit Radio Settings" opens
// it, driven with clicks on its own tab bar, hub options and buttons: every remote-service page
// through the remote-service hub for a radio of each tested mode, "wlan0 device" for each tested
// model and the direct-link page of an AP_VDLINK radio, each loaded, edited and saved by Next,
// then committed as one undo step.
#include "flow_fixture.h"

#include <QMenu>

#include <map>

#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "nm_net_fixture.h"

using namespace flow_test;

namespace {

struct edited_radio {
  nm_test::net n;
  radio_t* r = nullptr;
  edited_radio(const std::string& mode, const std::string& model) {
    n.e.radio_add(nm_test::radio_details(15000, mode, model), nm_test::config_text(15000, mode, {}), 100, 50, false);
    r = n.e.radio_index.back().radio;
    n.e.radio_select_only(r);
  }
  // "Edit Radio Settings" from the radio's popup, with the editor driven by script inside its run.
  void edit(std::function<void(editor_driver&)> script) {
    watchdog w(60000);
    when_modal(nullptr, [script](QWidget*) {
      frm_diag_radio_editor* d = radio_editor_up();
      if (!d) {
        ADD_FAILURE() << "the Radio Editor did not come up";
        return;
      }
      editor_driver drive{*d};
      script(drive);
      if (d->isVisible()) drive.commit();
      if (d->isVisible()) {
        ADD_FAILURE() << "Commit failed: " << drive.status();
        click(d->cancel_button);
      }
    }, "Radio Editor");
    QMenu popup;
    n.e.pmenu_radio(popup, true);
    for (QAction* a : popup.actions())
      if (a->text() == "Edit Radio Settings") a->trigger();
  }
};

// Seeds the rows' keys, edits every row in one editor run, and checks the store after each Next,
// after Commit, and after the one undo step.
void edit_rows(const std::string& mode, const std::string& model, const std::vector<page_edit>& rows,
               const std::string& shot_prefix = {}) {
  SCOPED_TRACE(mode + " " + model);
  edited_radio e(mode, model);
  for (const page_edit& row : rows)
    if (!row.seed.empty()) put(e.r, row.key, row.seed);
  // As a configuration read from the radio: the seeds are what an undo returns to.
  ASSERT_TRUE(e.r->config_commit());
  const auto before = records(e.r);
  std::vector<std::string> before_rows;
  for (const page_edit& row : rows) before_rows.push_back(stored_of(e.r, row));
  const size_t steps = e.n.undo_steps();
  int reached = 0;
  e.edit([&](editor_driver& drive) {
    drive.tab(1);
    EXPECT_EQ(drive.page(), "advanced_select");
    for (const page_edit& row : rows) {
      const std::string shot = shot_prefix.empty() ? std::string() : shot_prefix + "_" + row.page;
      if (!drive.apply(row, shot)) continue;
      ++reached;
      EXPECT_TRUE(holds_edit(e.r, row)) << row.page << ": " << stored_of(e.r, row);
    }
    // The basic tab was never touched: still on its selection page.
    EXPECT_EQ(drive.basic_page(), "select");
  });
  EXPECT_EQ(reached, static_cast<int>(rows.size()));
  for (const page_edit& row : rows) EXPECT_TRUE(holds_edit(e.r, row)) << row.page << " after Commit";
  EXPECT_EQ(e.n.undo_steps(), steps + 1);
  e.n.e.menu_undo_action();
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(stored_of(e.r, rows[i]), before_rows[i]) << rows[i].page << " after Undo";
  EXPECT_TRUE(changed_keys(before, records(e.r)).empty());
}

}  // namespace

TEST(AdvancedFlow, EveryRemoteServicePageThroughTheHubForEachMode) {
  for (const char* mode : {"AP_BRIDGE", "AP_MASQ", "STA_BRIDGE", "STA_ROUTE", "AP_VDLINK"})
    edit_rows(mode, "K63An", service_rows(), std::string(mode) == "AP_BRIDGE" ? "svc" : "");
}

TEST(AdvancedFlow, SettingsAndListPagesForEachMode) {
  std::vector<page_edit> rows = settings_rows();
  for (const page_edit& row : list_rows()) rows.push_back(row);
  for (const char* mode : {"AP_BRIDGE", "AP_MASQ", "STA_BRIDGE", "STA_MASQ", "STA_WIREPONT", "ETHONLY", "AP_VDLINK"})
    edit_rows(mode, "K63An", rows);
}

TEST(AdvancedFlow, Wlan0DeviceForEachModel) {
  for (const char* model : {"K63An", "K63An-mm", "K63Ap"}) edit_rows("AP_BRIDGE", model, rf_rows(), std::string("rf_") + model);
}

TEST(AdvancedFlow, DirectLinkPageOfAnApVdlinkRadio) {
  edit_rows("AP_VDLINK", "K63An-mm", {vdl_row()}, "vdl");
  // A radio of another mode has no such option on its selection page.
  edited_radio other("AP_BRIDGE", "K63An-mm");
  other.edit([](editor_driver& drive) {
    drive.tab(1);
    EXPECT_EQ(option_labelled(drive.d.advanced_page, "wlan0 Vinntro Dirrect Link"), nullptr);
    EXPECT_NE(option_labelled(drive.d.advanced_page, "wlan0 device"), nullptr);
  });
}

TEST(AdvancedFlow, CancelAfterEditingPagesLeavesTheRadioAsItWas) {
  edited_radio e("AP_MASQ", "K63An-mm");
  ASSERT_TRUE(e.r->config_commit());
  const auto before = records(e.r);
  const size_t steps = e.n.undo_steps();
  std::vector<page_edit> rows = settings_rows();
  for (const auto& part : {list_rows(), service_rows(), rf_rows()}) rows.insert(rows.end(), part.begin(), part.end());
  for (page_edit& row : rows) row.seed.clear();  // the radio holds its defaults
  int saved = 0;
  e.edit([&](editor_driver& drive) {
    drive.tab(1);
    for (const page_edit& row : rows) saved += drive.apply(row);
    EXPECT_FALSE(changed_keys(before, records(e.r)).empty());
    click(drive.d.cancel_button);
  });
  EXPECT_EQ(saved, static_cast<int>(rows.size()));
  EXPECT_TRUE(changed_keys(before, records(e.r)).empty());
  EXPECT_EQ(e.n.undo_steps(), steps);
  EXPECT_TRUE(e.n.e.history_pending.empty());
}

TEST(AdvancedFlow, BackFromAServicePageAndTheHubsHistory) {
  edited_radio e("STA_BRIDGE", "K63An");
  e.edit([](editor_driver& drive) {
    drive.tab(1);
    EXPECT_FALSE(drive.d.back_button->isEnabled());
    click(option_labelled(drive.d.advanced_page, REMOTE));
    drive.next();
    EXPECT_EQ(drive.page(), "advanced_remote");
    click(option_labelled(drive.d.advanced_page, "SSH Service"));
    drive.next();
    EXPECT_EQ(drive.page(), "advanced_rem_ssh");
    drive.back();
    EXPECT_EQ(drive.page(), "advanced_remote");
    drive.back();
    EXPECT_EQ(drive.page(), "advanced_select");
    EXPECT_FALSE(drive.d.back_button->isEnabled());
    EXPECT_TRUE(drive.d.next_button->isEnabled());
  });
}

// Next on every page of both hubs, nothing edited: each page writes back what it loaded, but for
// the lists the pages rebuild in their own form on the first visit: an empty channel list or
// direct-link rate list is written from the empty text as one empty row (read back as "All
// Channels" or "Dynamic"), the serial page moves the single destination address into the empty
// destination list, and device lists are written in the fixed order eth0, eth1, wlan0, wlan1, br0,
// br1, br2 (an AP_MASQ radio's defaults list br1 first). A second visit changes nothing at all.
TEST(AdvancedFlow, VisitingEveryPageWithoutEditingChangesNoKey) {
  auto expected_change = [](const std::string& key) {
    for (const char* table : {"wlan0_ChannelList_", "wlan0_vdl_rates_", "wlan0_vdl_htrates_", "sp0_DESTIPS_",
                              "IPSETUP_DEVICES_", "BRIDGE_DEVICES_", "security_discover_devices_"})
      if (key.rfind(table, 0) == 0) return true;
    return false;
  };
  for (const char* mode : {"AP_BRIDGE", "AP_MASQ", "STA_BRIDGE", "STA_MASQ", "STA_WIREPONT", "ETHONLY", "AP_VDLINK"})
    for (const char* model : {"K63An", "K63An-mm", "K63Ap"}) {
      SCOPED_TRACE(std::string(mode) + " " + model);
      edited_radio e(mode, model);
      const auto before = records(e.r);
      std::vector<std::string> visited;
      // Every hub option's label; the second of a doubled label as "label#2".
      auto labels = [](QWidget* hub) {
        std::vector<std::string> out;
        std::map<std::string, int> count;
        for (Upp::eOption* o : seen<Upp::eOption>(hub)) {
          std::string l = o->GetLabel().toStdString();
          if (l.empty()) continue;  // the remote-assist box
          if (++count[l] > 1) l += "#" + std::to_string(count[l]);
          out.push_back(l);
        }
        return out;
      };
      auto visit_all = [&](editor_driver& drive, bool first) {
        drive.to_advanced_start();
        for (const std::string& main : labels(drive.d.advanced_page)) {
          std::vector<std::vector<std::string>> paths;
          if (main == REMOTE) {
            drive.to_advanced_start();
            click(option_labelled(drive.d.advanced_page, main));
            drive.next();
            for (const std::string& service : labels(drive.d.advanced_page)) paths.push_back({main, service});
          } else {
            paths.push_back({main});
          }
          for (const auto& path : paths) {
            drive.to_advanced_start();
            for (const std::string& label : path) {
              click(option_labelled(drive.d.advanced_page, label));
              drive.next();
            }
            visited.push_back(drive.page());
            const auto shown = records(e.r);
            drive.next();
            EXPECT_EQ(drive.status(), "Status: ") << visited.back();
            for (const std::string& key : changed_keys(shown, records(e.r)))
              EXPECT_TRUE(first && expected_change(key)) << visited.back() << " changed " << key;
          }
        }
      };
      e.edit([&](editor_driver& drive) {
        drive.tab(1);
        visit_all(drive, true);
        visit_all(drive, false);
      });
      EXPECT_EQ(visited.size(), 2 * (std::string(mode) == "AP_VDLINK" ? 28u : 27u));
      for (const std::string& key : changed_keys(before, records(e.r))) EXPECT_TRUE(expected_change(key)) << key;
    }
}
