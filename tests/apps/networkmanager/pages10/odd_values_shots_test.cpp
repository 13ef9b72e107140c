// Every page of this folder loads a store of odd but schema-valid values without a crash and
// without a selection past a list; screenshots of each page, also smaller than its pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "pages/e_config_advanced_bridge_dev.h"
#include "controls/edraw.h"
#include "pages/e_config_advanced_common.h"
#include "pages/e_config_advanced_eth_dev.h"
#include "pages/e_config_advanced_global.h"
#include "pages/e_config_advanced_rs232.h"
#include "pages/e_config_advanced_tcp.h"
#include "pages10_util.h"

using namespace pages10_test;

namespace {

// Builds nine pages on one radio without loading any, so the caller decides when load runs. The
// pages get the raw pointer, which is why the tests create the radio before the vector and let it
// outlive the pages.
std::vector<std::unique_ptr<e_config>> all_pages(radio_t* r) {
  std::vector<std::unique_ptr<e_config>> out;
  out.push_back(std::make_unique<e_config_advanced_tcp>(nullptr, r, "advanced_tcp"));
  out.push_back(std::make_unique<e_config_advanced_global>(nullptr, r, "advanced_global"));
  for (const char* d : {"br0", "br1", "br2"})
    out.push_back(std::make_unique<e_config_advanced_bridge_dev>(nullptr, r, std::string("advanced_") + d, d));
  for (const char* d : {"eth0", "eth1", "wlan0"})
    out.push_back(std::make_unique<e_config_advanced_eth_dev>(nullptr, r, std::string("advanced_") + d, d,
                                                              std::string(d) != "wlan0"));
  out.push_back(std::make_unique<e_config_advanced_rs232>(nullptr, r, "advanced_rs232", "sp0"));
  return out;
}

// Shows the page at its size, lets the layout settle, and writes /tmp/nm_pages/p10_<name>.png.
void p10_shot(QWidget& page, const std::string& name, QSize size) {
  // QPixmap::save does not create missing directories, so the folder has to exist first.
  QDir().mkpath("/tmp/nm_pages");
  page.resize(size);
  page.setAutoFillBackground(true);
  page.show();
  // Runs the pending layout and paint events. Without this the grab, and the scroll bar checks the
  // caller makes afterwards, could see the geometry from before the resize.
  QApplication::processEvents();
  page.grab().save(QString::fromStdString("/tmp/nm_pages/p10_" + name + ".png"));
}

}  // namespace

TEST(AdvancedOddValues, NeverACrashNorASelectionPastAList) {
  const std::string values[] = {"", std::string(30, 'z'), std::string(1023, 'y'), "3", "0", "99", "wlan7",
                                "true", "2147483647"};
  for (const std::string& v : values) {
    // Eight characters are enough to tell the values apart in a failure; the 1023-character one
    // shows as "yyyyyyyy".
    SCOPED_TRACE(v.substr(0, 8));
    auto radio = radio_of("AP_BRIDGE");
    EXPECT_GT(flood(radio.get(), v), 0);
    // The rows go in after the flood, so these cells are what the pages meet: two names in one
    // cell, an upper-case name and an empty cell.
    set_rows(radio.get(), "IPSETUP_DEVICES", "device", {"wlan7 eth0", "BR0"});
    set_rows(radio.get(), "br1_DEVICES", "device", {"", "wlan1"});
    for (auto& page : all_pages(radio.get())) {
      page->load();
      // An index of -1, nothing selected, passes. For an empty list it is the only index that
      // does, since count is then 0.
      for (QComboBox* list : page->findChildren<QComboBox*>()) EXPECT_LT(list->currentIndex(), list->count());
      std::string errors;
      // The result is ignored because a page may refuse such values. The second load then has to
      // cope with whatever the save left in the store.
      page->save(errors);
      page->load();
    }
  }
}

TEST(AdvancedShots, EveryPageAndASmallWindow) {
  auto radio = radio_of("AP_BRIDGE");
  for (auto& page : all_pages(radio.get())) {
    page->load();
    p10_shot(*page, page->name, QSize(640, 680));
    // Pages without a scroll area only get their picture taken.
    if (auto* area = page->findChild<QScrollArea*>()) {
      EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << page->name;
    }
    page->hide();
  }
  // A new set of pages, so no geometry from the large shots carries over.
  for (auto& page : all_pages(radio.get())) {
    auto* area = page->findChild<QScrollArea*>();
    if (!area) continue;
    page->load();
    p10_shot(*page, "small_" + page->name, QSize(300, 240));
    EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << page->name;
    // The content must keep the height its children need and scroll, rather than being squeezed
    // into the viewport.
    EXPECT_GT(area->widget()->height(), area->viewport()->height());
    EXPECT_EQ(area->widget()->height(),
              Upp::children_extent(area->widget(), 0, 0, 0, 10).height());
    page->hide();
  }
}
