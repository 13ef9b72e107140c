// The Radio Editor stores only what the user changed: a stored access policy the page cannot show
// survives an untouched course, and a page loaded on one tab before an edit on the other never
// stores its older value over the typed one at Next or Commit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "controls/econvert.h"
#include "controls/estatusbar.h"
#include "controls/eoption.h"
#include "pages/e_config_advanced_bridge_dev.h"
#include "pages/e_config_advanced_global.h"
#include "pages/e_config_basic_acl.h"
#include "pages/e_config_basic_ip.h"
#include "pages/e_config_basic_mode.h"
#include "pages/e_config_select.h"
#include "pages/e_flow.h"
#include "pages/frm_diag_radio_editor.h"
#include "pages_fixture.h"

using namespace pages_test;

namespace {

void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
std::string shown_basic(frm_diag_radio_editor& d) { return d.basic_page ? d.basic_page->name : ""; }

// Opens the advanced tab's settings page of the hub option at index, then selects the basic tab.
void open_advanced(frm_diag_radio_editor& d, size_t option) {
  d.tabs->setCurrentIndex(1);
  auto* hub = dynamic_cast<e_config_advanced_select*>(d.advanced_page);
  ASSERT_TRUE(hub);
  hub->options[option]->WhenAction();
  click(d.next_button);
  d.tabs->setCurrentIndex(0);
}

// Next on the basic tab until the page named key is shown.
void basic_to(frm_diag_radio_editor& d, const std::string& key) {
  for (int guard = 0; guard < 12 && shown_basic(d) != key && d.next_button->isEnabled(); ++guard)
    click(d.next_button);
  ASSERT_EQ(shown_basic(d), key);
}

}  // namespace

TEST(EditorKeeps, AnAccessPolicyThroughAnUntouchedCourseStaysAsStored) {
  // The schema's enumeration is case-sensitive: values the store refuses cannot be on a radio.
  const char* policies[] = {"allow", "deny", "allow_all", "deny_all", "DENY_ALL", "Deny_All", "ALLOW", "Allow_All"};
  int stored_rows = 0;
  for (const char* policy : policies) {
    for (const bool commit_at_acl : {false, true}) {
      SCOPED_TRACE(std::string(policy) + (commit_at_acl ? " commit on acl" : " next to peers"));
      auto r = radio_of("AP_BRIDGE", "K63An-mm");
      if (!r->config.set(CFG_DB_ACTIVE, "wlan0_AP_ACCESSMODE", policy)) {
        cfgdb_last_error();
        continue;
      }
      ++stored_rows;
      const auto before = records(r.get());
      frm_diag_radio_editor d(nullptr, r.get());
      d.show_pages();
      basic_to(d, "acl");
      if (!commit_at_acl) {
        click(d.next_button);
        EXPECT_EQ(shown_basic(d), "peers");
      }
      click(d.commit_button);
      EXPECT_FALSE(d.cancelled);
      EXPECT_EQ(get(r.get(), "wlan0_AP_ACCESSMODE"), policy);
      EXPECT_EQ(changed_keys(before, records(r.get())), std::vector<std::string>());
    }
  }
  EXPECT_EQ(stored_rows, 8);  // the four values, each with Next and with Commit
}

TEST(EditorKeeps, ATickedPolicyReplacesOneThePageCannotShow) {
  auto r = radio_of("AP_BRIDGE");
  put(r.get(), "wlan0_AP_ACCESSMODE", "deny_all");
  e_config_basic_acl page(nullptr, r.get(), "acl", "wlan0");
  page.load();
  page.baseline_take();
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "wlan0_AP_ACCESSMODE"), "deny_all");
  page.policy[0]->WhenAction();
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "wlan0_AP_ACCESSMODE"), "allow_all");
}

// Both tabs edit the Radio ID (Global Variables, mode page) and br0's address (br0 device, Bridge
// IP): whichever tab the user typed on, with or without Next before Commit, the typed value stays.
TEST(EditorKeeps, AnEditOnOneTabSurvivesAStalePageOnTheOtherAtNextAndCommit) {
  struct row {
    const char* what;
    size_t advanced_option;  // hub index of the advanced page
    const char* basic_page;
    const char* key;
    const char* typed;
  };
  const row rows[] = {{"radio id", 0, "mode", "ADMIN_NICKNAME", "typed id"},
                      {"br0 address", 8, "br0", "br0_IPADDR", "10.9.8.7"}};
  auto field = [](frm_diag_radio_editor& d, const row& w, bool on_basic) -> QLineEdit* {
    if (std::string(w.key) == "ADMIN_NICKNAME") {
      if (on_basic) return dynamic_cast<e_config_basic_mode*>(d.basic_page)->radio_id.get();
      return dynamic_cast<e_config_advanced_global*>(d.advanced_page)->nickname;
    }
    if (on_basic) return dynamic_cast<e_config_basic_ip*>(d.basic_page)->ipaddr;
    return dynamic_cast<e_config_advanced_bridge_dev*>(d.advanced_page)->ipaddr;
  };
  for (const row& w : rows) {
    for (const bool typed_on_basic : {true, false}) {
      for (const bool next_first : {false, true}) {
        SCOPED_TRACE(std::string(w.what) + (typed_on_basic ? " typed on basic" : " typed on advanced") +
                     (next_first ? ", next then commit" : ", commit"));
        auto r = radio_of("AP_BRIDGE", "K63An-mm");
        put(r.get(), "br0_USEDHCP", "false");
        const std::string old = get(r.get(), w.key);
        ASSERT_NE(old, w.typed);
        frm_diag_radio_editor d(nullptr, r.get());
        d.show_pages();
        // The page of the other tab is loaded first, so it holds the old value.
        if (typed_on_basic) {
          open_advanced(d, w.advanced_option);
          basic_to(d, w.basic_page);
        } else {
          basic_to(d, w.basic_page);
          open_advanced(d, w.advanced_option);
          d.tabs->setCurrentIndex(1);
        }
        QLineEdit* f = field(d, w, typed_on_basic);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->text().toStdString(), old);
        f->setText(QString::fromStdString(w.typed));
        if (next_first) {
          click(d.next_button);
          EXPECT_EQ(d.status->label.GetText().toStdString(), "Status: ");
          EXPECT_EQ(get(r.get(), w.key), w.typed);
        }
        click(d.commit_button);
        EXPECT_FALSE(d.cancelled);
        EXPECT_EQ(get(r.get(), w.key), w.typed);
      }
    }
  }
}

// Typed on both tabs: each page stores what the user typed on it, in the order of the saves.
TEST(EditorKeeps, ValuesTypedOnBothTabsAreStoredInSaveOrder) {
  auto r = radio_of("AP_BRIDGE", "K63An-mm");
  frm_diag_radio_editor d(nullptr, r.get());
  d.show_pages();
  open_advanced(d, 0);
  basic_to(d, "mode");
  dynamic_cast<e_config_basic_mode*>(d.basic_page)->radio_id->setText("basic");
  dynamic_cast<e_config_advanced_global*>(d.advanced_page)->nickname->setText("advanced");
  dynamic_cast<e_config_advanced_global*>(d.advanced_page)->hostname->setText("host71");
  click(d.commit_button);
  EXPECT_FALSE(d.cancelled);
  EXPECT_EQ(get(r.get(), "ADMIN_NICKNAME"), "advanced");  // Commit saves the advanced page last
  EXPECT_EQ(get(r.get(), "ADMIN_HOSTNAME"), "host71");
}

// A number typed with a sign, leading zeros or blanks is stored in canonical decimal; text that
// is no number is refused by name.
TEST(EditorKeeps, TypedNumbersAreStoredInCanonicalDecimal) {
  const std::pair<const char*, const char*> rows[] = {
      {"+7", "7"}, {"007", "7"}, {" 7", "7"}, {"7 ", "7"}, {"7", "7"}, {"7x", nullptr}, {"0:1:2", nullptr}};
  for (const auto& [typed, stored] : rows) {
    SCOPED_TRACE(typed);
    auto r = radio_of("AP_BRIDGE");
    const std::string before = get(r.get(), "wlan0_MAXDISTANCE");
    e_config_basic_mode page(nullptr, r.get(), "mode");
    page.load();
    page.baseline_take();
    page.distance->setText(typed);
    std::string errors;
    EXPECT_EQ(page.save(errors), stored != nullptr) << errors;
    if (stored) {
      EXPECT_EQ(get(r.get(), "wlan0_MAXDISTANCE"), stored);
    } else {
      EXPECT_EQ(errors, std::string("wlan0_MAXDISTANCE --> ") + typed + ": failed validation");
      EXPECT_EQ(get(r.get(), "wlan0_MAXDISTANCE"), before);
    }
  }
}
