// The address-and-port family, IGMP, DNS and Modbus pages on real stores: loads, saves in key order,
// the first refusal, typing limits and the layout from the width functions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_advanced_rem_frame.h"
#include "pages/e_config_advanced_rem_services.h"
#include "pages11_fixture.h"

using namespace pages_test;

namespace {

// Tests the pages for single network services by loading them from a radio's store, editing the
// controls, saving and reading the keys back. Six pages share one base class, so a table of rows
// with a factory, keys and defaults lets the same tests run over all of them; the IGMP, DNS and
// Modbus pages have other controls and are handled separately. Radios built from a mode supply
// real defaults and validation, while free-text stores supply spellings that those would refuse.
// Pages keep working on the radio they were given, so it is created before them.
struct family_row {
  const char* cls;
  std::function<std::unique_ptr<e_config_advanced_rem_service>(radio_t*)> make;
  const char* box_text;
  const char* enable_key;
  const char* address_key;
  const char* port_key;
  bool enabled_default;
  const char* port_default;
};

// Wraps the construction of one page class behind the common base type, so that different classes
// fit in one table. The lambda keeps only the key's pointer, which is fine for the string literals
// used here; a temporary string would dangle.
template <class P>
std::function<std::unique_ptr<e_config_advanced_rem_service>(radio_t*)> maker(const char* key) {
  return [key](radio_t* r) { return std::make_unique<P>(nullptr, r, key); };
}

// Built on first use and shared by all the tests, so the rows are constant. Syslog is the odd one
// out: it is off by default, and its address is that of a remote server rather than one to bind
// to.
const std::vector<family_row>& family() {
  static const std::vector<family_row> rows = {
      {"http", maker<e_config_advanced_rem_http>("advanced_rem_http"), "HTTP Server On:", "HTTP_ENABLE",
       "HTTP_BIND_IP", "HTTP_PORT", true, "80"},
      {"https", maker<e_config_advanced_rem_https>("advanced_rem_https"), "HTTPS Server On:", "HTTPS_ENABLE",
       "HTTPS_BIND_IP", "HTTPS_PORT", true, "443"},
      {"ssh", maker<e_config_advanced_rem_ssh>("advanced_rem_ssh"), "SSH Server On:", "SSHD_ENABLE",
       "SSHD_BIND_IP", "SSHD_PORT", true, "22"},
      {"telnet", maker<e_config_advanced_rem_telnet>("advanced_rem_telnet"), "Telnet Server On:",
       "TELNETD_ENABLE", "TELNETD_BIND_IP", "TELNETD_PORT", true, "23"},
      {"iperf", maker<e_config_advanced_rem_iperf>("advanced_rem_iperf"), "IPerf Service On:", "IPERF_ENABLE",
       "IPERF_BIND_IP", "IPERF_PORT", true, "5201"},
      {"syslog", maker<e_config_advanced_rem_syslog>("advanced_rem_syslog"), "Remote Syslog On:",
       "SYSLOG_REMOTE_ENABLE", "SYSLOG_REMOTE_SERVER", "SYSLOG_REMOTE_PORT", false, "514"},
  };
  return rows;
}

const char* const test_modes[] = {"AP_MASQ", "STA_BRIDGE", "AP_VDLINK"};

std::string text_of(const QLineEdit& e) { return e.text().toStdString(); }

}  // namespace

// Runs all six pages in three modes. Besides the values shown, it checks that saving without an
// edit leaves the records alone.
TEST(RemServicePages, DefaultsLoadAndSaveBackUnchanged) {
  for (const char* mode : test_modes) {
    for (const family_row& f : family()) {
      SCOPED_TRACE(std::string(mode) + " " + f.cls);
      auto r = radio_of(mode);
      auto page = f.make(r.get());
      EXPECT_EQ(page->box->GetLabel().toStdString(), f.box_text);
      page->load();
      EXPECT_EQ(page->box->Get(), f.enabled_default ? 1 : 0);
      EXPECT_EQ(text_of(*page->address), "0.0.0.0");
      EXPECT_EQ(text_of(*page->port), f.port_default);
      // Taken after the load and before both saves, so a change made by either of them would show
      // up in the comparison at the end.
      const auto before = records(r.get());
      std::string errors;
      ASSERT_TRUE(page->save(errors)) << errors;
      ASSERT_TRUE(page->save(errors)) << errors;  // two in a row
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(changed_keys(before, records(r.get())).empty());
    }
  }
}

// The text "true" ticks the box in any letter case; everything else, "1" and the empty text
// included, leaves it clear. Saving then replaces the odd spelling by "true" or "false".
TEST(RemServicePages, BoxTextsInAnyCaseAndFieldsEdited) {
  struct row {
    const char* stored;
    int ticked;
  } rows[] = {{"true", 1}, {"TRUE", 1}, {"True", 1}, {"false", 0}, {"yes", 0}, {"1", 0}, {"", 0}};
  for (const family_row& f : family()) {
    for (const row& c : rows) {
      SCOPED_TRACE(std::string(f.cls) + " stored '" + c.stored + "'");
      // A store built from free text is needed here, since the built-in schemas refuse such
      // spellings and the page would never get to see them.
      auto r = radio_of_texts({{f.enable_key, c.stored}, {f.address_key, "0.0.0.0"}, {f.port_key, "80"}});
      auto page = f.make(r.get());
      page->load();
      EXPECT_EQ(page->box->Get(), c.ticked);
      page->address->setText("10.1.2.3");
      page->port->setText("8080");
      std::string errors;
      ASSERT_TRUE(page->save(errors)) << errors;
      EXPECT_EQ(get(r.get(), f.enable_key), c.ticked ? "true" : "false");
      EXPECT_EQ(get(r.get(), f.address_key), "10.1.2.3");
      EXPECT_EQ(get(r.get(), f.port_key), "8080");
    }
  }
}

TEST(RemServicePages, MissingKeyShowsMarkerWholeAndSavesItUnchanged) {
  // A store that lacks the port key: the five-character limit leaves the marker whole.
  auto r = radio_of_texts({{"HTTP_ENABLE", "true"}, {"HTTP_BIND_IP", "0.0.0.0"}});
  // The port key is not declared in this store at all, so the load has only the marker to show in
  // that edit.
  e_config_advanced_rem_http page(nullptr, r.get(), "advanced_rem_http");
  page.load();
  EXPECT_EQ(text_of(*page.port), MAGIC_NULL);
  std::string errors;
  EXPECT_FALSE(page.save(errors));  // the store knows no such key
  // The enable key comes before the port and was already written when the save failed, so a failed
  // save does not undo earlier keys.
  EXPECT_EQ(get(r.get(), "HTTP_ENABLE"), "true");
  EXPECT_NE(errors, "");
  // The built-in schema takes the marker for a number (as "no value"): written back as shown.
  auto m = radio_of("AP_MASQ");
  e_config_advanced_rem_http http(nullptr, m.get(), "advanced_rem_http");
  http.load();
  // Puts the marker in by hand. It is longer than five characters, which works because the limit
  // does not apply to text set from code.
  http.port->setText(QString::fromStdString(MAGIC_NULL));
  ASSERT_TRUE(http.save(errors)) << errors;
  EXPECT_EQ(get(m.get(), "HTTP_PORT"), MAGIC_NULL);
}

// Save writes the enable key, then the address, then the port, and stops at the first refusal. The
// index k says which of them gets the bad value.
TEST(RemServicePages, RefusalAtEachKeyLeavesEarlierWrittenAndLaterUntouched) {
  // HTTP keys in order; the refused value at key k.
  struct row {
    int k;
    const char* value;
    const char* reason;
  } rows[] = {{1, "10.0.0", "HTTP_BIND_IP --> 10.0.0: failed validation"},
              {2, "70000", "HTTP_PORT --> 70000: failed validation"},
              {2, "", "HTTP_PORT -->: failed validation"}};
  const char* keys[] = {"HTTP_ENABLE", "HTTP_BIND_IP", "HTTP_PORT"};
  for (const row& c : rows) {
    SCOPED_TRACE(c.value);
    auto r = radio_of("AP_MASQ");
    e_config_advanced_rem_http page(nullptr, r.get(), "advanced_rem_http");
    page.load();
    // All three controls are moved away from the stored defaults, so for each key the store shows
    // whether its write took place.
    page.box->Set(0);
    page.address->setText("10.9.9.9");
    page.port->setText("81");
    (c.k == 1 ? static_cast<QLineEdit*>(page.address.get()) : page.port.get())->setText(c.value);
    // Starts with text already in the string, to show that save appends the reason and keeps what
    // the caller had gathered.
    std::string errors = "before:";
    const bool ok = page.save(errors);
    // Either outcome is allowed for an empty port. If the store takes it, the empty value must
    // have been stored and the checks for a refusal do not apply.
    if (c.k == 2 && std::string(c.value).empty() && ok) {
      // The store may take an empty port: then nothing to refuse here.
      EXPECT_EQ(get(r.get(), "HTTP_PORT"), "");
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(errors.substr(0, 7), "before:");
    EXPECT_EQ(errors.find("before:", 1), std::string::npos);
    EXPECT_EQ(errors, std::string("before:") + c.reason);
    EXPECT_EQ(get(r.get(), keys[0]), "false");
    EXPECT_EQ(get(r.get(), keys[1]), c.k == 2 ? "10.9.9.9" : "0.0.0.0");
    EXPECT_EQ(get(r.get(), keys[2]), "80");
  }
}

// One radio serves all the pages, since without an active store no save can leave anything behind
// for the next page.
TEST(RemServicePages, RadioWithoutActive) {
  auto r = radio_without_active();
  cfgdb_last_error();
  for (const family_row& f : family()) {
    SCOPED_TRACE(f.cls);
    auto page = f.make(r.get());
    // Ticked beforehand, so the clear box after the load proves that the load itself reset it and
    // that it was not just never touched.
    page->box->Set(1);
    page->load();
    EXPECT_EQ(page->box->Get(), 0);
    EXPECT_EQ(text_of(*page->address), MAGIC_NULL);
    EXPECT_EQ(text_of(*page->port), MAGIC_NULL);
    std::string errors;
    EXPECT_FALSE(page->save(errors));
    EXPECT_EQ(errors, MAGIC_NULL);  // no reason pending
  }
  e_config_advanced_rem_igmp_snoop igmp(nullptr, r.get(), "advanced_rem_igmp_snoop");
  e_config_advanced_rem_dns dns(nullptr, r.get(), "advanced_rem_dns");
  e_config_advanced_rem_modbus modbus(nullptr, r.get(), "advanced_rem_modbus");
  // The three pages differ in type, so they are driven through their base class.
  for (e_config* p : std::initializer_list<e_config*>{&igmp, &dns, &modbus}) {
    p->load();
    std::string errors;
    EXPECT_FALSE(p->save(errors));
  }
  // The missing value is not "true", so the list falls to "Big", although a fresh page starts with
  // "Little".
  EXPECT_EQ(modbus.endian->currentText().toStdString(), "Big");
  EXPECT_EQ(text_of(*dns.domain), MAGIC_NULL);
}

// Limits hold back the user's keystrokes and leave alone whatever a load puts in, so a long stored
// value is never cut on screen.
TEST(RemServicePages, TypingLimitsActOnTypingOnly) {
  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_http http(nullptr, r.get(), "advanced_rem_http");
  http.port->setText("");
  http.port->setFocus();
  // The letter is dropped and does not use up a place: 1, 2, 3, 4 and 5 fill the field, and 6 and
  // 7 are refused.
  QTest::keyClicks(http.port.get(), "12a34567");
  EXPECT_EQ(text_of(*http.port), "12345");  // letters filtered, five characters at most
  e_config_advanced_rem_dns dns(nullptr, r.get(), "advanced_rem_dns");
  const std::string long_domain(300, 'd');
  dns.domain->setText(QString::fromStdString(long_domain));
  EXPECT_EQ(text_of(*dns.domain), long_domain);
  dns.domain->setText("");
  // Of 260 typed characters 255 are kept, while the 300 set from code above stayed whole.
  QTest::keyClicks(dns.domain.get(), QString(QString::fromStdString(std::string(260, 'e'))));
  EXPECT_EQ(dns.domain->text().size(), 255);
}

// These pages do not fit the family table, so each gets its own cases with its own keys and
// controls.
TEST(RemServicePages, IgmpDnsAndModbus) {
  {
    auto r = radio_of("STA_BRIDGE");
    e_config_advanced_rem_igmp_snoop page(nullptr, r.get(), "advanced_rem_igmp_snoop");
    page.load();
    EXPECT_EQ(page.box->Get(), 0);
    page.box->Set(1);
    std::string errors;
    ASSERT_TRUE(page.save(errors));
    EXPECT_EQ(get(r.get(), "IGMP_SNOOP"), "true");
    // The upper-case spelling is read as on, and the save brings it into the usual lower-case
    // form.
    auto t = radio_of_texts({{"IGMP_SNOOP", "TRUE"}});
    e_config_advanced_rem_igmp_snoop upper(nullptr, t.get(), "advanced_rem_igmp_snoop");
    upper.load();
    EXPECT_EQ(upper.box->Get(), 1);
    ASSERT_TRUE(upper.save(errors));
    EXPECT_EQ(get(t.get(), "IGMP_SNOOP"), "true");
  }
  // The DNS server is on by default only in the first of these modes, so the expected box and the
  // saved value depend on the mode.
  struct dns_row {
    const char* mode;
    int server;
  } dns_rows[] = {{"AP_MASQ", 1}, {"STA_BRIDGE", 0}, {"AP_VDLINK", 0}};
  for (const dns_row& d : dns_rows) {
    SCOPED_TRACE(d.mode);
    auto r = radio_of(d.mode);
    e_config_advanced_rem_dns page(nullptr, r.get(), "advanced_rem_dns");
    page.load();
    EXPECT_EQ(page.client->Get(), 0);
    EXPECT_EQ(page.server->Get(), d.server);
    EXPECT_EQ(text_of(*page.domain), "");
    EXPECT_EQ(text_of(*page.server1), "");
    EXPECT_EQ(text_of(*page.server2), "");
    page.client->Set(1);
    page.domain->setText("plant.example");
    page.server1->setText("10.0.0.53");
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(get(r.get(), "DNS_CLIENT_ENABLE"), "true");
    // The server box was not touched, so the mode's own default must come back even though other
    // keys on the page were edited.
    EXPECT_EQ(get(r.get(), "DNS_SERVER_ENABLE"), d.server ? "true" : "false");
    EXPECT_EQ(get(r.get(), "DNS_DOMAIN"), "plant.example");
    EXPECT_EQ(get(r.get(), "DNS_SERVER1"), "10.0.0.53");
    EXPECT_EQ(get(r.get(), "DNS_SERVER2"), "");
  }
  // Only "true", in any letter case, selects "Little". A missing value shows "Big" like any other
  // text, and saving turns it into a stored "false".
  struct modbus_row {
    const char* stored;  // nullptr: key removed by a radio without it (missing marker)
    const char* shown;
    const char* saved;
  } modbus_rows[] = {{"TRUE", "Little", "true"}, {"true", "Little", "true"}, {"false", "Big", "false"},
                     {"yes", "Big", "false"},   {"", "Big", "false"},        {nullptr, "Big", "false"}};
  for (const modbus_row& m : modbus_rows) {
    SCOPED_TRACE(m.stored ? m.stored : "(missing)");
    std::vector<std::pair<std::string, std::string>> values = {{"modbus_enabled", "true"}, {"modbus_ip", "0.0.0.0"}};
    if (m.stored) values.emplace_back("modbus_little_endian", m.stored);
    // For the missing case the key is declared but gets no value. Without the declaration the save
    // could not write it, as with the HTTP port above.
    auto r = radio_of_texts(values, m.stored ? std::vector<std::string>{} : std::vector<std::string>{"modbus_little_endian"});
    e_config_advanced_rem_modbus page(nullptr, r.get(), "advanced_rem_modbus");
    // The starting choice is "Little", so a "Big" after the load must come from the load.
    EXPECT_EQ(page.endian->currentText().toStdString(), "Little");  // fresh page
    page.load();
    EXPECT_EQ(page.endian->currentText().toStdString(), m.shown);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(get(r.get(), "modbus_little_endian"), m.saved);
    EXPECT_EQ(get(r.get(), "modbus_enabled"), "true");
    EXPECT_EQ(get(r.get(), "modbus_ip"), "0.0.0.0");
  }
}

// Expected positions are computed from the same width functions for whatever font is in use: a
// margin of 10, rows 30 apart and 25 high, and a gap of 5 between label and field.
TEST(RemServicePages, LayoutFromTheWidthFunctions) {
  auto r = radio_of("AP_MASQ");
  for (const family_row& f : family()) {
    SCOPED_TRACE(f.cls);
    auto page = f.make(r.get());
    // The address label sets the width of the whole label column; the port label gets the same L,
    // so both fields start at one x.
    const int L = Upp::static_text_width(*page->address_label, -1, 0);
    const int F = Upp::edit_ctrl_width(*page->address, "FFFFFFFFFFFFFFFF", -1, 0);
    EXPECT_EQ(page->address_label->geometry(), QRect(10, 40, L, 25));
    EXPECT_EQ(page->address->geometry(), QRect(10 + L + 5, 40, F, 25));
    EXPECT_EQ(page->port_label->geometry(), QRect(10, 70, L, 25));
    EXPECT_EQ(page->port->geometry(), QRect(10 + L + 5, 70, F, 25));
    EXPECT_EQ(page->box->geometry().topLeft(), QPoint(10, 10));
    // The box itself stands at the field column.
    EXPECT_EQ(page->box->geometry().x() + page->box->CheckImageRect().x(), 10 + L + 5);
    EXPECT_TRUE(page->box->label_first);
    EXPECT_EQ(page->box->gap, 5);
  }
  // A page with a single box has no field column to line up with, so the box just takes its
  // minimum width.
  e_config_advanced_rem_igmp_snoop igmp(nullptr, r.get(), "advanced_rem_igmp_snoop");
  EXPECT_EQ(igmp.box->geometry(), QRect(10, 10, igmp.box->GetMinSize().width(), 25));
  e_config_advanced_rem_dns dns(nullptr, r.get(), "advanced_rem_dns");
  {
    // On this page the label of the second server sets the column, and the fields, along with the
    // client's check image, start 5 to the right of it.
    const int L = Upp::static_text_width(*dns.server2_label, -1, 0);
    const int F = Upp::edit_ctrl_width(*dns.server1, "FFFFFFFFFFFFFFFF", -1, 0);
    EXPECT_EQ(dns.server->geometry().y(), 40);
    EXPECT_EQ(dns.domain->geometry(), QRect(10 + L + 5, 70, F, 25));
    EXPECT_EQ(dns.server1->geometry(), QRect(10 + L + 5, 100, F, 25));
    EXPECT_EQ(dns.server2->geometry(), QRect(10 + L + 5, 130, F, 25));
    EXPECT_EQ(dns.client->geometry().x() + dns.client->CheckImageRect().x(), 10 + L + 5);
  }
  e_config_advanced_rem_modbus modbus(nullptr, r.get(), "advanced_rem_modbus");
  {
    const int L = Upp::text_width(modbus.address_label->font(), "Modbus Sevice On:", -1, 0);
    const int F = Upp::edit_ctrl_width(*modbus.address, "FFFFFFFFFFFFFFFF", -1, 0);
    // The byte order list stands in the first field row, so the address is one row lower here than
    // on the family's pages.
    EXPECT_EQ(modbus.endian->geometry(), QRect(10 + L + 5, 40, F, 25));
    EXPECT_EQ(modbus.address->geometry(), QRect(10 + L + 5, 70, F, 25));
    EXPECT_EQ(modbus.box->geometry().x() + modbus.box->CheckImageRect().x(), 10 + L + 5);
  }
  // Children in declaration order (also the focus order).
  e_config_advanced_rem_http http(nullptr, r.get(), "advanced_rem_http");
  const QObjectList kids = http.children();
  std::vector<QObject*> widgets;
  // children() also returns objects that are not widgets, so these are left out before positions
  // are compared.
  for (QObject* o : kids)
    if (o->isWidgetType()) widgets.push_back(o);
  // Has to stop the test if widgets are missing, as the checks below index up to 4.
  ASSERT_GE(widgets.size(), 5u);
  EXPECT_EQ(widgets[0], http.box.get());
  EXPECT_EQ(widgets[1], http.address_label.get());
  EXPECT_EQ(widgets[2], http.address.get());
  EXPECT_EQ(widgets[3], http.port_label.get());
  EXPECT_EQ(widgets[4], http.port.get());
}

// Each page is loaded before its picture is taken, so the images show a mode's defaults and not
// empty controls.
TEST(RemServicePages, Screenshots) {
  auto r = radio_of("AP_MASQ");
  for (const family_row& f : family()) {
    auto page = f.make(r.get());
    page->load();
    shot(*page, std::string("rem_") + f.cls, QSize(420, 120));
  }
  e_config_advanced_rem_igmp_snoop igmp(nullptr, r.get(), "advanced_rem_igmp_snoop");
  igmp.load();
  shot(igmp, "rem_igmp", QSize(420, 60));
  e_config_advanced_rem_dns dns(nullptr, r.get(), "advanced_rem_dns");
  dns.load();
  shot(dns, "rem_dns", QSize(420, 180));
  e_config_advanced_rem_modbus modbus(nullptr, r.get(), "advanced_rem_modbus");
  modbus.load();
  shot(modbus, "rem_modbus", QSize(420, 120));
}
