// The list pages and their entry dialogs: round trips, the row limit, exact loads of odd tables,
// dialog checks, duplicate rules, and the ways a dialog ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/eoption.h"
#include "dialogs/nm_dialog_test_util.h"
#include "pages/e_config_advanced_dhcp_static.h"
#include "pages/e_config_advanced_rem_reset_date.h"
#include "pages/e_config_advanced_rule_tables.h"
#include "pages/e_config_advanced_static_ip_route.h"
#include "pages10_util.h"

using namespace pages10_test;
using nm_dialog_test::ending;

namespace {

// Describes one list page so that the same tests can run on every table. The columns and the cells
// must be in the same order, as the helpers below pair them by position.
struct table_case {
  const char* table;
  std::vector<std::string> columns;
  // Builds a new page on the given radio, with nothing loaded into it yet.
  std::function<std::unique_ptr<e_config_advanced_list>(radio_t*)> make;
  std::function<std::vector<std::string>(int)> cells;  // stored cells of row i
};

// The cells are computed from the row number so that rows differ and one lost or moved shows up.
// For i = 300 the lease's MAC ends in 01:2c and the route's network is 10.1.44.0.
std::vector<table_case> table_cases() {
  return {
      {"DHCP_STATIC", {"mac", "ip"},
       [](radio_t* r) { return std::make_unique<e_config_advanced_dhcp_static>(nullptr, r, "advanced_dhcp_static"); },
       [](int i) { return list_row{orvane::str_format("00:11:22:33:%02x:%02x", i / 256, i % 256), "10.0.0.1"}; }},
      {"routes", {"network", "netmask", "gateway", "usedevice", "device"},
       [](radio_t* r) { return std::make_unique<e_config_advanced_static_ip_route>(nullptr, r, "advanced_static_ip"); },
       [](int i) { return list_row{orvane::str_format("10.%i.%i.0", i / 256, i % 256), "255.255.255.0", "10.0.0.1",
                                   "true", "eth0"}; }},
      {"iptables", {"rule"},
       [](radio_t* r) { return std::make_unique<e_config_advanced_iptables>(nullptr, r, "advanced_iptables"); },
       [](int i) { return list_row{orvane::str_format("-A INPUT -p tcp --dport %i -j ACCEPT", i)}; }},
      {"ebtables", {"rule"},
       [](radio_t* r) { return std::make_unique<e_config_advanced_ebtables>(nullptr, r, "advanced_ebtables"); },
       [](int i) { return list_row{orvane::str_format("-A FORWARD -p %i -j DROP", i)}; }},
      {"rst_date", {"entry", "minute", "hour", "dom", "month", "dow", "enable"},
       [](radio_t* r) {
         return std::make_unique<e_config_advanced_rem_reset_date>(nullptr, r, "advanced_rem_reset_date");
       },
       [](int i) {
         // The first cell is the other fields run together, as save composes it, or the round trip
         // would not match. Row 65 gives minute 5, hour 17 and day 3, so "517EVERYEVERY3". These
         // three cycles repeat together only after 840 rows, so 512 rows are all different.
         const std::string m = std::to_string(i % 60), h = std::to_string(i % 24), d = std::to_string(i % 7 + 1);
         return list_row{m + h + "EVERYEVERY" + d, m, h, "EVERY", "EVERY", d, i % 2 ? "true" : "false"};
       }},
  };
}

// Replaces the whole table in the store. An ASSERT in here ends only this helper and not the test
// that called it, though the test is still marked as failed.
void write_table(radio_t* r, const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<list_row>& rows) {
  // Old rows go first; otherwise a shorter table would keep the tail of a longer one.
  r->config.deltable(CFG_DB_ACTIVE, table);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string key = table + "_" + std::to_string(i);
    // The row has to exist before its cells are set. The keys have the form "routes_1_netmask":
    // table, row number from 0, column.
    ASSERT_TRUE(r->config.addrow(CFG_DB_ACTIVE, key)) << cfgdb_last_error();
    for (size_t c = 0; c < columns.size(); ++c)
      ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, key + "_" + columns[c], rows[i][c])) << cfgdb_last_error();
  }
}

// Reads the store directly and not through a page, so a save can be checked independently of load.
std::vector<list_row> read_table(radio_t* r, const std::string& table, const std::vector<std::string>& columns) {
  std::vector<list_row> out;
  const int n = r->config.rows(CFG_DB_ACTIVE, table);
  for (int i = 0; i < n; ++i) {
    list_row row;
    for (const std::string& c : columns) row.push_back(get(r, table + "_" + std::to_string(i) + "_" + c));
    out.push_back(row);
  }
  return out;
}

// Runs fn on the modal dialog of type D once it is open; fails (and closes it) otherwise.
template <class D>
void on_dialog(std::function<void(D&)> fn) {
  // Must be called before the handler that opens the dialog. That handler blocks in the dialog's
  // own event loop, and the zero timer fires inside it. The function is captured by value because
  // on_dialog has returned by then.
  QTimer::singleShot(0, [fn] {
    // Gives null both when no modal dialog is open and when one of another type is.
    auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
    if (!d) {
      ADD_FAILURE() << "no dialog open";
      // Without this the handler under test would go on waiting for a dialog that nobody ends.
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    fn(*d);
  });
}

template <class D>
void end_dialog(D& d, ending e) {
  nm_dialog_test::end_by(d, e);
}

}  // namespace

// 512 is the most rows a table takes, so this covers the empty table, small ones and a full one.
TEST(ListPages, RoundTripsOfZeroOneThreeAnd512Rows) {
  for (const table_case& t : table_cases()) {
    for (int n : {0, 1, 3, 512}) {
      SCOPED_TRACE(std::string(t.table) + " " + std::to_string(n));
      auto radio = radio_of("AP_BRIDGE");
      std::vector<list_row> rows;
      for (int i = 0; i < n; ++i) rows.push_back(t.cells(i));
      write_table(radio.get(), t.table, t.columns, rows);
      auto page = t.make(radio.get());
      page->load();
      EXPECT_EQ(page->row_count(), n);
      std::string errors;
      ASSERT_TRUE(page->save(errors)) << errors;
      EXPECT_EQ(read_table(radio.get(), t.table, t.columns), rows);
      // Row numbers start at 0, so after n rows the next free key ends in n.
      EXPECT_EQ(page->next_row_key(), std::string(t.table) + "_" + std::to_string(n));
    }
  }
}

// The limit is enforced by save and not by add_row, and save stops at the first row that does not
// fit instead of refusing the table beforehand.
TEST(ListPages, Row513FailsAfterRows0To511AreWritten) {
  for (const table_case& t : table_cases()) {
    SCOPED_TRACE(t.table);
    auto radio = radio_of("AP_BRIDGE");
    std::vector<list_row> rows;
    for (int i = 0; i < 512; ++i) rows.push_back(t.cells(i));
    write_table(radio.get(), t.table, t.columns, rows);
    auto page = t.make(radio.get());
    page->load();
    // The extra row is a copy of the first. That is enough here, since add_row makes no duplicate
    // check; only the dialog handlers do.
    page->add_row(page->row(0));
    std::string errors;
    EXPECT_FALSE(page->save(errors));
    EXPECT_EQ(errors, "exceeded maximum row count");
    EXPECT_EQ(read_table(radio.get(), t.table, t.columns), rows);
  }
}

// Checks the two remove buttons on a stored table, then how the same pages act on a radio with
// nothing to read or write.
TEST(ListPages, RemoveMiddleRemoveAllAndNoActive) {
  for (const table_case& t : table_cases()) {
    SCOPED_TRACE(t.table);
    auto radio = radio_of("AP_BRIDGE");
    const std::vector<list_row> rows = {t.cells(0), t.cells(1), t.cells(2)};
    write_table(radio.get(), t.table, t.columns, rows);
    auto page = t.make(radio.get());
    page->load();
    page->list->SetCursor(1);
    page->remove_handler();
    std::string errors;
    ASSERT_TRUE(page->save(errors)) << errors;
    // The rows close up when saved: what was row 2 is now stored as row 1, with no gap.
    EXPECT_EQ(read_table(radio.get(), t.table, t.columns), (std::vector<list_row>{rows[0], rows[2]}));
    // With no row selected, Remove does nothing, and both rows stay.
    page->list->KillCursor();
    page->remove_handler();
    EXPECT_EQ(page->row_count(), 2);
    page->remove_all_handler();
    ASSERT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(radio->config.rows(CFG_DB_ACTIVE, t.table), 0);

    auto bare = radio_without_active();
    auto none = t.make(bare.get());
    none->load();
    EXPECT_EQ(none->row_count(), 0);
    EXPECT_EQ(none->next_row_key(), std::string(t.table) + "_0");
    // Saving an empty list succeeds even here, as there is no row to write. The row added next is
    // what makes save fail.
    EXPECT_TRUE(none->save(errors));
    none->add_row(page->row(0).empty() ? t.cells(0) : t.cells(0));
    cfgdb_last_error();
    errors.clear();
    EXPECT_FALSE(none->save(errors));
    EXPECT_EQ(errors, "__MAGIC_NULL__");
  }
}

// Stored tables may hold rows that the dialogs would refuse or never produce. Load and save must
// carry them through unchanged, apart from the composed entry cell of the reset table.
TEST(ListPages, OddTablesLoadExactly) {
  auto radio = radio_of("AP_BRIDGE");
  // Holds a separator-like text, a double blank and two equal empty rules. The second empty one
  // survives because the duplicate check belongs to the dialogs and not to load.
  const std::vector<list_row> rules = {{"-A x ~!~ -B y"}, {""}, {"a  b"}, {""}};
  write_table(radio.get(), "iptables", {"rule"}, rules);
  e_config_advanced_iptables ip(nullptr, radio.get(), "advanced_iptables");
  ip.load();
  ASSERT_EQ(ip.row_count(), 4);
  EXPECT_EQ(ip.row(0)[0], "-A x ~!~ -B y");
  EXPECT_EQ(ip.row(3)[0], "");
  std::string errors;
  ASSERT_TRUE(ip.save(errors)) << errors;
  EXPECT_EQ(read_table(radio.get(), "iptables", {"rule"}), rules);

  const std::vector<std::string> route_columns = {"network", "netmask", "gateway", "usedevice", "device"};
  // An empty network, a device name with a blank, and a device flag that is on with no device
  // named.
  const std::vector<list_row> routes = {{"", "255.0.0.0", "10.0.0.1", "false", "my dev"},
                                        {"10.1.0.0", "255.255.0.0", "10.0.0.1", "true", ""}};
  write_table(radio.get(), "routes", route_columns, routes);
  e_config_advanced_static_ip_route route(nullptr, radio.get(), "advanced_static_ip");
  route.load();
  ASSERT_EQ(route.row_count(), 2);
  EXPECT_EQ(route.row(0), routes[0]);
  EXPECT_EQ(route.row(1), routes[1]);
  ASSERT_TRUE(route.save(errors)) << errors;
  EXPECT_EQ(read_table(radio.get(), "routes", route_columns), routes);

  const std::vector<std::string> reset_columns = {"entry", "minute", "hour", "dom", "month", "dow", "enable"};
  // The first cell is wrong in both rows, empty in one and "stale" in the other, to show that its
  // stored value is not used.
  write_table(radio.get(), "rst_date", reset_columns,
              {{"", "5", "EVERY", "EVERY", "EVERY", "3", "true"}, {"stale", "7", "1", "2", "3", "0", "false"}});
  e_config_advanced_rem_reset_date reset(nullptr, radio.get(), "advanced_rem_reset_date");
  reset.load();
  ASSERT_EQ(reset.row_count(), 2);
  // The list leaves the entry cell out and shows day 3 by name. Code 0 in the next row names no
  // day and is shown as it is.
  EXPECT_EQ(reset.row(0), (list_row{"5", "EVERY", "EVERY", "EVERY", "Wednesday", "true"}));
  EXPECT_EQ(reset.row(1), (list_row{"7", "1", "2", "3", "0", "false"}));
  // Save turns "Wednesday" back into 3 and composes the entry from the five fields: 7, 1, 2, 3 and
  // 0 give "71230".
  ASSERT_TRUE(reset.save(errors)) << errors;
  EXPECT_EQ(read_table(radio.get(), "rst_date", reset_columns),
            (std::vector<list_row>{{"5EVERYEVERYEVERY3", "5", "EVERY", "EVERY", "EVERY", "3", "true"},
                                   {"71230", "7", "1", "2", "3", "0", "false"}}));
}

// Runs every address through the three edits of the route dialog and then through the lease
// dialog, which applies the gateway's rule.
TEST(ListDialogs, AddressChecks) {
  // input, then the first message under network (kind 2), netmask (1), gateway (0); "" passes.
  struct row {
    const char* ip;
    // A network may end in 0 but not in 255, and may not start with 0.
    const char* kind2;
    bool kind1;
    // A gateway is a single host, so a last number of 0 or 255 is refused, as is a first number of
    // 0.
    bool kind0;
  } rows[] = {{"0.0.0.0", "bad", true, false},      {"10.0.0.255", "bad", true, false},
              {"10.0.0.0", "ok", true, false},      {"172.16.1.0", "ok", true, false},
              {"172.16.1.255", "bad", true, false}, {"172.16.1.1", "ok", true, true},
              {"0.1.2.3", "bad", true, false},      {"255.255.255", "bad", false, false},
              {"1.2.3.1000", "bad", false, false},  {"256.1.1.1", "bad", false, false},
              {"1.2.3.4a", "bad", false, false},    {" 1.2.3.4", "bad", false, false},
              {"01.2.3.4", "ok", true, true},       {"", "bad", false, false}};
  nm_dialog_test::prompts seen;
  nm_dialog_test::modal_watchdog watchdog;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string("'") + r.ip + "'");
    const std::string good = "10.0.0.1";
    // Each rule in turn with the other two edits valid.
    const std::tuple<int, bool, const char*> fields[] = {
        {0, std::string(r.kind2) == "ok", "Invalid Network"}, {1, r.kind1, "Invalid Netmask"},
        {2, r.kind0, "Invalid Gateway"}};
    for (const auto& [which, ok, message] : fields) {
      frm_config_static_ip_route d;
      Upp::EditIP* edits[] = {&d.network, &d.netmask, &d.gateway};
      for (int i = 0; i < 3; ++i) edits[i]->setText(QString::fromStdString(i == which ? r.ip : good));
      // The collector outlives the dialogs, so it is emptied before each one; a message left over
      // would count against the next field.
      seen.seen.clear();
      nm_dialog_test::run_modal(d, [&] {
        QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
        // A refused OK leaves the dialog open, and without this Cancel its modal loop would never
        // end.
        if (d.isVisible()) QTest::mouseClick(&d.btn_cancel, Qt::LeftButton);
      });
      EXPECT_EQ(seen.seen.empty(), ok) << message;
      if (!ok) {
        // An ASSERT, because last_text() below needs at least one message.
        ASSERT_FALSE(seen.seen.empty());
        EXPECT_NE(seen.last_text().find(message), std::string::npos) << seen.last_text();
      }
    }
    // The lease's IP is a host address (kind 0).
    frm_config_dhcp_static lease;
    lease.mac.setText("00:11:22:33:44:55");
    lease.ip.setText(r.ip);
    seen.seen.clear();
    nm_dialog_test::run_modal(lease, [&] {
      QTest::mouseClick(&lease.btn_ok, Qt::LeftButton);
      if (lease.isVisible()) QTest::mouseClick(&lease.btn_cancel, Qt::LeftButton);
    });
    EXPECT_EQ(seen.seen.empty(), r.kind0);
    // Cancel is clicked only after a refused OK, so the flag tells whether the address was
    // accepted.
    EXPECT_EQ(lease.cancelled, !r.kind0);
  }
}

// A null message marks a MAC that must be accepted. Both letter cases pass, and five pairs, a
// letter beyond "f" or an empty text do not.
TEST(ListDialogs, MacChecksAndTyping) {
  const std::pair<const char*, const char*> rows[] = {
      {"aa:bb:cc:dd:ee", "Invalid MAC"}, {"aa:bb:cc:dd:ee:fg", "Invalid MAC"}, {"", "Invalid MAC"},
      {"AA:BB:CC:DD:EE:FF", nullptr},    {"aa:bb:cc:dd:ee:ff", nullptr}};
  nm_dialog_test::prompts seen;
  nm_dialog_test::modal_watchdog watchdog;
  for (const auto& [mac, message] : rows) {
    SCOPED_TRACE(mac);
    frm_config_dhcp_static d;
    d.mac.setText(mac);
    d.ip.setText(std::string(mac).empty() ? "" : "10.0.0.1");  // an empty IP too: MAC first
    seen.seen.clear();
    nm_dialog_test::run_modal(d, [&] {
      QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
      if (d.isVisible()) QTest::mouseClick(&d.btn_cancel, Qt::LeftButton);
    });
    if (message) {
      // Exactly one message: in the row where the IP is empty as well, the check stops at the MAC
      // and does not go on to complain about the IP.
      ASSERT_EQ(seen.seen.size(), 1u);
      EXPECT_NE(seen.last_text().find(message), std::string::npos);
    } else {
      EXPECT_TRUE(seen.seen.empty());
      // The MAC comes back in the letter case it was typed in.
      EXPECT_EQ(d.get_values().at("mac"), mac);
    }
  }
  frm_config_dhcp_static d;
  d.show();
  // 18 characters are typed and the trailing "0" is dropped, as 17 make up a full MAC.
  QTest::keyClicks(&d.mac, "aa:bb:cc:dd:ee:ff0");
  EXPECT_EQ(d.mac.text(), "aa:bb:cc:dd:ee:ff");
}

// A route that uses a device must name one. OK is refused while "None" is ticked and accepted once
// eth1 is chosen in the same dialog.
TEST(ListDialogs, UseDeviceWithNone) {
  nm_dialog_test::prompts seen;
  nm_dialog_test::modal_watchdog watchdog;
  frm_config_static_ip_route d;
  // The flag is read in any letter case and comes back as "true". A device name that is not on
  // offer ticks "None", at position 0.
  d.set_values({{"network", "10.0.0.0"}, {"netmask", "255.0.0.0"}, {"gateway", "10.0.0.1"}, {"use_device", "TRUE"},
                {"device", "nosuch"}});
  EXPECT_EQ(d.device_options[0]->Get(), 1);
  nm_dialog_test::run_modal(d, [&] {
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
    // Within the lambda this ASSERT leaves only the lambda; the checks after run_modal still run.
    ASSERT_TRUE(d.isVisible());
    QTest::mouseClick(d.device_options[5], Qt::LeftButton);  // eth1
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  ASSERT_EQ(seen.seen.size(), 1u);
  EXPECT_NE(seen.last_text().find("Invalid Device(1)"), std::string::npos);
  EXPECT_FALSE(d.cancelled);
  const auto v = d.get_values();
  EXPECT_EQ(v.at("use_device"), "true");
  EXPECT_EQ(v.at("device"), "eth1");
  // A map may name only some of the fields. An empty device selects "None", which reads back as an
  // empty text.
  d.set_values({{"device", ""}});
  EXPECT_EQ(d.get_values().at("device"), "");
}

// The four list pages judge duplicates differently: rules by exact text, routes by their three
// addresses, leases by MAC, resets by their five time fields. The message ends in (1) when adding
// and in (2) when modifying.
TEST(ListPages, DuplicateRules) {
  nm_dialog_test::prompts seen;
  nm_dialog_test::modal_watchdog watchdog;
  auto radio = radio_of("AP_BRIDGE");
  write_table(radio.get(), "iptables", {"rule"}, {{"-A x"}, {"-A y"}});
  e_config_advanced_iptables rules(nullptr, radio.get(), "advanced_iptables");
  rules.load();
  // Queues the dialog's script first and then calls the handler, which returns only when the
  // dialog is done. Earlier messages are cleared, so last_text() belongs to this call.
  auto add_rule = [&](const char* text) {
    seen.seen.clear();
    on_dialog<frm_config_iptables>([text](frm_config_iptables& d) {
      d.rule.setText(text);
      QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
    });
    rules.add_handler();
  };
  add_rule("-A x");
  EXPECT_EQ(rules.row_count(), 2);
  EXPECT_NE(seen.last_text().find("The entry already exists(1)"), std::string::npos);
  // Rules are compared character by character, so another letter case, a leading blank and an
  // empty text all count as new: 2 rows become 5. The second empty text below is then a duplicate.
  add_rule("-a x");
  add_rule(" -A x");
  add_rule("");
  EXPECT_EQ(rules.row_count(), 5);
  add_rule("");
  EXPECT_EQ(rules.row_count(), 5);
  // Modify with the text unchanged is refused; to a new text it replaces the row in place.
  rules.list->SetCursor(1);
  seen.seen.clear();
  // The edited row is compared too, so OK without a change finds the row itself.
  on_dialog<frm_config_iptables>([](frm_config_iptables& d) {
    EXPECT_EQ(d.rule.text(), "-A y");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  rules.modify_handler();
  EXPECT_NE(seen.last_text().find("The entry already exists(2)"), std::string::npos);
  on_dialog<frm_config_iptables>([](frm_config_iptables& d) {
    d.rule.setText("-A z");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  rules.modify_handler();
  EXPECT_EQ(rules.row(1)[0], "-A z");

  // Routes: the three addresses, the edited row skipped.
  e_config_advanced_static_ip_route routes(nullptr, radio.get(), "advanced_static_ip");
  // add_row bypasses the dialog and its checks, so "TRUE" enters the list as it is.
  routes.add_row({"10.0.0.0", "255.0.0.0", "10.0.0.1", "false", ""});
  routes.add_row({"10.1.0.0", "255.255.0.0", "10.0.0.1", "TRUE", "eth0"});
  routes.list->SetCursor(1);
  seen.seen.clear();
  // OK with no edit is accepted here, unlike for rules, because the edited row is skipped. The row
  // is still rewritten from the dialog, which turns "TRUE" into "true".
  on_dialog<frm_config_static_ip_route>([](frm_config_static_ip_route& d) {
    EXPECT_EQ(d.use_device->Get(), 1);
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  routes.modify_handler();
  EXPECT_TRUE(seen.seen.empty());
  EXPECT_EQ(routes.row(1), (list_row{"10.1.0.0", "255.255.0.0", "10.0.0.1", "true", "eth0"}));
  on_dialog<frm_config_static_ip_route>([](frm_config_static_ip_route& d) {
    d.network.setText("10.0.0.0");
    d.netmask.setText("255.0.0.0");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  routes.modify_handler();
  EXPECT_NE(seen.last_text().find("The entry already exists(2)"), std::string::npos);
  on_dialog<frm_config_static_ip_route>([](frm_config_static_ip_route& d) {
    d.network.setText("10.0.0.0");
    d.netmask.setText("255.0.0.0");
    d.gateway.setText("10.0.0.1");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  routes.add_handler();
  EXPECT_NE(seen.last_text().find("The entry already exists(1)"), std::string::npos);
  EXPECT_EQ(routes.row_count(), 2);

  // Leases: one per MAC in either letter case; the edited row is compared with the others only.
  e_config_advanced_dhcp_static leases(nullptr, radio.get(), "advanced_dhcp_static");
  leases.add_row({"aa:bb:cc:dd:ee:ff", "10.0.0.5"});
  leases.add_row({"aa:bb:cc:dd:ee:01", "10.0.0.8"});
  leases.list->SetCursor(0);
  seen.seen.clear();
  // Keeping the MAC and changing only the IP is allowed, since the edited row is not compared with
  // itself.
  on_dialog<frm_config_dhcp_static>([](frm_config_dhcp_static& d) {
    d.ip.setText("10.0.0.6");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  leases.modify_handler();
  EXPECT_TRUE(seen.seen.empty());
  EXPECT_EQ(leases.row(0), (list_row{"aa:bb:cc:dd:ee:ff", "10.0.0.6"}));
  // This is the MAC of row 1 in upper case; the refused edit must leave row 0 as it was.
  on_dialog<frm_config_dhcp_static>([](frm_config_dhcp_static& d) {
    d.mac.setText("AA:BB:CC:DD:EE:01");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  leases.modify_handler();
  EXPECT_NE(seen.last_text().find("The entry already exists(2)"), std::string::npos);
  EXPECT_EQ(leases.row(0), (list_row{"aa:bb:cc:dd:ee:ff", "10.0.0.6"}));
  on_dialog<frm_config_dhcp_static>([](frm_config_dhcp_static& d) {
    d.mac.setText("AA:BB:CC:DD:EE:FF");
    d.ip.setText("10.0.0.5");
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  leases.add_handler();
  EXPECT_NE(seen.last_text().find("The entry already exists(1)"), std::string::npos);
  EXPECT_EQ(leases.row_count(), 2);

  // Reset entries: five fields, Enabled not compared, the edited row included.
  e_config_advanced_rem_reset_date resets(nullptr, radio.get(), "advanced_rem_reset_date");
  resets.add_row({"0", "EVERY", "EVERY", "EVERY", "EVERY", "true"});
  resets.list->SetCursor(0);
  seen.seen.clear();
  // Changing only the Enabled box is refused: it is not among the compared fields, so the entry
  // matches itself.
  on_dialog<frm_config_reset_date>([](frm_config_reset_date& d) {
    d.enabled->Set(0);
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  resets.modify_handler();
  EXPECT_NE(seen.last_text().find("The entry already exists(2)"), std::string::npos);
  // A dialog opened by Add starts from its defaults, minute 0, "EVERY" and enabled, and not from
  // the selected row.
  on_dialog<frm_config_reset_date>([](frm_config_reset_date& d) {
    EXPECT_EQ(d.minute->currentText(), "0");
    EXPECT_EQ(d.day_of_week->currentText(), "EVERY");
    EXPECT_EQ(d.enabled->Get(), 1);
    // Position 0 is "EVERY" and the days follow from Monday, so position 7 is Sunday.
    d.day_of_week->setCurrentIndex(7);
    QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  });
  resets.add_handler();
  EXPECT_EQ(resets.row(1), (list_row{"0", "EVERY", "EVERY", "EVERY", "Sunday", "true"}));
  std::string errors;
  ASSERT_TRUE(resets.save(errors)) << errors;
  // The list shows the day's name while the store holds its code, which also ends the composed
  // entry.
  EXPECT_EQ(get(radio.get(), "rst_date_1_dow"), "7");
  EXPECT_EQ(get(radio.get(), "rst_date_1_entry"), "0EVERYEVERYEVERY7");
}

// Modify and a double click need a selected row, and a dialog that is not ended with OK must leave
// the list untouched, whichever way it is closed.
TEST(ListPages, ModifyWithNothingOpensNothingAndEndingsChangeNothing) {
  nm_dialog_test::prompts seen;
  nm_dialog_test::modal_watchdog watchdog;
  auto radio = radio_of("AP_BRIDGE");
  e_config_advanced_ebtables rules(nullptr, radio.get(), "advanced_ebtables");
  rules.load();
  rules.modify_handler();  // no rows: a dialog would hang until the watchdog
  // Now there is a row but no cursor. No dialog script is queued for the two calls that follow, so
  // an opened dialog would block.
  rules.add_row({"-A a"});
  rules.list->KillCursor();
  rules.modify_handler();
  rules.list->WhenLeftDouble();
  for (ending e : {ending::cancel, ending::close_box, ending::escape}) {
    SCOPED_TRACE(nm_dialog_test::ending_name(e));
    on_dialog<frm_config_ebtables>([e](frm_config_ebtables& d) {
      d.rule.setText("-A new");
      end_dialog(d, e);
    });
    rules.add_handler();
    // The double click opens the dialog only with a row selected; without the cursor the queued
    // script would find no dialog and report a failure.
    rules.list->SetCursor(0);
    on_dialog<frm_config_ebtables>([e](frm_config_ebtables& d) {
      d.rule.setText("-A changed");
      end_dialog(d, e);
    });
    rules.list->WhenLeftDouble();
    // Neither the added nor the changed text arrived, so the single original row is all there is
    // after each round.
    EXPECT_EQ(rules.row_count(), 1);
    EXPECT_EQ(rules.row(0)[0], "-A a");
    // The route dialog's cancel also turns the edits' not-null off.
    frm_config_static_ip_route d;
    nm_dialog_test::run_modal(d, [&] { end_dialog(d, e); });
    EXPECT_TRUE(d.cancelled);
    EXPECT_FALSE(d.network.IsNotNull());
  }
  EXPECT_TRUE(seen.seen.empty());
}

// Checks the conversion between day names and codes, and the position each drop-down takes for
// values outside its list.
TEST(ResetDialog, DaysAndPositions) {
  // Codes 1 to 7 survive the way to a name and back. Anything else, such as "0" or "EVERY", passes
  // through unchanged.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(reset_day_code(reset_day_name(std::to_string(i))), std::to_string(i));
  EXPECT_EQ(reset_day_name("1"), "Monday");
  EXPECT_EQ(reset_day_name("7"), "Sunday");
  EXPECT_EQ(reset_day_name("0"), "0");
  EXPECT_EQ(reset_day_code("EVERY"), "EVERY");
  // The fallbacks differ by field. A minute out of range or not a number shows "0". An hour of 24
  // shows "EVERY", but "x" counts as 0 and shows "0". The day of the week is matched by its exact
  // name, so "friday" and even the code "3" show "EVERY".
  struct row {
    const char* key;
    const char* value;
    const char* shown;
  } rows[] = {{"minute", "59", "59"},        {"minute", "60", "0"},          {"minute", "x", "0"},
              {"minute", "-3", "0"},         {"hour", "EVERY", "EVERY"},     {"hour", "0", "0"},
              {"hour", "23", "23"},          {"hour", "24", "EVERY"},        {"hour", "x", "0"},
              {"day_of_month", "31", "31"},  {"day_of_month", "32", "EVERY"}, {"month", "12", "12"},
              {"month", "0", "EVERY"},       {"day_of_week", "Friday", "Friday"}, {"day_of_week", "0", "EVERY"},
              {"day_of_week", "friday", "EVERY"}, {"day_of_week", "3", "EVERY"}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + "=" + r.value);
    // A new dialog for each row, so that no earlier choice can be mistaken for the result.
    frm_config_reset_date d;
    d.set_values({{r.key, r.value}});
    const auto v = d.get_values();
    EXPECT_EQ(v.at(r.key), r.shown);
  }
  frm_config_reset_date d;
  d.set_values({{"enabled", "FALSE"}});
  EXPECT_EQ(d.get_values().at("enabled"), "false");
  // The flag is read in any letter case, and a key the dialog does not know is ignored.
  d.set_values({{"enabled", "True"}, {"other", "x"}});
  EXPECT_EQ(d.get_values().at("enabled"), "true");
}

// Mainly writes pictures of the pages and dialogs to look at; the list's geometry is the only
// thing it checks.
TEST(ListShots, PagesWithRowsAndDialogs) {
  auto radio = radio_of("AP_BRIDGE");
  // Makes the folder before the first picture is saved into it.
  QDir().mkpath("/tmp/nm_pages");
  for (const table_case& t : table_cases()) {
    std::vector<list_row> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(t.cells(i));
    write_table(radio.get(), t.table, t.columns, rows);
    auto page = t.make(radio.get());
    page->load();
    page->list->SetCursor(1);
    page->resize(640, 400);
    nm_dialog_test::screenshot(*page, (std::string("nm_pages/p10_list_") + t.table + ".png").c_str());
    // On a page of 640 by 400 the list fills the width and leaves the bottom 35 pixels free.
    EXPECT_EQ(page->list->geometry(), QRect(0, 0, 640, 365));
    page->hide();
  }
  frm_config_dhcp_static lease;
  frm_config_static_ip_route route;
  frm_config_iptables ip;
  frm_config_ebtables eb;
  frm_config_reset_date reset;
  const std::pair<QWidget*, const char*> dialogs[] = {
      {&lease, "dhcp"}, {&route, "route"}, {&ip, "iptables"}, {&eb, "ebtables"}, {&reset, "reset"}};
  for (const auto& [d, n] : dialogs) {
    nm_dialog_test::screenshot(*d, (std::string("nm_pages/p10_dialog_") + n + ".png").c_str());
    d->hide();
  }
}

// 1023 characters are the longest rule the store accepts. The page and the dialog set no limit
// themselves, so a longer one is refused only on save.
TEST(ListPages, RuleLengthLimitIsTheStores) {
  auto radio = radio_of("AP_BRIDGE");
  e_config_advanced_ebtables rules(nullptr, radio.get(), "advanced_ebtables");
  rules.add_row({std::string(1023, 'r')});
  std::string errors;
  ASSERT_TRUE(rules.save(errors)) << errors;
  rules.add_row({std::string(1024, 'r')});
  EXPECT_FALSE(rules.save(errors));
  // The message names the key that failed. Rows count from 0, so the second rule is ebtables_1.
  EXPECT_NE(errors.find("ebtables_1_rule --> "), std::string::npos);
  EXPECT_NE(errors.find(": failed validation"), std::string::npos);
  EXPECT_EQ(radio->config.rows(CFG_DB_ACTIVE, "ebtables"), 2);  // the row was added before its cell failed
  frm_config_ebtables d;
  // The dialog returns all 2000 characters, neither cutting nor refusing them.
  d.set_value(std::string(2000, 'x'));
  EXPECT_EQ(d.get_value().size(), 2000u);
}
