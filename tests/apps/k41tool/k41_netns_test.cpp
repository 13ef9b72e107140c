// The K41 tool's jobs end to end: the real window talks to the K41 simulator in the radios'
// namespace over a veth pair. Every body runs in namespaces of its own with its own QApplication.
#include "frm_main.h"
#include "k41_test_support.h"

#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "shell/prompts.h"
#include "sim/netns_harness.h"
#include "support/close_support.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test sits in a nested #if because a
// compiler without that macro could not parse the call inside one combined condition.
#define K41_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC sets a macro of its own instead. Defining K41_SANITIZED twice with the same value is a legal
// redefinition, so both branches may apply at once.
#define K41_SANITIZED 1
#endif

namespace {

using orvane::sim::peer_ns;
using orvane::sim::run_isolated;
using orvane::sim::simulator;

// The ip_addr key, some scripts and the expected window title repeat this address as plain text,
// so they have to change together with it.
constexpr const char* kRadio = "10.41.0.2";
// The simulator gets this as its second address; the from_alt faults answer from it, and the tool
// must not accept those answers.
constexpr const char* kAlt = "10.41.0.3";
// The radio's interface carries this address from the start, so the read-back after an address
// change can reach the simulator there.
constexpr const char* kNewAddress = "10.41.0.5";

// One request line of the simulator's log.
struct logged {
  // In seconds, while the window's periods are in microseconds: a pause of 2'000'000 is checked as
  // a difference of 2.0.
  double time = 0;
  // The form is "bare", "route" or "remote". The command is the rest of the line, blanks included,
  // and the note stays empty unless the line was marked as ignored.
  std::string form, route, source, command, note;
  int length = 0;
};

std::vector<logged> parse_log(const std::string& text) {
  std::vector<logged> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    logged r;
    l >> r.time >> r.form >> r.route >> r.source >> r.length;
    // The formatted reads stop before the blank that follows the length, so the command arrives
    // with that blank in front and it is removed below.
    std::getline(l, r.command);
    if (!r.command.empty() && r.command[0] == ' ') r.command.erase(0, 1);
    // rfind from position 0 matches at the start of the command only. The marker is 8 characters
    // long with its blank, and erasing it leaves the bare command.
    if (r.command.rfind("ignored ", 0) == 0) {
      r.note = "ignored";
      r.command.erase(0, 8);
    }
    out.push_back(r);
  }
  return out;
}

// Drops the lines marked as ignored, so that tests can address requests by index. A request that a
// fault leaves without an answer stays in the result, which is how the retries of a silent radio
// can be counted.
std::vector<logged> answered(const std::vector<logged>& log) {
  std::vector<logged> out;
  for (const logged& r : log)
    if (r.note.empty()) out.push_back(r);
  return out;
}

// Each row holds a key, its value and the text that follows the value in the radio's answer; the
// tool takes the type and limits from that text, so ",I32" makes baud a VT_I32. The string has to
// end with the closing bracket, because one test inserts a further row just before it.
std::string default_keys_json() {
  return R"([["model", "1", ""], ["version", "202203171222", ""], ["s/n", "14000", ", ROSTR"],
             ["sdi", "5", ",U8"], ["frequency", "460.12500", ",D"],
             ["baud", "9600", ",I32"], ["ident", "tower", ",STR"], ["ip_addr", "10.41.0.2", ",IP"],
             ["passp", "59604172", ",S"], ["rfpower", "8", ",COMBO 1 8,:1W,2W,"]])";
}

// Builds the 512-byte table image as 1,024 hex digits. The offsets fit 64 rows in each part: three
// bytes a row up to 0xC0, four bytes a row up to 0x1C0, and one byte a row up to 0x200.
std::string image_hex() {
  std::string img(1024, '0');
  // Writes one byte as two digits, the high half first: put(0xC1, 10) sets digits 386 and 387 to
  // "0a". The offset must stay below 512 and the value within 0 to 255, as neither is checked.
  auto put = [&img](int offset, int value) {
    static const char* hex = "0123456789abcdef";
    img[2 * offset] = hex[value >> 4];
    img[2 * offset + 1] = hex[value & 15];
  };
  put(0, 1), put(1, 2), put(2, 3);          // route 1: repeaters 1, 2, 3
  put(0xC0, 1), put(0xC1, 10), put(0xC2, 20), put(0xC3, 1);  // append 1, group on
  // This byte comes back as the group destination of the first append row, where the direct read
  // expects 33.
  put(0x1C0, 33);
  return img;
}

// The keys, faults and extra lines are pasted in unquoted, so each must be valid JSON already;
// "{}" means no faults. The simulated reboot takes 150 ms, less than the 400 ms pauses set in
// tool, so the radio is back before the read-back starts.
std::string sim_json(const std::string& keys, const std::string& faults, const std::string& extra = "[]") {
  return std::string("{\"address\": \"") + kRadio + "\", \"alt_address\": \"" + kAlt + "\", \"keys\": " + keys +
         ", \"extra_lines\": " + extra + ", \"image\": \"" + image_hex() + "\", \"reboot_ms\": 150, \"faults\": " +
         faults + "}";
}

// The radios' namespace with the simulator, joined to ours by one veth pair.
struct radio_lab {
  // Declared before the simulator, which is started with a pointer to it. Members are destroyed in
  // reverse, so the simulator goes first and its namespace after it.
  peer_ns peer;
  simulator sim;
  // Returns false at the first step that fails. Callers have to assert the result, since a test
  // going on without a simulator would only run into timeouts.
  bool up(const std::string& json) {
    if (!peer.ok()) return false;
    if (!orvane::sim::add_veth(peer, orvane::sim::unique_name("k41t"), "02:00:00:41:00:01", "k41r", "02:00:00:41:00:02", "10.41.0.1/24",
                               std::string(kRadio) + "/24"))
      return false;
    // Both further addresses are added before the simulator starts, so one can serve as a wrong
    // sender and the other as the radio's new address.
    for (const char* a : {kAlt, kNewAddress})
      if (peer.run({"ip", "addr", "add", std::string(a) + "/24", "dev", "k41r"}) != 0) return false;
    std::string error;
    if (!sim.start(&peer, json, &error, std::chrono::milliseconds(10000), "k41sim.py")) {
      // ADD_FAILURE records the reason without returning. The ASSERT macros cannot be used here,
      // because they return no value and this method returns bool.
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }
};

// A window with short periods and a record of its status texts.
struct tool {
  frm_main w;
  std::vector<std::string> statuses;
  // Shortens the periods so that retries and pauses take a second or two at most. The status texts
  // do not follow them: the window still announces 5 or 6 seconds while it waits 400 ms.
  tool() {
    w.timing.caller_timeout_us = 1'500'000;
    w.timing.readback_timeout_us = 1'000'000;
    w.timing.remote_pause_us = 300'000;
    w.timing.reset_pause_us = 400'000;
    w.timing.write_pause_us = 400'000;
    w.edit_ip->setText(QString::fromLatin1(kRadio));
    // The callback keeps the address of this object, so a tool has to stay where it was built. The
    // closing test therefore holds its tool through a pointer.
    w.WhenStatus = [this](const std::string& s) { statuses.push_back(s); };
  }
  // Runs the event loop while it waits, which the job needs for the calls it posts to the window.
  // Returns false when the time is up.
  bool wait_job(int ms = 30000) {
    // The job's last posted calls run before the window is idle again.
    return QTest::qWaitFor([this] { return w.job_finished() && w.edit_route->isEnabled(); }, ms);
  }
  // Reads the configuration and waits for the job to end.
  bool read() {
    w.config_read_action();
    // True says only that the job ended. A read that failed returns true as well, so a test has to
    // look at last() for the result.
    return wait_job();
  }
  // Looks through the whole record, because a status that a test waits for may already have been
  // replaced by a later one. The text must match completely.
  bool saw(const std::string& s) const { return std::find(statuses.begin(), statuses.end(), s) != statuses.end(); }
  // Gives an empty string before the first status, so comparing it with an expected text fails
  // cleanly instead of reading past the vector.
  std::string last() const { return statuses.empty() ? std::string() : statuses.back(); }
};



// The radio's namespace with the simulator, the application and a window, in this order.
struct session {
  // Members are built from here downwards and destroyed in reverse: the window goes before the
  // application it depends on, and the simulator is stopped last.
  radio_lab lab;
  // Initialised from lab.up(), so it has to follow lab. A test asserts it first, since a
  // constructor cannot report the failed set-up itself.
  bool up;
  k41_qt_app qt;
  k41_prompt_capture cap;
  tool t;
  explicit session(const std::string& json) : up(lab.up(json)) {}
};

// Calls the option's handler directly, as no click takes place, and then enters the route. With
// "1,2,3,4" the simulator logs the same text as the route of a request in the remote form.
void set_remote(frm_main& w, const char* route) {
  w.opt_remote->WhenAction();
  w.edit_route->setText(QString::fromLatin1(route));
}

// ---- reads ----

TEST(K41Netns, ReadDirectFillsTablesAndKeysAtOnce) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    radio_lab& lab = s.lab;
    tool& t = s.t;
    t.w.timing.remote_pause_us = 30'000'000;
    t.w.config_read_action();
    // Checked before the event loop runs again, so the window has to lock its fields and enable
    // Cancel within the call that starts the job.
    EXPECT_FALSE(t.w.edit_ip->isEnabled());
    EXPECT_TRUE(t.w.btn_cancel->isEnabled());
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.last(), "Read Config is done.");
    EXPECT_EQ(t.w.status_text(), QStringLiteral("Status: Read Config is done."));
    EXPECT_EQ(t.w.config_find("baud").value, "9600");
    EXPECT_EQ(t.w.config_find("baud").type, VT_I32);
    // The limit comes from the text after the value, ",COMBO 1 8,", and not from the value, which
    // happens to be 8 too.
    EXPECT_EQ(t.w.config_find("rfpower").max, 8);
    // The simulated answer does not contain this address, so the default has to come from the
    // tool's own knowledge of the key.
    EXPECT_EQ(t.w.config_find("ip_addr").default_text, "172.16.8.100");
    EXPECT_EQ(t.w.model_id, 1);
    EXPECT_EQ(t.w.fw_version, 202203171222);
    ASSERT_EQ(t.w.route_table->GetCount(), 64);
    ASSERT_EQ(t.w.append_table->GetCount(), 64);
    // Table rows count from 0 while the numbers shown count from 1: row 0 holds route 1 with the
    // image's bytes 1, 2 and 3, and row 63 shows the number 64.
    EXPECT_EQ(t.w.route_row(0)->repeater3.GetData().toInt(), 3);
    EXPECT_EQ(t.w.route_row(63)->row_number.GetData().toInt(), 64);
    EXPECT_EQ(t.w.append_row(0)->use_group.Get(), 1);
    EXPECT_EQ(t.w.append_row(0)->group_destination.GetData().toInt(), 33);
    EXPECT_FALSE(t.w.btn_cancel->isEnabled());
    EXPECT_TRUE(t.w.tab_main->isEnabled());
    EXPECT_EQ(t.w.windowTitle(), QStringLiteral("Orvane K41NB config Utility : 10.41.0.2"));
    // The log is handed over when the simulator stops, so this has to come after the last exchange
    // with the radio.
    const auto log = answered(parse_log(lab.sim.stop()));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].form, "bare");
    EXPECT_EQ(log[0].command, "ext_rt_app_r0064");
    EXPECT_EQ(log[0].source, "10.41.0.1:8889");
    EXPECT_EQ(log[1].command, "helpd all");
    // Directly the configuration request follows the table fill, without the remote pause (set
    // long here, so taking it by mistake could not pass for a slow fill).
    EXPECT_LT(log[1].time - log[0].time, 15.0);
  });
}

TEST(K41Netns, ReadThroughRemoteRouteWaitsBeforeTheConfiguration) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    radio_lab& lab = s.lab;
    tool& t = s.t;
    // Long enough to stand out from the time a read takes by itself; the log must then show at
    // least 2.0 seconds between the two requests.
    t.w.timing.remote_pause_us = 2'000'000;
    set_remote(t.w, "1,2,3,4");
    ASSERT_TRUE(t.read());
    EXPECT_EQ(t.last(), "Read Config is done.");
    const auto log = answered(parse_log(lab.sim.stop()));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].form, "remote");
    EXPECT_EQ(log[0].route, "1,2,3,4");
    EXPECT_EQ(log[1].form, "remote");
    EXPECT_EQ(log[1].command, "helpd all");
    EXPECT_GE(log[1].time - log[0].time, 2.0);
  });
}

TEST(K41Netns, ReadAtTheRealPeriods) {
#ifdef K41_SANITIZED
  GTEST_SKIP() << "the real periods are run in the normal build only";
#endif
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    // Built piece by piece rather than through session, because tool would replace the window's
    // own periods, which are what is tried here.
    radio_lab lab;
    ASSERT_TRUE(lab.up(sim_json(default_keys_json(), "{}")));
    k41_qt_app qt;
    frm_main w;
    w.edit_ip->setText(QString::fromLatin1(kRadio));
    w.config_read_action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.job_finished() && w.edit_route->isEnabled(); }, 20000));
    EXPECT_EQ(w.status_text(), QStringLiteral("Status: Read Config is done."));
  });
}

TEST(K41Netns, VersionWarningUpToTheThresholdOnly) {
  ORVANE_REQUIRE_NETNS();
  struct row {
    const char* version;
    std::size_t prompts;
  };
  // The two versions differ by one and mark the limit: the first is the last one that warns, the
  // second the first that does not.
  for (const row r : {row{"202201071035", 1}, row{"202201071036", 0}}) {
    SCOPED_TRACE(r.version);
    run_isolated([r] {
      // The radio reports a single key here, which is still a complete answer, so the read
      // succeeds with or without the warning.
      session s(sim_json(std::string("[[\"version\", \"") + r.version + "\", \"\"]]", "{}"));
      ASSERT_TRUE(s.up);
      ASSERT_TRUE(s.t.read());
      EXPECT_EQ(s.t.last(), "Read Config is done.");
      const auto& cap = s.cap;
      // Asserted rather than expected, because the checks below index the first prompt.
      ASSERT_EQ(cap.seen.size(), r.prompts);
      if (r.prompts) {
        EXPECT_EQ(cap.seen[0].title, QStringLiteral("Version Warning!!!"));
        EXPECT_TRUE(cap.seen[0].html.contains(QStringLiteral("Please update to 202203171222 or newer.")));
        EXPECT_EQ(cap.seen[0].buttons, QStringList{QStringLiteral("OK")});
      }
    });
  }
}

// ---- write, reset, factory ----

TEST(K41Netns, WriteSendsTablesAndKeysThenReadsBack) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    radio_lab& lab = s.lab;
    tool& t = s.t;
    ASSERT_TRUE(t.read());
    // Changed in the key table itself, with no control involved; the wizard's write has to take
    // baud from there.
    for (config_entry_t& e : t.w.keys)
      if (e.key == "baud") e.value = "4800";
    t.w.route_row(1)->repeater2.SetData(77);
    // Route 1 through the Routing panel's form (the Ethernet bridge form for this radio).
    t.w.eth_form.start->SetData(12);
    t.w.eth_form.end->SetData(13);
    // Forgets the texts of the first read, so that the list below describes the write and its
    // read-back alone.
    t.statuses.clear();
    t.w.config_write_action();
    ASSERT_TRUE(t.wait_job());
    const std::vector<std::string> want = {"Step 1 of 2: Write Route Table", "Step 2 of 2: Write Radio Config",
                                           "Waiting 6 Seconds for radio to fully reboot",
                                           "Step 1 of 2: Read Route Table", "Step 2 of 2: Read Radio Config",
                                           "Read Config is done."};
    EXPECT_EQ(t.statuses, want);
    EXPECT_EQ(t.w.config_find("baud").value, "4800");
    EXPECT_EQ(t.w.route_row(1)->repeater2.GetData().toInt(), 77);
    EXPECT_EQ(t.w.append_row(0)->route_number.GetData().toInt(), 1);
    EXPECT_EQ(t.w.append_row(0)->start_id.GetData().toInt(), 12);
    EXPECT_EQ(t.w.append_row(0)->end_id.GetData().toInt(), 13);
    EXPECT_EQ(t.w.eth_form.end->text(), QStringLiteral("13"));
    EXPECT_EQ(t.w.edit_ip->text(), QString::fromLatin1(kRadio));
    const auto log = answered(parse_log(lab.sim.stop()));
    ASSERT_GE(log.size(), 6u);
    // Entries 0 and 1 belong to the first read, so the write starts at index 2: tables, then
    // script, then the two requests of the read-back.
    EXPECT_EQ(log[2].command, "ext_rt_app_w0064");
    // The 512 is the size of the table image, whose 1,024 hex digits make two to a byte.
    EXPECT_EQ(log[2].length, 17 + 512);
    // The script goes out in the route form even though the radio is reached directly, while the
    // table requests of the same job are bare.
    EXPECT_EQ(log[3].form, "route");
    EXPECT_EQ(log[3].route, "0,0,0,2");
    // The log keeps one request to a line by writing a line feed as a backslash and an n, hence
    // the doubled backslash in the pattern.
    EXPECT_NE(log[3].command.find("baud 4800\\n"), std::string::npos);
    // Version and model were read as keys too, but they describe the radio and must not be sent
    // back to it.
    EXPECT_EQ(log[3].command.find("version "), std::string::npos);
    EXPECT_EQ(log[3].command.find("model "), std::string::npos);
    EXPECT_NE(log[3].command.find("\\nsave\\nreset\\n"), std::string::npos);
    EXPECT_EQ(log[4].command, "ext_rt_app_r0064");
    // This is write_pause_us, 400 ms, measured from the script's arrival to the first request of
    // the read-back.
    EXPECT_GE(log[4].time - log[3].time, 0.4);
  });
}

TEST(K41Netns, WriteStopsBeforeSendingWhatCannotGoOut) {
  ORVANE_REQUIRE_NETNS();
  // A cell that holds no byte stops the write before the tables go out; a script larger than one
  // packet stops it before the script goes out.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    run_isolated([variant] {
      session s(sim_json(default_keys_json(), "{}"));
      ASSERT_TRUE(s.up);
      tool& t = s.t;
      ASSERT_TRUE(t.read());
      if (variant == 0) {
        // Enters 300 as typed text, which is how a cell comes to hold something that fits no byte.
        // Row index 4 is named row 5 in the message.
        t.w.route_row(4)->repeater1.setText(QStringLiteral("300"));
      } else {
        // The value alone has 1,500 bytes, so the script with its other keys is larger still.
        for (config_entry_t& e : t.w.keys)
          if (e.key == "ident") e.value = std::string(1500, 'x');
      }
      t.statuses.clear();
      t.w.config_write_action();
      ASSERT_TRUE(t.wait_job());
      const auto log = answered(parse_log(s.lab.sim.stop()));
      if (variant == 0) {
        EXPECT_EQ(t.last(), "ERROR: Route Table row 5 holds a value that is not 0 to 255.");
        // The two requests are those of the first read; nothing of the write reached the radio.
        EXPECT_EQ(log.size(), 2u);
      } else {
        EXPECT_NE(t.last().find("does not fit one packet"), std::string::npos) << t.last();
        // The tables go out before the script is refused, so after this error the radio already
        // holds the new tables with its old keys.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[2].command, "ext_rt_app_w0064");
      }
    });
  }
}

TEST(K41Netns, WriteFollowsANewAddressButNotAMissingOne) {
  ORVANE_REQUIRE_NETNS();
  struct row {
    const char* name;
    const char* ip_value;  // null: no ip_addr key at all
    const char* want;
  };
  for (const row r : {row{"new address", kNewAddress, kNewAddress}, row{"invalid address", "0.0.0.0", kRadio},
                      row{"no address", nullptr, kRadio}}) {
    SCOPED_TRACE(r.name);
    run_isolated([r] {
      radio_lab lab;
      const std::string keys =
          r.ip_value ? default_keys_json() : R"([["version", "202203171222", ""], ["baud", "9600", ",I32"]])";
      ASSERT_TRUE(lab.up(sim_json(keys, "{}")));
      k41_qt_app qt;
      tool t;
      ASSERT_TRUE(t.read());
      if (std::string(r.name) == "new address") {
        // As the user changes it on the wizard's first page.
        t.w.edit_address->setText(QString::fromLatin1(r.ip_value));
      } else {
        // As a loaded script can leave the table: written from the key list, which holds no rows.
        t.w.config_mode = 1;
        t.w.advanced_list->Clear();
        for (config_entry_t& e : t.w.keys)
          if (r.ip_value && e.key == "ip_addr") e.value = r.ip_value;
      }
      t.w.config_write_action();
      ASSERT_TRUE(t.wait_job());
      // The address field has to be right before the read-back, which is sent to it; the
      // successful read checked next depends on that.
      EXPECT_EQ(t.w.edit_ip->text().toStdString(), r.want);
      EXPECT_EQ(t.last(), "Read Config is done.");
      if (r.ip_value && std::string(r.want) == kNewAddress) {
        EXPECT_EQ(t.w.config_find("ip_addr").value, kNewAddress);
      }
    });
  }
}

TEST(K41Netns, ResetPausesThenReadsAndFactoryReadsAtOnce) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    radio_lab& lab = s.lab;
    tool& t = s.t;
    // Longer than the tool's usual 400 ms, so the log can tell a reset, which waits, from factory
    // defaults, which do not.
    t.w.timing.reset_pause_us = 2'000'000;
    ASSERT_TRUE(t.w.udp_run(UDP_JOB_RESET_RADIO_START, true, 5, t.w.timing.caller_timeout_us));
    ASSERT_TRUE(t.wait_job());
    const std::vector<std::string> want = {"Rebooting Radio", "Waiting 5 Seconds for radio to fully reboot",
                                           "Step 1 of 2: Read Route Table", "Step 2 of 2: Read Radio Config",
                                           "Read Config is done."};
    EXPECT_EQ(t.statuses, want);
    // Factory defaults: the simulator forgets the scripted value.
    for (config_entry_t& e : t.w.keys)
      if (e.key == "baud") e.value = "1200";
    // Puts 1200 into the simulator first. Without a changed value, finding 9600 after factory
    // defaults would prove nothing.
    t.w.config_write_action();
    ASSERT_TRUE(t.wait_job());
    ASSERT_EQ(t.w.config_find("baud").value, "1200");
    ASSERT_TRUE(t.w.udp_run(UDP_JOB_FACTORY_RADIO_START, true, 5, t.w.timing.caller_timeout_us));
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.w.config_find("baud").value, "9600");
    // The image started with repeater 1 in this cell, so the 0 shows that factory defaults clear
    // the tables as well as the keys.
    EXPECT_EQ(t.w.route_row(0)->repeater1.GetData().toInt(), 0);
    const auto log = answered(parse_log(lab.sim.stop()));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].command, "reset");
    EXPECT_EQ(log[0].form, "route");
    EXPECT_EQ(log[1].command, "ext_rt_app_r0064");
    EXPECT_GE(log[1].time - log[0].time, 2.0);
    // Counted from the end, because the write in between adds its own requests: the last three are
    // factory, the table read and the configuration read.
    const std::size_t f = log.size() - 3;
    EXPECT_EQ(log[f].command, "factory");
    EXPECT_EQ(log[f + 1].command, "ext_rt_app_r0064");
    // At once, not after a reboot pause (2 s here).
    EXPECT_LT(log[f + 1].time - log[f].time, 1.5);
  });
}

TEST(K41Netns, GeneralPanelEditsOnTheWizardAndTheKeyListAreWrittenAndReadBack) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    tool& t = s.t;
    ASSERT_TRUE(t.read());
    EXPECT_EQ(t.w.drop_sdi->currentIndex(), 5);
    EXPECT_EQ(t.w.edit_address->text(), QString::fromLatin1(kRadio));
    EXPECT_EQ(t.w.edit_frequency->text(), QStringLiteral("460.12500"));
    EXPECT_GT(t.w.advanced_list->GetCount(), 5);
    // The frequency on the wizard, then the baud rate in the key list.
    t.w.edit_frequency->setText(QStringLiteral("461.5"));
    // Switching forms has to carry the frequency from the wizard over to the key list, as the
    // write below takes its values from the list.
    t.w.btn_config_switch->click();
    ASSERT_EQ(t.w.config_mode, 1);
    Upp::EditField* baud = nullptr;
    // Finds the row by its key and not by position: column 2 holds the record with the key, column
    // 1 the field to edit. A row with another kind of control is passed over by the failed cast.
    for (int r = 0; r < t.w.advanced_list->GetCount(); ++r)
      if (auto* rec = dynamic_cast<frm_main::radio_data_c*>(t.w.advanced_list->GetCtrl(r, 2)))
        if (rec->key == "baud") baud = dynamic_cast<Upp::EditField*>(t.w.advanced_list->GetCtrl(r, 1));
    ASSERT_TRUE(baud);
    baud->setText(QStringLiteral("4800"));
    t.w.btn_config_write->click();
    // Has to be taken before the event loop runs again, while the window still holds what was
    // written; the read-back later refills the table from the radio.
    const std::string script = t.w.config_script_save(false) + "save\nreset\n";
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.last(), "Read Config is done.");
    // Typed as 461.5, the frequency is written and read back with five decimals.
    EXPECT_EQ(t.w.config_find("frequency").value, "461.50000");
    EXPECT_EQ(t.w.config_find("baud").value, "4800");
    const auto log = answered(parse_log(s.lab.sim.stop()));
    ASSERT_GE(log.size(), 4u);
    std::string escaped;
    // Repeats the log's escaping of line feeds, so the whole script can be compared and not just
    // parts of it.
    for (char c : script) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(log[3].command, escaped);
    EXPECT_NE(escaped.find("frequency 461.50000\\n"), std::string::npos);
  });
}

// 8-bit and invalid UTF-8 texts through every text field kind: loaded from a script or read from
// the radio, written back from the wizard or the key list, and read back: the same bytes.
std::string json_bytes(const std::string& b) {
  std::string out = "\"";
  for (unsigned char c : b) out += orvane::str_format(c < 0x20 || c >= 0x7f || c == '"' || c == '\\' ? "\\u%04x" : "%c", c);
  return out + "\"";
}

struct byte_value {
  const char* name;
  std::string bytes;
};
// Covers single-byte text, bytes that UTF-8 never uses, stray continuation bytes, a lead byte cut
// from its partner, and valid UTF-8, which must not be converted either. A hex escape takes in all
// hex digits after it, so the character following one must not be 0 to 9 or a to f.
const byte_value kByteValues[] = {
    {"latin1", "Gr\xfcn\xe4Ko"},
    {"high", std::string("\x80\x9f\xa0\xc0\xfe\xff")},
    {"continuation", "a\x80z\xbf"},
    {"cut lead", "caf\xc3"},
    {"utf8", "caf\xc3\xa9"},
};

// The radio's keys: the usual ones, with passp, ident and one site key per value holding them.
std::string byte_keys_json(const std::string& passp) {
  std::string keys = R"([["model", "1", ""], ["version", "202203171222", ""], ["s/n", "14000", ", ROSTR"],
             ["sdi", "5", ",U8"], ["frequency", "460.12500", ",D"], ["ip_addr", "10.41.0.2", ",IP"],
             ["rf_encrypt", "on", ",B"], ["passp", )" + json_bytes(passp) + R"(, ",S"])";
  keys += R"(, ["ident", )" + json_bytes(kByteValues[0].bytes) + R"(, ",STR"])";
  // The number in site_0, site_1 and so on is the index into kByteValues. expect_bytes_kept and
  // the script in the load test build the same names and have to stay in step.
  for (std::size_t i = 0; i < std::size(kByteValues); ++i)
    keys += orvane::str_format(R"(, ["site_%zu", %s, ",STR"])", i, json_bytes(kByteValues[i].bytes).c_str());
  return keys + "]";
}

// Compares the stored strings byte for byte, so a replacement character or a changed encoding
// shows up even where the text would look alike on screen.
void expect_bytes_kept(const frm_main& w, const std::string& passp) {
  EXPECT_EQ(w.config_find("passp").value, passp);
  EXPECT_EQ(w.config_find("ident").value, kByteValues[0].bytes);
  for (std::size_t i = 0; i < std::size(kByteValues); ++i)
    EXPECT_EQ(w.config_find(orvane::str_format("site_%zu", i)).value, kByteValues[i].bytes) << kByteValues[i].name;
}

TEST(K41Netns, EightBitTextsKeepTheirBytesThroughLoadWriteAndReadBack) {
  ORVANE_REQUIRE_NETNS();
  for (const byte_value& v : kByteValues) {
    SCOPED_TRACE(v.name);
    // Read from the radio, written from the key list (advanced form).
    run_isolated([&v] {
      session s(sim_json(byte_keys_json(v.bytes), "{}"));
      ASSERT_TRUE(s.up);
      tool& t = s.t;
      ASSERT_TRUE(t.read());
      expect_bytes_kept(t.w, v.bytes);
      t.w.btn_config_switch->click();
      ASSERT_EQ(t.w.config_mode, 1);
      t.w.btn_config_write->click();
      ASSERT_TRUE(t.wait_job());
      EXPECT_EQ(t.last(), "Read Config is done.");
      // The read-back has refilled the table by now, so these bytes have been out to the radio and
      // back.
      expect_bytes_kept(t.w, v.bytes);
    });
    // Loaded from a script, written from the wizard (basic form).
    run_isolated([&v] {
      // The radio starts with another passphrase, so finding the value after the read-back proves
      // that the loaded one was written.
      session s(sim_json(byte_keys_json("start"), "{}"));
      ASSERT_TRUE(s.up);
      tool& t = s.t;
      ASSERT_TRUE(t.read());
      std::string dir = "/tmp/k41-bytes-XXXXXX";
      // mkdtemp replaces the X characters in the string itself, so the template must be writable
      // and the path can be put together only afterwards.
      ASSERT_TRUE(::mkdtemp(dir.data()));
      const std::string path = dir + "/radio.k41nbcfg";
      std::string script = "zerotables\nmodel 1\nversion 202203171222\nsdi 5\nfrequency 460.12500\nip_addr 10.41.0.2\n"
                           "rf_encrypt on\npassp " + v.bytes + "\nident " + kByteValues[0].bytes + "\n";
      for (std::size_t i = 0; i < std::size(kByteValues); ++i)
        script += orvane::str_format("site_%zu ", i) + kByteValues[i].bytes + "\n";
      script += "save\nreset\n";
      {
        // Binary mode keeps the bytes as they are, and the enclosing block closes the file so that
        // its content is complete before it is loaded.
        std::ofstream out(path, std::ios::binary);
        out << script;
      }
      // Stands in for the file dialog and returns the path. It holds a reference to a local, so it
      // has to be cleared before this body ends.
      orvane::shell::set_file_handler([&path](const orvane::shell::file_request&) { return QString::fromStdString(path); });
      t.w.misc_load();
      orvane::shell::set_file_handler({});
      // Loading is over when misc_load returns, so the file can go at once. The directory comes
      // second because rmdir takes an empty one only, and both go before the next assertion could
      // leave the body.
      std::remove(path.c_str());
      ::rmdir(dir.c_str());
      ASSERT_EQ(t.last(), "Load Config is done.");
      expect_bytes_kept(t.w, v.bytes);
      ASSERT_EQ(t.w.config_mode, 0);
      t.w.config_write_action();
      ASSERT_TRUE(t.wait_job());
      EXPECT_EQ(t.last(), "Read Config is done.");
      expect_bytes_kept(t.w, v.bytes);
    });
  }
}

TEST(K41Netns, ResetUnitAndFactoryDefaultsRunTheirJobs) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    tool& t = s.t;
    t.w.btn_reset_unit->click();
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.last(), "Read Config is done.");
    t.w.btn_factory->click();
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.last(), "Read Config is done.");
    const auto log = answered(parse_log(s.lab.sim.stop()));
    // Each button sends its command followed by the two requests of a read, three in all, so
    // factory is found at index 3.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].command, "reset");
    EXPECT_EQ(log[3].command, "factory");
  });
}

TEST(K41Netns, WriteBeforeAnyReadStopsAtTheWizardCheck) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    tool& t = s.t;
    t.w.drop_sdi->setCurrentIndex(5);
    // Qt sends activated only for a choice made by the user, so setCurrentIndex alone would not
    // reach the window's handler.
    emit t.w.drop_sdi->activated(5);
    t.w.config_show_page(1);
    t.w.edit_address->setText(QString::fromLatin1(kRadio));
    t.w.btn_config_write->click();
    // No read has taken place, so the window knows no model and has to refuse before it starts a
    // job.
    EXPECT_EQ(t.w.status_text(), QStringLiteral("Status: ERROR: Invalid Model(1)"));
    EXPECT_TRUE(t.w.job_finished());
    // Gives a request sent by mistake the time to arrive. The check after it uses the unfiltered
    // log, so even an ignored request would count.
    QTest::qWait(200);
    EXPECT_TRUE(parse_log(s.lab.sim.stop()).empty());
  });
}

// ---- failures, cancel and faults ----

TEST(K41Netns, SilentRadioRetriesFiveTimesThenFails) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), R"({"silent": ["*"]})"));
    ASSERT_TRUE(s.up);
    radio_lab& lab = s.lab;
    tool& t = s.t;
    // One send and five retries at a second each take about six seconds, well inside the 20
    // allowed.
    t.w.timing.caller_timeout_us = 1'000'000;
    t.w.config_read_action();
    ASSERT_TRUE(t.wait_job(20000));
    std::vector<std::string> want = {"Step 1 of 2: Read Route Table"};
    for (int i = 1; i <= 5; ++i)
      want.push_back("Retry(" + std::to_string(i) + " of 5 wait 1): Step 1 of 2: Read Route Table");
    // The number in brackets names the stage that failed: 1 for the tables, 2 for the
    // configuration.
    want.push_back("ERROR: Failed to Read Config(1).");
    EXPECT_EQ(t.statuses, want);
    EXPECT_EQ(answered(parse_log(lab.sim.stop())).size(), 6u);
  });
}

TEST(K41Netns, CancelDuringAPauseEndsAtOnce) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    session s(sim_json(default_keys_json(), "{}"));
    ASSERT_TRUE(s.up);
    tool& t = s.t;
    // A pause of a minute cannot run out within the 5 seconds allowed further down, so the job can
    // end in time only through Cancel.
    t.w.timing.reset_pause_us = 60'000'000;
    ASSERT_TRUE(t.w.udp_run(UDP_JOB_RESET_RADIO_START, true, 5, t.w.timing.caller_timeout_us));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.saw("Waiting 5 Seconds for radio to fully reboot"); }, 10000));
    // The Tools menu during the job: the tools are off, Cancel is on.
    QMenu* tools = t.w.menu_bar->findChildren<QMenu*>().value(0);
    ASSERT_TRUE(tools);
    // Filled by the function that builds the Tools menu, so its state during a job can be read
    // without opening the real menu on screen.
    QMenu probe;
    t.w.menu_tools(probe);
    for (QAction* a : probe.actions()) {
      if (a->isSeparator()) continue;
      const bool want = a->text() == "Cancel" || a->text() == "Exit";
      EXPECT_EQ(a->isEnabled(), want) << a->text().toStdString();
    }
    QTest::mouseClick(t.w.btn_cancel, Qt::LeftButton);
    // Cancel turns off at the press and not at the end of the job, so it cannot be pressed a
    // second time meanwhile.
    EXPECT_FALSE(t.w.btn_cancel->isEnabled());
    ASSERT_TRUE(t.wait_job(5000));
    EXPECT_EQ(t.last(), "Action Canceled.");
    EXPECT_TRUE(t.w.edit_ip->isEnabled());
  });
}

TEST(K41Netns, FaultRowsEndInTheirResult) {
  ORVANE_REQUIRE_NETNS();
  // Starts like a real table answer and is long, but arrives while the configuration is awaited,
  // so its beginning must not be enough to have it accepted.
  const std::string stray_tables = std::string("ext_rt_app_r64_ok") + std::string(600, 'z');
  struct row {
    const char* name;
    std::string faults;
    const char* want;
  };
  // Faults that leave a good answer within reach of the retries end in success; the others end in
  // the error of the stage they hit. The stray "baud = 1" comes from the other address and must
  // not replace 9600.
  const std::vector<row> rows = {
      {"first request dropped", R"({"drop_first": 1})", "Read Config is done."},
      {"every answer twice", R"({"duplicate": true})", "Read Config is done."},
      {"answers delayed", R"({"delay_ms": 100})", "Read Config is done."},
      {"table answer one byte short", R"({"truncate": {"ext_rt_app_r0064": 529}})", "ERROR: Failed to Read Config(1)."},
      {"answers from another address", R"({"from_alt": true})", "ERROR: Failed to Read Config(1)."},
      {"stray answers before the configuration",
       R"({"before": {"helpd all": [{"text": ")" + stray_tables + R"("}, {"text": "ext_rt_app_w64_ok"},
          {"text": "\r\nprocessed 3 commands."}, {"text": "no key in here"},
          {"text": "baud = 1\r\n", "from_alt": true}]}})",
       "Read Config is done."},
      {"garbled configuration", R"({"helpd_text": "garbage without keys"})", "ERROR: Failed to Read Config(2)."},
      {"configuration never comes", R"({"silent": ["helpd all"]})", "ERROR: Failed to Read Config(2)."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_isolated([&r] {
      session s(sim_json(default_keys_json(), r.faults));
      ASSERT_TRUE(s.up);
      tool& t = s.t;
      // The 300 ms timeout keeps the failing rows short, about 1.8 seconds for six sends, and
      // still leaves room for the answers delayed by 100 ms.
      ASSERT_TRUE(t.w.udp_run(UDP_JOB_READ_CONFIG_STAGE_1, true, 5, 300'000));
      ASSERT_TRUE(t.wait_job(20000));
      EXPECT_EQ(t.last(), r.want);
      if (std::string(r.want) == "Read Config is done.") {
        EXPECT_EQ(t.w.config_find("baud").value, "9600");
        EXPECT_EQ(t.w.route_row(0)->repeater1.GetData().toInt(), 1);
      }
    });
  }
}

// A configuration answer longer than 1,500 bytes arrives whole; one whose last line is cut is
// refused with the read's message and changes nothing.
TEST(K41Netns, ConfigurationAnswersLongerThanAPacketOrCutMidLine) {
  ORVANE_REQUIRE_NETNS();
  std::string long_lines = "[";
  // Each line has 33 characters, so the 60 of them exceed 1,500 bytes with 1,980 before line ends
  // are counted. Numbering from 100 keeps the keys equally long and makes key159 the last.
  for (int i = 0; i < 60; ++i) long_lines += "\"key" + std::to_string(100 + i) + " = a value of some length,S\", ";
  long_lines += "\"zlast = the-last-value,S\"]";
  struct row {
    const char* name;
    std::string faults, extra;
    const char* want;
    const char* zlast;  // the last key's value afterwards
  };
  // An unterminated last line is refused even when its value happens to be whole, because the tool
  // cannot tell it from one that was cut.
  const std::vector<row> rows = {
      {"answer of about 2,300 bytes", "{}", long_lines, "Read Config is done.", "the-last-value"},
      {"last line cut mid-value", R"({"helpd_text": "model = 1\r\nversion = 202203171222\r\nzlast = the-la"})", "[]",
       "ERROR: Failed to Read Config(2).", ""},
      {"last line without its terminator", R"({"helpd_text": "model = 1\r\nzlast = the-last-value,S"})", "[]",
       "ERROR: Failed to Read Config(2).", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_isolated([&r] {
      session s(sim_json(default_keys_json(), r.faults, r.extra));
      ASSERT_TRUE(s.up);
      tool& t = s.t;
      ASSERT_TRUE(t.read());
      EXPECT_EQ(t.last(), r.want);
      EXPECT_EQ(t.w.config_find("zlast").value, r.zlast);
      if (*r.zlast) {
        EXPECT_EQ(t.w.config_find("key159").value, "a value of some length");
      } else {
        // The model line arrived whole in both cut answers, so an empty value shows that nothing
        // of a refused answer is kept.
        EXPECT_EQ(t.w.config_find("model").value, "");
      }
    });
  }
}

// After a read whose answer was cut, Write sends the values last received whole.
TEST(K41Netns, WriteAfterACutReadSendsNoShortenedValue) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    std::string keys = default_keys_json();
    keys.insert(keys.size() - 1, R"(, ["csthresh", "-80.000000", ",F"])");
    // The first read gets the full answer and later ones this text. Its last line, cut to "-8",
    // still looks like a proper number, so only the missing line end gives it away.
    session s(sim_json(keys, R"({"helpd_text_later": "model = 1\r\nversion = 202203171222\r\ncsthresh = -8"})"));
    ASSERT_TRUE(s.up);
    tool& t = s.t;
    ASSERT_TRUE(t.read());
    ASSERT_EQ(t.last(), "Read Config is done.");
    ASSERT_TRUE(t.read());
    EXPECT_EQ(t.last(), "ERROR: Failed to Read Config(2).");
    EXPECT_EQ(t.w.config_find("csthresh").value, "-80.000000");
    EXPECT_EQ(t.w.config_find("baud").value, "9600");
    t.w.config_write_action();
    ASSERT_TRUE(t.wait_job());
    // The read-back is cut again: refused, and the table still holds the whole values.
    EXPECT_EQ(t.last(), "ERROR: Failed to Read Config(2).");
    EXPECT_EQ(t.w.config_find("csthresh").value, "-80.000000");
    const auto log = answered(parse_log(s.lab.sim.stop()));
    // In this direct run the read and table requests are bare, so picking out the route form
    // leaves just the script of the write.
    std::vector<std::string> scripts;
    for (const logged& l : log)
      if (l.form == "route") scripts.push_back(l.command);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find("csthresh -80.000000\\n"), std::string::npos) << scripts[0];
    // The escaped line feed belongs to the pattern; without it "csthresh -8" would also match the
    // correct -80.000000.
    EXPECT_EQ(scripts[0].find("csthresh -8\\n"), std::string::npos) << scripts[0];
  });
}

// ---- the window during a job ----

TEST(K41Netns, StartUpWithAnAddressReadsAtOnce) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    radio_lab lab;
    ASSERT_TRUE(lab.up(sim_json(default_keys_json(), "{}")));
    k41_qt_app qt;
    frm_main w;
    w.set_radio_ip(kRadio);
    w.config_read_action();
    // Checked while the job is still running, so the title has to come from the address that was
    // set and not from the radio's answer.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvane K41NB config Utility : 10.41.0.2"));
    EXPECT_FALSE(w.job_finished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.job_finished() && w.edit_route->isEnabled(); }, 20000));
    EXPECT_EQ(w.status_text(), QStringLiteral("Status: Read Config is done."));
  });
}

// The program started with the radio's address reads it; closing the window then ends the
// process, after a read, after a failed read and during a read.
TEST(K41Netns, ProgramEndsWhenItsWindowCloses) {
  ORVANE_REQUIRE_NETNS();
  struct row {
    const char* name;
    const char* faults;
    const char* close_on;
  };
  // The last row leaves every request unanswered, so the window is closed at the first status,
  // with the job still in its retries.
  const row rows[] = {
      {"after a read", "{}", "Read Config is done."},
      {"after a failed read", R"({"helpd_text": "model = 1\r\nbaud = 96"})", "ERROR: Failed to Read Config(2)."},
      {"during a read", R"({"silent": ["*"]})", "Step 1 of 2: Read Route Table"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_isolated([&r] {
      radio_lab lab;
      ASSERT_TRUE(lab.up(sim_json(default_keys_json(), r.faults)));
      k41_qt_app qt;
      // The program runs as a process of its own with the radio's address as its argument. The
      // awaited text needs the "Status: " prefix because the window's label shows it, unlike the
      // texts passed to WhenStatus.
      EXPECT_TRUE(orvane::test::ends_when_its_window_closes(QStringLiteral(K41_CLOSE_DRIVER),
                                                            {QString::fromLatin1(kRadio)},
                                                            QStringLiteral("Status: ") + r.close_on, 0));
    }, std::chrono::seconds(120));
  }
}

TEST(K41Netns, ClosingOrExitDuringAJobWaitsForItsEnd) {
  ORVANE_REQUIRE_NETNS();
  // Closing in a pause, closing inside a GUI section (the version prompt), Exit in a pause, and
  // destroying the window while a section is still queued.
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    run_isolated([variant] {
      radio_lab lab;
      // The version lies below the warning limit, so a read brings up the prompt in which the
      // second variant closes the window.
      ASSERT_TRUE(lab.up(sim_json(R"([["version", "202201071000", ""]])", "{}")));
      k41_qt_app qt;
      k41_prompt_capture cap;
      // Held by pointer so that the last variant can destroy the window early, while the
      // application and the prompt capture still exist.
      auto t = std::make_unique<tool>();
      frm_main& w = t->w;
      w.timing.reset_pause_us = 60'000'000;
      if (variant == 0 || variant == 2) {
        ASSERT_TRUE(w.udp_run(UDP_JOB_RESET_RADIO_START, true, 5, w.timing.caller_timeout_us));
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->saw("Waiting 5 Seconds for radio to fully reboot"); }, 10000));
        int code = -1;
        // A timer of zero fires once the event loop runs, so the window is closed or left from
        // inside Run() and not before it.
        QTimer::singleShot(0, &w, [&] {
          if (variant == 0) w.close();
          else w.menu_exit_action();
        });
        code = w.Run();
        // Closing the window ends Run() with 0 and the Exit action with 9999, and both must first
        // cancel the job and join its thread.
        EXPECT_EQ(code, variant == 0 ? 0 : 9999);
        EXPECT_TRUE(w.job_finished());
        EXPECT_FALSE(w.job_thread.joinable());
        EXPECT_EQ(t->last(), "Action Canceled.");
      } else if (variant == 1) {
        // The prompt is shown from a section the job runs in the window's thread, so the close
        // arrives while the job is waiting for that very section.
        cap.on_prompt = [&] { w.close(); };
        w.config_read_action();
        const int code = w.Run();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(cap.seen.size(), 1u);
        EXPECT_TRUE(w.job_finished());
      } else {
        // Sleeping handles no events, unlike the Qt waits used elsewhere, so whatever the job
        // posts meanwhile is still queued when the window is destroyed.
        w.config_read_action();
        // The job's sections queue up while the GUI does not run; the window goes regardless.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.reset();
        // A queued section that ran after the window was gone would have shown the version prompt.
        EXPECT_TRUE(cap.seen.empty());
      }
    });
  }
}

}  // namespace
