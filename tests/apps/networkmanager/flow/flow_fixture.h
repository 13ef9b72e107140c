#pragma once
// Drives the Radio Editor as a user does: the tab bar, the hubs' options by their labels, a page's
// control found by its caption, typing, ticking and choosing, Next and Back; entry dialogs answered
// from inside their modal run. One table of (path, field, value, key) rows names what each
// advanced page is edited with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "pages/e_config.h"
#include "pages/frm_diag_radio_editor.h"
#include "pages_fixture.h"

namespace flow_test {

using namespace pages_test;

// One edit of an advanced page: the hub options from "advanced_select" to the page, the control's
// caption and what goes into it, and where the page's save puts it.
struct page_edit {
  std::vector<std::string> path;
  std::string page;   // the page key the path leads to
  std::string field;  // a text's or a box's caption; "Add" on a list page
  std::string value;  // typed or chosen text; "toggle" flips a box
  std::string key;    // the key in "active"; a list page's table
  std::string stored; // what the key holds after Next; for a box, its truth after the flip
  std::string column = {};                                      // list pages: the column holding `stored`
  std::vector<std::pair<std::string, std::string>> entry = {};  // list pages: the entry dialog's fields
  std::string seed = {};  // stored before the editor opens; the loaded page must show it
};

inline const std::string REMOTE = "Remote Access && Services";

// The twelve remote-service pages, each reached through the remote-service hub.
inline std::vector<page_edit> service_rows() {
  return {
      {{REMOTE, "Discovery Service"}, "advanced_rem_discover", "Discovery Port:", "20002", "security_discover_port",
       "20002", {}, {}, "20001"},
      {{REMOTE, "DNS Service"}, "advanced_rem_dns", "Domain:", "site.example", "DNS_DOMAIN", "site.example", {}, {},
       "seed.example"},
      {{REMOTE, "HTTP Service"}, "advanced_rem_http", "HTTP Port:", "8082", "HTTP_PORT", "8082", {}, {}, "8081"},
      {{REMOTE, "HTTPS Service"}, "advanced_rem_https", "HTTPS Port:", "9443", "HTTPS_PORT", "9443", {}, {}, "8443"},
      {{REMOTE, "IGMP Snoop Service"}, "advanced_rem_igmp_snoop", "IGMP Snoop On:", "toggle", "IGMP_SNOOP", "false", {},
       {}, "true"},
      {{REMOTE, "IPerf Service"}, "advanced_rem_iperf", "IPerf Port:", "5203", "IPERF_PORT", "5203", {}, {}, "5202"},
      {{REMOTE, "Modbus Service"}, "advanced_rem_modbus", "Endianness:", "Big", "modbus_little_endian", "false", {}, {},
       "true"},
      {{REMOTE, "NTP Service"}, "advanced_rem_ntp", "Remote NTP Server:", "ntp2.example", "NTP_SERVER", "ntp2.example",
       {}, {}, "ntp1.example"},
      {{REMOTE, "Remote Syslog Service"}, "advanced_rem_syslog", "Remote Syslog Port:", "516", "SYSLOG_REMOTE_PORT",
       "516", {}, {}, "515"},
      {{REMOTE, "SSH Service"}, "advanced_rem_ssh", "SSH Port:", "2223", "SSHD_PORT", "2223", {}, {}, "2222"},
      {{REMOTE, "STP Daemon Service"}, "advanced_rem_stp", "STP Hello Time:", "4", "STP_HELLO", "4", {}, {}, "3"},
      {{REMOTE, "Telnet Service"}, "advanced_rem_telnet", "Telnet Port:", "2324", "TELNETD_PORT", "2324", {}, {},
       "2323"},
  };
}

// "wlan0 device" under "Wireless LAN Settings:" (the first of the two options of that label; the
// second, under "Network Settings:", is the device page).
inline std::vector<page_edit> rf_rows() {
  return {
      {{"wlan0 device"}, "advanced_wlan0_rf", "Short Retries:", "9", "wlan0_max_retries_short", "9", {}, {}, "8"},
      {{"wlan0 device"}, "advanced_wlan0_rf", "Beacon Interval:", "250", "wlan0_AP_BCNINT", "250", {}, {}, "150"},
  };
}

inline page_edit vdl_row() {
  return {{"wlan0 Vinntro Dirrect Link"}, "advanced_vdl", "Timeout:", "45", "wlan0_vdl_timeout", "45", {}, {}, "44"};
}

// The device, global, TCP and serial pages.
inline std::vector<page_edit> settings_rows() {
  return {
      {{"Global Variables"}, "advanced_global", "Radio ID:", "flow-radio", "ADMIN_NICKNAME", "flow-radio"},
      {{"eth0 device"}, "advanced_eth0", "IP Address:", "10.9.8.7", "eth0_IPADDR", "10.9.8.7"},
      {{"eth1 device"}, "advanced_eth1", "IP Address:", "10.9.9.7", "eth1_IPADDR", "10.9.9.7"},
      {{"wlan0 device#2"}, "advanced_wlan0", "IP Address:", "10.9.10.7", "wlan0_IPADDR", "10.9.10.7"},
      {{"br0 device"}, "advanced_br0", "Bridge Priority:", "12", "br0_BRIDGE_PRIORITY", "12"},
      {{"br1 device"}, "advanced_br1", "Bridge Priority:", "11", "br1_BRIDGE_PRIORITY", "11"},
      {{"br2 device"}, "advanced_br2", "Bridge Priority:", "10", "br2_BRIDGE_PRIORITY", "10"},
      {{"TCP"}, "advanced_tcp", "TCP Window Size:", "65000", "netfilter_tcp_window_size", "65000"},
      {{"RS-232"}, "advanced_rs232", "Destination Port:", "4002", "sp0_IPPORT", "4002"},
  };
}

// The list pages: a row added through the page's entry dialog.
inline std::vector<page_edit> list_rows() {
  return {
      {{"DHCP Static IP(s)"}, "advanced_dhcp_static", "Add", "", "DHCP_STATIC", "00:11:22:33:44:55", "mac",
       {{"MAC:", "00:11:22:33:44:55"}, {"IP:", "192.168.7.20"}}},
      {{"Static IP routes"}, "advanced_static_ip", "Add", "", "routes", "10.20.0.0", "network",
       {{"Network:", "10.20.0.0"}, {"Netmask:", "255.255.0.0"}, {"Gateway:", "10.0.0.254"}}},
      {{"Iptables Setup"}, "advanced_iptables", "Add", "", "iptables", "-A INPUT -p tcp --dport 7777 -j ACCEPT", "rule",
       {{"IP Table Entry:", "-A INPUT -p tcp --dport 7777 -j ACCEPT"}}},
      {{"Ebtables Setup"}, "advanced_ebtables", "Add", "", "ebtables", "-A FORWARD -p IPv4 -j ACCEPT", "rule",
       {{"EB Table Entry:", "-A FORWARD -p IPv4 -j ACCEPT"}}},
      {{REMOTE, "Reset Date Service"}, "advanced_rem_reset_date", "Add", "", "rst_date", "37", "minute",
       {{"Minute:", "37"}, {"Hour:", "4"}}},
  };
}

// What the row's key holds: the value, or for a list page the column's rows joined by blanks.
inline std::string stored_of(radio_t* r, const page_edit& row) {
  if (row.column.empty()) return get(r, row.key);
  std::string list;
  if (!r->config.getlist(CFG_DB_ACTIVE, row.key, row.column, " ", list)) return "<no list>";
  return list;
}
// Whether the key holds what the row's edit put there.
inline bool holds_edit(radio_t* r, const page_edit& row) {
  const std::string v = stored_of(r, row);
  return row.column.empty() ? v == row.stored : v.find(row.stored) != std::string::npos;
}

// ---------------------------------------------------------------- finding controls

inline QRect rect_in(const QWidget* w, const QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }

inline QString caption_of(const QWidget* w) {
  if (auto* o = qobject_cast<const Upp::eOption*>(w)) return o->GetLabel();
  if (auto* t = qobject_cast<const Upp::eStaticText*>(w)) return t->GetText();
  return {};
}

// Widgets of the page a user can see (hidden rows and panels do not count), in creation order.
template <class W>
std::vector<W*> seen(QWidget* page) {
  std::vector<W*> out;
  for (W* w : page->findChildren<W*>())
    if (w->isVisibleTo(page) && !w->geometry().isEmpty()) out.push_back(w);
  return out;
}

inline bool editable(QWidget* w) {
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
         qobject_cast<Upp::eOption*>(w);
}

// The option of a hub with that label, the first one; "label#2" is the second of that label.
inline Upp::eOption* option_labelled(QWidget* page, const std::string& label) {
  const size_t hash = label.rfind('#');
  const std::string text = hash == std::string::npos ? label : label.substr(0, hash);
  int skip = hash == std::string::npos ? 0 : std::stoi(label.substr(hash + 1)) - 1;
  for (Upp::eOption* o : seen<Upp::eOption>(page))
    if (o->GetLabel().toStdString() == text && skip-- == 0) return o;
  return nullptr;
}

// The control a caption names: a box with that caption, else the control on the caption's row
// nearest to its right, else the nearest one below it.
inline QWidget* field_of(QWidget* page, const std::string& caption) {
  const QString want = QString::fromStdString(caption);
  for (Upp::eOption* o : seen<Upp::eOption>(page))
    if (o->GetLabel() == want) return o;
  for (QWidget* label : seen<QWidget>(page)) {
    if (!qobject_cast<Upp::eStaticText*>(label) || caption_of(label) != want) continue;
    const QRect l = rect_in(label, page);
    QWidget* best = nullptr;
    int best_d = INT_MAX;
    for (QWidget* w : seen<QWidget>(page)) {
      if (!editable(w) || w == label || (!caption_of(w).isEmpty() && qobject_cast<Upp::eOption*>(w))) continue;
      const QRect r = rect_in(w, page);
      int d = INT_MAX;
      if (r.left() >= l.right() - 2 && r.top() < l.bottom() && r.bottom() > l.top()) d = r.left() - l.right();
      else if (r.top() >= l.bottom() - 2 && r.left() < l.right() + 200) d = 100000 + (r.top() - l.bottom());
      if (d < best_d) best_d = d, best = w;
    }
    if (best) return best;
  }
  return nullptr;
}

inline QPushButton* button_of(QWidget* page, const std::string& text) {
  for (QPushButton* b : seen<QPushButton>(page))
    if (b->text().toStdString() == text) return b;
  return nullptr;
}

// Scrolls a scrolling page so that the control is in view.
inline void bring_into_view(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      area->ensureWidgetVisible(w);
      return;
    }
}

// ---------------------------------------------------------------- acting on them

inline void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

// What a control shows: its text, its entry, or "true"/"false" for a box.
inline std::string shown_value(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText().toStdString();
  if (auto* o = qobject_cast<Upp::eOption*>(w)) return o->Get() ? "true" : "false";
  return {};
}

// Types into a text field over its whole text, flips a box ("toggle"), or walks a drop list with
// the arrow keys to the entry of that text.
inline void enter(QWidget* w, const std::string& value) {
  bring_into_view(w);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, QString::fromStdString(value));
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    const QString want = QString::fromStdString(value);
    for (int i = 0; i < 2 * c->count() && c->currentText() != want; ++i)
      QTest::keyClick(c, i < c->count() ? Qt::Key_Down : Qt::Key_Up);
  } else if (auto* o = qobject_cast<Upp::eOption*>(w)) {
    click(o);
  } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
    QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(t, QString::fromStdString(value));
  }
}

// Runs step on the next modal window other than `besides` (and of that title, when one is
// given) once it is up, from inside its run.
inline void when_modal(QWidget* besides, std::function<void(QWidget*)> step, const std::string& title = {},
                       int tries = 1500) {
  QTimer::singleShot(10, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != besides && w->isVisible() && (title.empty() || w->windowTitle().toStdString() == title)) {
      step(w);
      return;
    }
    if (tries <= 0) {
      ADD_FAILURE() << "no modal window " << title << " came up";
      return;
    }
    when_modal(besides, step, title, tries - 1);
  });
}

// ---------------------------------------------------------------- the editor

struct editor_driver {
  frm_diag_radio_editor& d;

  std::string status() const { return d.status->label.GetText().toStdString(); }
  std::string page() const { return d.advanced_page ? d.advanced_page->name : std::string(); }
  std::string basic_page() const { return d.basic_page ? d.basic_page->name : std::string(); }

  void tab(int i) {
    QTabBar* bar = d.tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  }
  void next() { click(d.next_button); }
  void back() { click(d.back_button); }
  void commit() { click(d.commit_button); }

  // Back on the advanced tab until it leads nowhere: the advanced selection page.
  void to_advanced_start() {
    for (int guard = 0; guard < 5 && d.back_button->isEnabled(); ++guard) back();
  }

  // Along the row's hub options to its page; false (with a failure) when an option is missing.
  bool reach(const page_edit& row) {
    to_advanced_start();
    if (page() != "advanced_select") {
      ADD_FAILURE() << "not back on the selection page but on " << page();
      return false;
    }
    for (const std::string& label : row.path) {
      Upp::eOption* o = option_labelled(d.advanced_page, label);
      if (!o) {
        ADD_FAILURE() << "no option \"" << label << "\" on " << page();
        return false;
      }
      click(o);
      next();
    }
    if (page() != row.page) {
      ADD_FAILURE() << row.path.back() << " led to " << page() << ", not " << row.page;
      return false;
    }
    return true;
  }

  // Reaches the row's page, checks what it loaded, edits it and presses Next; true when the page
  // saved (back on its hub with an empty status).
  bool apply(const page_edit& row, const std::string& shot_name = {}) {
    SCOPED_TRACE(row.page + " / " + row.field);
    if (!reach(row)) return false;
    e_config* p = d.advanced_page;
    if (!row.entry.empty()) {
      QPushButton* add = button_of(p, row.field);
      if (!add) {
        ADD_FAILURE() << "no button " << row.field;
        return false;
      }
      when_modal(&d, [row](QWidget* dialog) {
        for (const auto& [caption, value] : row.entry) {
          QWidget* f = field_of(dialog, caption);
          if (!f) {
            ADD_FAILURE() << "no field " << caption << " in " << dialog->windowTitle().toStdString();
            continue;
          }
          enter(f, value);
        }
        if (QPushButton* ok = button_of(dialog, "OK")) click(ok);
        if (dialog->isVisible()) {
          ADD_FAILURE() << "the entry dialog refused the row";
          if (QPushButton* cancel = button_of(dialog, "Cancel")) click(cancel);
        }
      });
      click(add);
    } else {
      QWidget* f = field_of(p, row.field);
      if (!f) {
        ADD_FAILURE() << "no field " << row.field;
        return false;
      }
      // A drop list shows an entry, not the stored text.
      const bool list = qobject_cast<QComboBox*>(f) != nullptr;
      if (!row.seed.empty() && !list) {
        EXPECT_EQ(shown_value(f), row.seed);
      }
      enter(f, row.value);
      if (row.value != "toggle") {
        EXPECT_EQ(shown_value(f), row.value);
      }
    }
    if (!shot_name.empty()) {
      QDir().mkpath("/tmp/nm_flow");
      QApplication::processEvents();  // the scroll areas settle their bars first
      d.grab().save(QString::fromStdString("/tmp/nm_flow/" + shot_name + ".png"));
    }
    next();
    EXPECT_EQ(status(), "Status: ");
    const bool hub = page() == "advanced_select" || page() == "advanced_remote";
    EXPECT_TRUE(hub) << "Next stayed on " << page();
    return hub && status() == "Status: ";
  }
};

// The radio editor that is up as the active modal window.
inline frm_diag_radio_editor* radio_editor_up() {
  return dynamic_cast<frm_diag_radio_editor*>(QApplication::activeModalWidget());
}

}  // namespace flow_test
