// The advanced key list of many keys, offscreen: rows get their controls when first needed, and
// a store gives the same values and refusals whether or not a row's editor was ever made.
#include "frm_main.h"

#include "controls/earrayctrl.h"
#include "controls/estatusbar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Enough for the wizard's check to pass, so that the form switches to the key list.
const char* kStart =
    "model = 1\r\nversion = 202203171222\r\nsdi = 3,U8\r\nip_addr = 10.1.1.77,IP\r\nfrequency = 460.12500,D\r\n"
    "setcon = 0,0,0,5,S\r\nbaud = 9600,I32\r\nretry = 3,I32\r\npassp = secret,S\r\n";

config_entry_t entry(const char* key, int32_t type, const std::string& value, int64_t min = 0, int64_t max = 0) {
  config_entry_t e;
  e.key = key;
  e.type = type;
  e.value = value;
  e.min = min;
  e.max = max;
  e.flags = VIEW_ALL | VIEW_OTHER;
  e.default_text = k41_no_default;
  return e;
}

// Rows above the ones a test looks at, so that those start out of view.
std::vector<config_entry_t> fillers(int n) {
  std::vector<config_entry_t> out;
  for (int i = 0; i < n; ++i) out.push_back(entry(("filler" + std::to_string(i)).c_str(), VT_STR, "f" + std::to_string(i)));
  return out;
}

// The window on the key list, filled from these keys as a change of view does, and shown.
void show_list(frm_main& w, const std::vector<config_entry_t>& keys) {
  w.config_parse(kStart);
  w.config_fill_wizard(-1);
  w.btn_config_switch->click();
  ASSERT_EQ(w.config_mode, 1);
  w.keys = keys;
  w.model_id = 1;
  w.config_fill_list();
  w.resize(1000, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

int made_rows(frm_main& w) {
  int n = 0;
  for (int r = 0; r < w.advanced_list->GetCount(); ++r) n += w.advanced_list->IsRowMade(r) ? 1 : 0;
  return n;
}

std::vector<std::string> values(const frm_main& w) {
  std::vector<std::string> v;
  for (const config_entry_t& e : w.keys) v.push_back(e.key + "=" + e.value);
  return v;
}

// What the rows' records hold, and what their editors show (every row made by asking).
std::vector<std::string> rows_shown(frm_main& w) {
  std::vector<std::string> v;
  for (int r = 0; r < w.advanced_list->GetCount(); ++r) {
    auto* rec = dynamic_cast<frm_main::radio_data_c*>(w.advanced_list->GetCtrl(r, 2));
    QWidget* ed = w.advanced_list->GetCtrl(r, 1);
    std::string shown;
    if (auto* l = qobject_cast<QLineEdit*>(ed)) shown = l->text().toStdString();
    else if (auto* c = qobject_cast<QComboBox*>(ed)) shown = std::to_string(c->currentIndex());
    else if (auto* o = qobject_cast<Upp::eOption*>(ed)) shown = std::to_string(o->Get());
    v.push_back((rec ? rec->key + "=" + rec->value : std::string("no record")) + " shows " + shown);
  }
  return v;
}

// A store over rows never shown gives what it gives over the same rows all made: the same result,
// message, key values and records, also when a store runs again over values changed meanwhile.
TEST(K41KeyList, StoreOfRowsNeverShownEqualsStoreOfRowsShown) {
  const std::string long_text(13, 'x');
  const struct {
    const char* what;
    config_entry_t row;  // between rows that always store, far below the view
  } cases[] = {
      {"real read in single precision", entry("gain", VT_FLOAT, "460.1")},
      {"real that is no number", entry("gain", VT_FLOAT, "abc")},
      {"real outside its range", entry("gain", VT_FLOAT, "460.1", 0, 10)},
      {"frequency in the band", entry("frequency", VT_DOUBLE, "460.1", 150, 470)},
      {"frequency outside the band", entry("frequency", VT_DOUBLE, "300", 150, 470)},
      {"double of a zero range", entry("level", VT_DOUBLE, "1.5")},
      {"64-bit integer above its range", entry("reset_interval", VT_U32, "3000000000")},
      {"64-bit integer", entry("reset_interval", VT_U32, " 12345x")},
      {"integer that does not fit", entry("baud", VT_I32, "3000000000")},
      {"integer that is no number", entry("baud", VT_I32, "abc")},
      {"integer with blanks before", entry("baud", VT_I32, "  42")},
      {"byte above 255", entry("network", VT_U8, "300")},
      {"byte in range", entry("network", VT_U8, "255")},
      {"signed byte below -128", entry("delim1", VT_I8, "-129")},
      {"signed byte", entry("delim1", VT_I8, "-5")},
      {"serial number read-only", entry("s/n", VT_I32, "14000", 1, 9)},
      {"8-bit text", entry("ident", VT_STR, "caf\xe9")},
      {"8-bit passphrase", entry("passp", VT_STR, "Gr\xfcn\xe4Ko", 0, 64)},
      {"lone continuation bytes", entry("site", VT_STR, "\x80\xbf\xff")},
      {"text longer than its bound", entry("ident", VT_STR, long_text, 0, 12)},
      {"text at its bound", entry("ident", VT_STR, std::string(12, 'x'), 0, 12)},
      {"route", entry("setcon", VT_STR, "3,0,0,5")},
      {"route that is no route", entry("setcon", VT_STR, "3,0,0,999")},
      {"version with 8-bit bytes", entry("version", VT_NONE, "2022\xff")},
      {"option on", entry("rf_encrypt", VT_BOOL, "1")},
      {"option neither on nor off", entry("rf_encrypt", VT_BOOL, "yes")},
      {"reversed option", entry("console", VT_BOOL, "off")},
      {"host address", entry("ip_addr", VT_IPV4, "10.1.1.5")},
      {"mask as a host address", entry("ip_addr", VT_IPV4, "255.255.0.0")},
      {"mask", entry("netmask", VT_IPV4, "255.255.0.0")},
      {"address of 8-bit bytes", entry("ip_addr", VT_IPV4, "10.1.1.\xe9")},
      {"address too long", entry("ip_addr", VT_IPV4, "10.10.10.10.10.10")},
      {"choice", entry("rfpower", VT_COMBO, "2", 1, 8)},
      {"choice outside the list", entry("rfpower", VT_COMBO, "9", 1, 8)},
      {"choice that is no number", entry("chspace", VT_COMBO, "abc", 1, 4)},
      {"choice key without labels", entry("mode", VT_COMBO, "x\xe9", 1, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<config_entry_t> keys = fillers(60);
    keys.push_back(entry("before", VT_FLOAT, "1.5"));
    keys.push_back(c.row);
    keys.push_back(entry("after", VT_DOUBLE, "2.5", 0, 10));
    keys.push_back(entry("after2", VT_STR, "t\xe9"));
    frm_main lazy, made;
    show_list(lazy, keys);
    show_list(made, keys);
    const int rows = made.advanced_list->GetCount();
    ASSERT_EQ(lazy.advanced_list->GetCount(), rows);
    ASSERT_EQ(rows, 64);
    rows_shown(made);
    ASSERT_EQ(made_rows(made), rows);
    ASSERT_LT(made_rows(lazy), 40) << "the rows below the view wait";
    ASSERT_FALSE(lazy.advanced_list->IsRowMade(rows - 3));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const int rc = lazy.config_store_list();
      EXPECT_EQ(rc, made.config_store_list());
      EXPECT_EQ(lazy.status_text(), made.status_text());
      EXPECT_EQ(values(lazy), values(made));
      // Meanwhile another form writes the keys; the next store writes the list's values again.
      for (frm_main* w : {&lazy, &made})
        for (config_entry_t& e : w->keys) e.value = "changed";
    }
    EXPECT_FALSE(lazy.advanced_list->IsRowMade(rows - 3)) << "stored without making the row";
    EXPECT_EQ(rows_shown(lazy), rows_shown(made));
  }
}

// A row above the model entry keeps the model the fill had reached, as when made at once.
TEST(K41KeyList, RowsMadeLaterKeepTheModelOfTheirPlaceInTheFill) {
  std::vector<config_entry_t> keys = fillers(60);
  keys.push_back(entry("frequency", VT_DOUBLE, "460.1", 150, 470));
  keys.push_back(entry("rfpower", VT_COMBO, "2", 1, 8));
  keys.push_back(entry("model", VT_NONE, "3"));
  frm_main w;
  show_list(w, keys);
  const int rows = w.advanced_list->GetCount();
  ASSERT_EQ(rows, 62);
  ASSERT_FALSE(w.advanced_list->IsRowMade(rows - 1));
  EXPECT_EQ(w.config_store_list(), 0);
  EXPECT_EQ(w.config_find("frequency").value, "460.10000");  // the band of model 1, not 217 to 220
  EXPECT_EQ(w.config_find("rfpower").value, "2");
  auto* power = qobject_cast<QComboBox*>(w.advanced_list->GetCtrl(rows - 1, 1));
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->currentText(), QStringLiteral("1.0 Watts"));  // model 1's labels
  EXPECT_EQ(w.model_id, 3);
}

// Scrolling, the cursor keys and a click bring rows into view with their editors; screenshots of
// the list after a load and in its middle.
TEST(K41KeyList, RowsComingIntoViewShowTheirEditors) {
  std::vector<config_entry_t> keys = fillers(1000);
  keys[500] = entry("gain", VT_FLOAT, "460.1");
  keys[501] = entry("console", VT_BOOL, "off");
  keys[502] = entry("rfpower", VT_COMBO, "2", 1, 8);
  frm_main w;
  show_list(w, keys);
  Upp::eArrayCtrl& list = *w.advanced_list;
  QTableView& view = list.View();
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  QTest::qWait(20);
  EXPECT_TRUE(w.grab().save(dir + "/k41_keylist_loaded.png"));
  // Every row in view shows its editor in its cell.
  auto shows_rows_in_view = [&] {
    const int first = view.rowAt(0), last = view.rowAt(view.viewport()->height() - 1);
    EXPECT_GE(first, 0);
    EXPECT_GT(last, first);
    for (int r = first; r <= last; ++r) {
      EXPECT_TRUE(list.IsRowMade(r)) << r;
      QWidget* ed = list.GetCtrl(r, 1);
      EXPECT_NE(ed, nullptr) << r;
      if (!ed) continue;
      EXPECT_TRUE(ed->isVisible()) << r;
      EXPECT_EQ(ed->parentWidget()->geometry(), view.visualRect(view.model()->index(r, 1))) << r;
    }
    return last - first + 1;
  };
  const int in_view = shows_rows_in_view();
  EXPECT_LE(made_rows(w), in_view + 2);
  EXPECT_FALSE(list.IsRowMade(500));

  // Scrolled to the middle.
  view.verticalScrollBar()->setValue(view.rowViewportPosition(499) + view.verticalScrollBar()->value());
  shows_rows_in_view();
  EXPECT_TRUE(list.IsRowMade(500));
  EXPECT_EQ(qobject_cast<QLineEdit*>(list.GetCtrl(500, 1))->text(), QStringLiteral("460.100006"));
  EXPECT_EQ(qobject_cast<QComboBox*>(list.GetCtrl(502, 1))->currentText(), QStringLiteral("1.0 Watts"));
  QTest::qWait(20);
  EXPECT_TRUE(w.grab().save(dir + "/k41_keylist_middle.png"));
  // A change of view stores, fills again and keeps the place: the rows there show their editors.
  const int top = view.rowAt(0);
  w.opt_view[8]->Set(1);
  w.advanced_view_select(*w.opt_view[8]);  // "Other"
  ASSERT_EQ(w.view_filter, static_cast<uint32_t>(VIEW_OTHER));
  ASSERT_EQ(list.GetCount(), 1000);
  EXPECT_EQ(view.rowAt(0), top);
  shows_rows_in_view();
  EXPECT_EQ(w.config_find("gain").value, "460.100006");

  // A click in a row's editor moves the cursor to that row.
  auto* gain = qobject_cast<QLineEdit*>(list.GetCtrl(500, 1));
  QTest::mouseClick(gain, Qt::LeftButton, {}, QPoint(5, gain->height() / 2));
  EXPECT_EQ(list.GetCursor(), 500);
  EXPECT_TRUE(gain->hasFocus());
  // Tab goes on down the rows in view, through the next row's name to its editor; the cursor follows.
  QTest::keyClick(gain, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), list.GetCtrl(501, 0));
  EXPECT_EQ(list.GetCursor(), 501);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), list.GetCtrl(501, 1));
  EXPECT_EQ(list.GetCursor(), 501);

  // The cursor keys on the list: End and Page Up bring their rows into view, made.
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(list.GetCursor(), 999);
  shows_rows_in_view();
  QTest::keyClick(&view, Qt::Key_PageUp);
  EXPECT_LT(list.GetCursor(), 999);
  shows_rows_in_view();
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(list.GetCursor(), 0);
  shows_rows_in_view();
  EXPECT_LT(made_rows(w), 200) << "only the rows that came into view";
}

}  // namespace
