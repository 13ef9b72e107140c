// The configuration batches against simulated radios over a veth pair: the program's main window
// discovers the radios and dispatches their answers to the editor's handlers.
#include "batch_lab.h"
#include "../ops/fw_lab.h"

#include "model/history_entries.h"
#include "shell/prompts.h"

#include <QTemporaryDir>

#include <map>

namespace {

using namespace nm_batch;
using orvane::sim::run_isolated;

constexpr uint32_t kReceive = RS_CONFIG_RECEIVING | RS_CONFIG_RECEIVING_SUCCESS | RS_CONFIG_RECEIVING_FAILED;
constexpr uint32_t kSend = RS_CONFIG_SENDING | RS_CONFIG_SENDING_SUCCESS | RS_CONFIG_SENDING_FAILED;

// Three radios that list each other in a chain: a-b, b-c.
std::vector<radio_spec> chain(lab& l, const std::vector<std::string>& transfer = {"", "", ""}) {
  const int s[3] = {14100, 14101, 14102};
  const std::vector<std::vector<int>> peers = {{14101}, {14100, 14102}, {14101}};
  std::vector<radio_spec> out;
  for (int i = 0; i < 3; ++i) {
    const std::string path = l.sim.dir + "/served" + std::to_string(i) + ".txt";
    file_put(path, served_text(s[i], peers[static_cast<size_t>(i)]));
    std::string t = R"("config_file": ")" + path + R"(")";
    if (!transfer[static_cast<size_t>(i)].empty()) t += ", " + transfer[static_cast<size_t>(i)];
    out.push_back({s[i], t});
  }
  return out;
}

// The chain, its first radio never answering a get's start.
std::string up_first_silent(lab& l) { return l.up(chain(l, {R"("drop_first": {"0x02": 1000})", "", ""})); }

// Runs body in namespaces of its own, with the program's GUI up and a lab for the radios; the
// simulator stops before the window goes.
void in_lab(const std::function<void(lab&)>& body, std::chrono::seconds limit) {
  run_isolated(
      [&body] {
        nm_test::gui g;
        lab l;
        body(l);
        l.sim.stop();
      },
      limit);
}

// Runs a batch from its menu action until it started and the editor is idle again, noting the
// texts of its box (or of the getter) as they change.
bool batch_run(lab& l, bool get, std::vector<std::string>* seen = nullptr, std::function<std::string()> text = {},
               std::chrono::milliseconds limit = 30000ms) {
  frm_network* e = l.editor();
  progress_box_t& box = get ? e->progress_get : e->progress_put;
  box.text.clear();
  if (!text) text = [&box] { return box.text; };
  if (get) e->menu_get_selected_radios_settings_action();
  else e->menu_send_settings_to_selected_radios_action();
  std::vector<std::string> own;
  return texts_until(text, [&] { return !box.text.empty() && l.idle(); }, seen ? *seen : own, limit);
}

// Gets the radios' settings through the menu action.
void get_all(lab& l, const std::vector<radio_t*>& rs) {
  l.select(rs);
  ASSERT_TRUE(batch_run(l, true));
}

// A press and a release on the Cancel button of a box.
void click_cancel(frm_network* e, canvas_box_t& box) {
  e->box_place(box);
  const QPoint on(static_cast<int>(box.button_x) + 5, static_cast<int>(box.button_y) + 5);
  e->MouseEvent(EV_DOWN, on, 0, K_MOUSELEFT);
  e->MouseEvent(EV_UP, on, 0, K_MOUSELEFT);
}

// An edit as the radio editor records it: the radio is marked changed and "commited" holds it.
void edit(frm_network* e, radio_t* r, const std::string& nickname) {
  e->_editing_lock("test", -1);
  auto* entry = new historyentry_radio_update_t(r);
  EXPECT_TRUE(r->config.set(CFG_DB_ACTIVE, "ADMIN_NICKNAME", nickname));
  EXPECT_TRUE(entry->_changed());
  entry->_commit();
  e->history_pending_add(entry);
  e->history_pending_push();
  e->_editing_unlock("test", -1);
}

TEST(BatchesNetns, GetOfThreeShowsItsProgressAndStoresEachConfiguration) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        const auto specs = chain(l);
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        radio_t* c = l.radio(14102);
        ASSERT_TRUE(a && b && c);
        EXPECT_TRUE(e->peerlinks.empty());
        for (radio_t* r : {a, b, c}) r->flags |= RS_CHANGED;
        l.select({a, b, c});
        std::vector<std::string> texts;
        // The main text as each transfer starts (its started callback runs on the GUI thread, after
        // the start step set the text): polling alone can miss a transfer that ends within one poll.
        std::vector<std::string> at_start;
        const auto shorten = e->when_get_transfer;
        e->when_get_transfer = [&, shorten](orvane::discover_get_config& t) {
          if (shorten) shorten(t);
          auto started = t.on_started;
          t.on_started = [&, started] {
            at_start.push_back(e->progress_get.text);
            if (started) started();
          };
        };
        bool shot = false;
        ASSERT_TRUE(batch_run(l, true, &texts, [&] {
          // The box as it shows the first radio.
          if (!shot && e->busy_kind == 1 && !e->progress_get.text2.empty()) {
            shot = true;
            e->resize(800, 591);
            e->grab().save("/tmp/nm_batches_get_box.png");
          }
          return e->progress_get.text;
        }));
        ASSERT_FALSE(texts.empty());
        ASSERT_EQ(at_start.size(), 3u);
        EXPECT_EQ(at_start.front(), "Getting Radio Config(s) (1 of 3)");
        // Finished transfers leave the list as the answers come, so the numbers follow the list.
        for (const std::string& t : texts) EXPECT_EQ(t.rfind("Getting Radio Config(s) (", 0), 0u) << t;
        for (radio_t* r : {a, b, c}) {
          EXPECT_EQ(r->flags & (kReceive | RS_HAVE_CONFIG | RS_CHANGED), RS_HAVE_CONFIG) << r->details->get(RD_SERIAL);
          EXPECT_EQ(r->flags_saved & RS_HAVE_CONFIG, RS_HAVE_CONFIG);
          EXPECT_EQ(dump_of(r, CFG_DB_ACTIVE), dump_of(r, CFG_DB_COMMITED));
          EXPECT_EQ(dump_of(r, CFG_DB_INRADIO), dump_of(r, CFG_DB_COMMITED));
        }
        // The stored rows make the links.
        EXPECT_EQ(e->peerlinks.size(), 2u);
        EXPECT_EQ(e->progress_get.text2, "TVN-14102");
        EXPECT_EQ(l.sim.logged(0x02), 3);
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, SendOfThreeWithAnErrorOnTheSecondEndsInTheRebootWait) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        // The second radio refuses the init; each radio that took its settings restarts.
        const auto specs = chain(l, {R"("reboot_silence_ms": 1500)", R"("result": {"0x05": 3})",
                                     R"("reboot_silence_ms": 1500)"});
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        radio_t* c = l.radio(14102);
        get_all(l, {a, b, c});
        ASSERT_TRUE(a->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.4.4.4"));
        a->config_commit();
        l.select({a, b, c});
        e->menu_send_settings_to_selected_radios_action();
        std::vector<std::string> texts;
        ASSERT_TRUE(texts_until([&] { return e->progress_put.text; }, [&] { return e->busy_kind == 7; }, texts));
        EXPECT_EQ(texts.front(), "Sending Radio Config(s) (1 of 3)");
        EXPECT_EQ(e->reboot_radios, (std::vector<radio_t*>{a, b, c}));
        EXPECT_EQ(e->status_bar->label.GetText().toStdString(), "Status: ERROR: Protocol (2)");
        EXPECT_EQ(b->flags & (kSend | RS_HAVE_CONFIG), RS_CONFIG_SENDING_FAILED | RS_HAVE_CONFIG);
        // The radios that restart stay silent a while; the wait ends when all answered again.
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 0; }, 30000ms));
        EXPECT_TRUE(e->reboot_radios.empty());
        for (radio_t* r : {a, b, c}) EXPECT_FALSE(r->flags & RS_REBOOTING) << r->details->get(RD_SERIAL);
        EXPECT_TRUE(b->flags & RS_CONFIG_SENDING_FAILED);  // the failure flag stays
        EXPECT_FALSE(a->flags & RS_CONFIG_SENDING_SUCCESS);
        EXPECT_EQ(inflated(file_text(l.radio_dir(14100) + "/put.bin")), dump_of(a));
        EXPECT_NE(dump_of(a).find("br0_IPADDR='10.4.4.4'"), std::string::npos);
        EXPECT_EQ(inflated(file_text(l.radio_dir(14102) + "/put.bin")), dump_of(c));
        EXPECT_EQ(file_text(l.radio_dir(14101) + "/put.bin"), "");
        EXPECT_NE(file_text(l.dir + "/requests.log").find("rebooting 14100"), std::string::npos);
        EXPECT_TRUE(e->put_transfers.empty());
      },
      std::chrono::seconds(150));
}

TEST(BatchesNetns, ARadioThatNeverAnswersTimesOutAndTheBatchGoesOn) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        ASSERT_EQ(up_first_silent(l), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        l.select({a, b});
        ASSERT_TRUE(batch_run(l, true));
        EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_CONFIG_RECEIVING_FAILED);
        EXPECT_EQ(b->flags & (kReceive | RS_HAVE_CONFIG), RS_HAVE_CONFIG);
        EXPECT_EQ(l.sim.logged(0x02), 1 + 3 + 1);  // the first request, three resends, then b's
        // b's success shows nothing: the time-out stays in the status line.
        EXPECT_EQ(l.status(), "Status: ERROR: Timeout (1)");

        // A radio that does not answer the discovery: the batch does not start and says why.
        e->radio_add(nm_test::radio_details(15555), nm_test::config_text(15555, "AP_BRIDGE", {}), 100, 100, false);
        radio_t* ghost = e->radio_index.back().radio;
        ghost->flags &= ~RS_HAVE_CONFIG;
        l.select({ghost});
        e->menu_get_selected_radios_settings_action();
        EXPECT_EQ(e->busy_kind, 6);
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 0; }, 10000ms));
        EXPECT_EQ(l.status(), "Status: ERROR: Discovering Radio(s): timeout (0 of 1)");
        EXPECT_TRUE(e->get_transfers.empty());
      },
      std::chrono::seconds(120));
}

// The adapter goes down while a get waits for its radio: the system's refusal of the resends on
// the status line and once on the console; the get still ends with its time-out.
TEST(BatchesNetns, AGetWhoseResendsTheSystemRefusesSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        ASSERT_EQ(up_first_silent(l), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        const std::string device = a->details->conninfo().device->name;
        const std::string refused =
            "ERROR: cannot send on " + orvane::adapter_manager_t::friendly_name(device.c_str()) + ": Network is down";
        l.select({a});
        testing::internal::CaptureStderr();
        e->menu_get_selected_radios_settings_action();
        ASSERT_TRUE(wait_until([&] {
          std::lock_guard<std::mutex> g(e->get_lock);
          return !e->get_transfers.empty();
        }, 10000ms));
        ASSERT_EQ(orvane::sim::run_command({"ip", "link", "set", device, "down"}), 0);
        std::vector<std::string> seen;
        const bool ended = texts_until([&] { return l.status(); }, [&] { return l.idle(); }, seen);
        const std::string console = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_NE(std::find(seen.begin(), seen.end(), "Status: " + refused), seen.end()) << ::testing::PrintToString(seen);
        size_t lines = 0;
        for (size_t at = console.find(refused + "\n"); at != std::string::npos; at = console.find(refused + "\n", at + 1))
          ++lines;
        EXPECT_EQ(lines, 1u) << console;
        EXPECT_EQ(l.status(), "Status: ERROR: Timeout (1)");
        EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_CONFIG_RECEIVING_FAILED);
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, BadBodiesAndARefusedRestoreAreFailedFetches) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        const std::string short_body = l.sim.dir + "/short.bin", refused = l.sim.dir + "/refused.txt";
        file_put(short_body, std::string("\x1f\x8b\x08\x00", 4) + std::string(13, 'z'));  // 17 bytes
        file_put(refused, "br0_IPADDR='10.1.1.1'\nthis line is no pair\n");
        std::vector<radio_spec> specs = {
            {14200, R"("config_file": ")" + short_body + R"(", "gzip": false)"},
            {14201, R"("bad_gzip_magic": true)"},
            {14202, R"("config_file": ")" + refused + R"(")"},
            {14203, ""},
        };
        ASSERT_EQ(l.up(specs), "");
        radio_t* r17 = l.radio(14200);
        radio_t* magic = l.radio(14201);
        radio_t* bad = l.radio(14202);
        radio_t* good = l.radio(14203);
        const std::string before = dump_of(bad);
        ASSERT_FALSE(before.empty());
        std::vector<std::string> statuses;
        nm_test::capture_fd out(1);
        l.select({r17, magic, bad, good});
        ASSERT_TRUE(batch_run(l, true, &statuses, [&] { return l.status(); }));
        const std::string printed = out.text();
        for (radio_t* r : {r17, magic, bad})
          EXPECT_EQ(r->flags & (kReceive | RS_HAVE_CONFIG), RS_CONFIG_RECEIVING_FAILED) << r->details->get(RD_SERIAL);
        EXPECT_EQ(good->flags & (kReceive | RS_HAVE_CONFIG), RS_HAVE_CONFIG);
        auto shown = [&](const std::string& s) {
          return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
        };
        EXPECT_TRUE(shown("Status: ERROR: Getting Config: data(1)"));
        EXPECT_TRUE(shown("Status: ERROR: Getting Config: restore(1)"));
        // The store's own words go to standard output; the databases are as they were.
        EXPECT_NE(printed.find("no pair"), std::string::npos) << printed;
        EXPECT_EQ(dump_of(bad), before);
        EXPECT_EQ(dump_of(bad, CFG_DB_ACTIVE), before);
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, ARadioWithoutActiveKeepsItsTextAndIsNotSent) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        std::vector<radio_spec> specs = {{14300, "", "NO_SUCH_MODE"}, {14301, ""}};
        ASSERT_EQ(l.up(specs), "");
        radio_t* bare = l.radio(14300);
        radio_t* full = l.radio(14301);
        ASSERT_FALSE(bare->config.exists(CFG_DB_ACTIVE));
        get_all(l, {bare, full});
        EXPECT_EQ(bare->flags & (kReceive | RS_HAVE_CONFIG), RS_HAVE_CONFIG);
        EXPECT_EQ(bare->config_text, inflated(file_text(l.radio_dir(14300) + "/served.bin")));
        EXPECT_NE(bare->config_text.find("key_0001='value 7'"), std::string::npos);
        l.select({bare, full});
        std::vector<std::string> statuses;
        ASSERT_TRUE(batch_run(l, false, &statuses, [&] { return l.status(); }));
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Status: ERROR: radio Z-TVN-14300 config not ready(14)"),
                  statuses.end())
            << ::testing::PrintToString(statuses);
        EXPECT_EQ(file_text(l.radio_dir(14300) + "/put.bin"), "");
        EXPECT_EQ(inflated(file_text(l.radio_dir(14301) + "/put.bin")), dump_of(full));
        EXPECT_FALSE(bare->flags & RS_REBOOTING);
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, EachBoxCancelButton) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        // The first radio answers the get and the put late, so each batch can be cancelled.
        const auto specs = chain(l, {R"("delay_ms": {"0x02": 3000, "0x05": 3000})", "", ""});
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        // Get: the transfers are cancelled; the radios are as before the batch (never fetched).
        l.select({a, b});
        e->menu_get_selected_radios_settings_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_RECEIVING) != 0; }));
        EXPECT_EQ(e->busy_kind, 1);
        click_cancel(e, e->progress_get);
        EXPECT_EQ(e->busy_kind, 0);
        EXPECT_TRUE(e->get_transfers.empty());
        EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), 0u);
        EXPECT_EQ(b->flags & (kReceive | RS_HAVE_CONFIG), 0u);
        QTest::qWait(3500);  // the late answer finds no transfer
        EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), 0u);

        // Send: the radio being sent to goes to the reboot wait, the one not reached does not.
        for (radio_t* r : {a, b}) r->flags |= RS_HAVE_CONFIG;
        l.select({a, b});
        e->menu_send_settings_to_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_SENDING) != 0; }));
        EXPECT_EQ(e->busy_kind, 2);
        click_cancel(e, e->progress_put);
        EXPECT_EQ(e->busy_kind, 7);
        EXPECT_TRUE(e->put_transfers.empty());
        EXPECT_EQ(e->reboot_radios, (std::vector<radio_t*>{a}));
        EXPECT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_SENDING_FAILED) != 0; }));
        EXPECT_FALSE(b->flags & (kSend | RS_REBOOTING));
        // Nothing was put: the radios answer at once and the wait ends by itself, or by its Cancel.
        if (e->busy_kind == 7) click_cancel(e, e->box_rebooting);
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 0; }));
        EXPECT_TRUE(e->reboot_radios.empty());
        // The radio was told of the abort; nothing was stored.
        EXPECT_TRUE(wait_until(
            [&] { return file_text(l.radio_dir(14100) + "/digest_0e.txt") == orvane::TRANSFER_ABORT_DIGEST; }, 5000ms));
        EXPECT_EQ(file_text(l.radio_dir(14100) + "/put.bin"), "");

        // Discovery: a radio that never answers, cancelled while the phase runs.
        e->radio_add(nm_test::radio_details(15555), nm_test::config_text(15555, "AP_BRIDGE", {}), 100, 100, false);
        radio_t* ghost = e->radio_index.back().radio;
        l.select({ghost});
        e->menu_send_settings_to_selected_radios_action();
        EXPECT_EQ(e->busy_kind, 6);
        click_cancel(e, e->box_discovering);
        EXPECT_EQ(e->busy_kind, 0);
        EXPECT_TRUE(e->discover_radios.empty());
        QTest::qWait(400);
        EXPECT_TRUE(e->put_transfers.empty());
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, ACancelledBatchKeepsTheEditsOfTheRadiosItNeverReached) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        // The first radio answers the second get request and the first put request late, so the
        // re-get and the first send can be cancelled while they are at that radio.
        const auto specs = chain(l, {R"("delay_nth": {"0x02": {"2": 3000}, "0x05": {"1": 3000}})", "", ""});
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        get_all(l, {a, b});
        edit(e, a, "yard-a");
        edit(e, b, "yard-b");
        const std::string edited_a = dump_of(a), edited_b = dump_of(b);
        ASSERT_NE(edited_b.find("ADMIN_NICKNAME='yard-b'"), std::string::npos);
        for (radio_t* r : {a, b}) ASSERT_EQ(r->flags & (RS_CHANGED | RS_HAVE_CONFIG | kReceive), RS_CHANGED | RS_HAVE_CONFIG);

        // A re-get cancelled at the first radio: both keep their configuration, flags and edits.
        l.select({a, b});
        e->menu_get_selected_radios_settings_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_RECEIVING) != 0; }));
        click_cancel(e, e->progress_get);
        EXPECT_EQ(e->busy_kind, 0);
        QTest::qWait(100);  // the cancelled transfer's own callback has run
        for (radio_t* r : {a, b})
          EXPECT_EQ(r->flags & (RS_CHANGED | RS_HAVE_CONFIG | kReceive), RS_CHANGED | RS_HAVE_CONFIG)
              << r->details->get(RD_SERIAL);
        EXPECT_EQ(dump_of(a), edited_a);
        EXPECT_EQ(dump_of(b), edited_b);

        // A send cancelled while the first radio is being sent to: only that one waits for its
        // restart; the second was never sent to and still shows changed.
        l.select({a, b});
        e->menu_send_settings_to_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_SENDING) != 0; }));
        click_cancel(e, e->progress_put);
        EXPECT_EQ(e->reboot_radios, (std::vector<radio_t*>{a}));
        EXPECT_EQ(b->flags & (RS_CHANGED | RS_HAVE_CONFIG | RS_REBOOTING | kSend), RS_CHANGED | RS_HAVE_CONFIG);
        ASSERT_TRUE(wait_until([&] { return l.idle(); }));
        // Discovery answers came meanwhile: b keeps its mark, a shows its aborted send.
        EXPECT_EQ(b->flags & (RS_CHANGED | RS_HAVE_CONFIG | RS_REBOOTING | kSend), RS_CHANGED | RS_HAVE_CONFIG);
        EXPECT_EQ(a->flags & (RS_REBOOTING | kSend), RS_CONFIG_SENDING_FAILED);
        EXPECT_EQ(file_text(l.radio_dir(14101) + "/put.bin"), "");
        EXPECT_FALSE(std::filesystem::exists(l.radio_dir(14101) + "/digest_0e.txt"));
        e->resize(800, 591);
        e->grab().save("/tmp/nm_batches_cancelled_send.png");

        // A second send stores both edits.
        l.select({a, b});
        ASSERT_TRUE(batch_run(l, false));
        EXPECT_EQ(inflated(file_text(l.radio_dir(14101) + "/put.bin")), edited_b);
        EXPECT_EQ(inflated(file_text(l.radio_dir(14100) + "/put.bin")), edited_a);
        for (radio_t* r : {a, b}) EXPECT_EQ(r->flags & (RS_CHANGED | RS_REBOOTING | kSend), 0u) << r->details->get(RD_SERIAL);
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, ClearingTheNetworkWhileTransfersRunAndCallbacksWait) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        // Slow blocks keep a get running; every answer comes twice.
        const auto specs = chain(l, {R"("block_gap_us": 20000, "get_block_size": 64)", "", ""});
        ASSERT_EQ(l.up(specs, R"("repeat": 2)"), "");
        frm_network* e = l.editor();
        for (int round = 0; round < 2; ++round) {
          SCOPED_TRACE(round);
          radio_t* a = e->radio_index.at(0).radio;
          std::vector<radio_t*> all;
          for (radio_index_t& r : e->radio_index) all.push_back(r.radio);
          for (radio_t* r : all) r->flags |= RS_HAVE_CONFIG;
          l.select(all);
          if (round == 0) e->menu_get_selected_radios_settings_action();
          else e->menu_send_settings_to_selected_radios_action();
          // Cleared while the first transfer runs.
          ASSERT_TRUE(wait_until([&] {
            return e->busy_kind == (round == 0 ? 1 : 2) &&
                   (a->flags & (round == 0 ? RS_CONFIG_RECEIVING : RS_CONFIG_SENDING)) != 0;
          }));
          // Callbacks queued behind the clearing must find nothing of the old radios.
          e->_editing_lock("test", -1);
          e->network_clear();
          e->busy_kind = 0;
          e->_editing_unlock("test", -1);
          EXPECT_TRUE(e->get_transfers.empty() && e->put_transfers.empty());
          QTest::qWait(600);
          EXPECT_TRUE(e->radio_index.empty());
          // The radios come back with the next discovery.
          (*l.w)->discover_action();
          ASSERT_TRUE(wait_until([&] { return e->radio_index.size() == 3 && e->busy_kind == 0; }));
        }
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, ADiscoverDuringABatchDoesNotStopIt) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        const auto specs = chain(l, {R"("delay_ms": {"0x02": 600, "0x05": 600})", "", ""});
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        std::vector<radio_t*> all = {l.radio(14100), l.radio(14101), l.radio(14102)};
        for (bool get : {true, false}) {
          SCOPED_TRACE(get);
          l.select(all);
          if (get) e->menu_get_selected_radios_settings_action();
          else e->menu_send_settings_to_selected_radios_action();
          ASSERT_TRUE(wait_until([&] { return e->busy_kind == (get ? 1 : 2); }));
          e->menu_discover_action();
          EXPECT_EQ(e->busy_kind, 6);
          auto stored = [&](radio_t* r) {
            if (get) return (r->flags & (kReceive | RS_HAVE_CONFIG)) == RS_HAVE_CONFIG;
            const int serial = std::stoi(r->details->get(RD_SERIAL).substr(4));
            return inflated(file_text(l.radio_dir(serial) + "/put.bin")) == dump_of(r);
          };
          // The batch goes on to its end while the discovery runs and after it.
          ASSERT_TRUE(wait_until([&] { return std::all_of(all.begin(), all.end(), stored) && l.idle(); }));
        }
      },
      std::chrono::seconds(120));
}

TEST(BatchesNetns, AnAnswerFloodChangesNothingOfTheOutcome) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        const auto specs = chain(l);
        ASSERT_EQ(l.up(specs, R"("repeat": 20)"), "");
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        get_all(l, {a, b});
        EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_HAVE_CONFIG);
        EXPECT_EQ(b->flags & (kReceive | RS_HAVE_CONFIG), RS_HAVE_CONFIG);
        l.select({a, b});
        ASSERT_TRUE(batch_run(l, false, nullptr, {}, 40000ms));
        EXPECT_EQ(inflated(file_text(l.radio_dir(14100) + "/put.bin")), dump_of(a));
        EXPECT_EQ(inflated(file_text(l.radio_dir(14101) + "/put.bin")), dump_of(b));
        EXPECT_FALSE(a->flags & RS_CONFIG_SENDING_FAILED);
      },
      std::chrono::seconds(120));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NM_BATCHES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NM_BATCHES_SANITIZED 1
#endif

#ifndef NM_BATCHES_SANITIZED
// Once at the periods the program uses (the normal build only).
TEST(BatchesNetns, GetAndSendAtTheRealPeriods) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        l.short_periods = false;
        const auto specs = chain(l, {R"("reboot_silence_ms": 1200)", "", ""});
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        get_all(l, {a, b});
        EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_HAVE_CONFIG);
        l.select({a, b});
        e->menu_send_settings_to_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 7; }, 40000ms));
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 0; }, 40000ms));
        EXPECT_EQ(inflated(file_text(l.radio_dir(14100) + "/put.bin")), dump_of(a));
        EXPECT_FALSE(a->flags & (RS_REBOOTING | RS_CONFIG_SENDING_FAILED));
      },
      std::chrono::seconds(150));
}
#endif

// The editor of the program discovers a network, gets and sends its radios' settings through
// the reboot wait, saves the network and loads it again with the same radios.
TEST(BatchesNetns, DiscoverGetSendSaveAndLoadTheNetwork) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        const auto specs = chain(l, {R"("reboot_silence_ms": 800)", R"("reboot_silence_ms": 800)",
                                     R"("reboot_silence_ms": 800)"});
        ASSERT_EQ(l.up(specs), "");
        frm_network* e = l.editor();
        // Opening the network fetches the settings of every radio that has none.
        e->mark_open(true);
        ASSERT_TRUE(wait_until([&] { return l.idle() && e->peerlinks.size() == 2; }, 30000ms));
        std::vector<radio_t*> all;
        for (radio_index_t& r : e->radio_index) all.push_back(r.radio);
        for (radio_t* r : all) EXPECT_TRUE(r->flags & RS_HAVE_CONFIG);
        l.select(all);
        e->menu_send_settings_to_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 7; }, 30000ms));
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 0 && l.idle(); }, 30000ms));
        for (radio_t* r : all) {
          EXPECT_EQ(r->flags & (kSend | RS_REBOOTING), 0u) << r->details->get(RD_SERIAL);
          const int serial = std::stoi(r->details->get(RD_SERIAL).substr(4));
          EXPECT_EQ(inflated(file_text(l.radio_dir(serial) + "/put.bin")), dump_of(r));
        }
        std::map<std::string, std::string> before;
        for (radio_t* r : all) before[r->details->get(RD_SERIAL)] = dump_of(r);

        QTemporaryDir dir;
        const QString path = dir.filePath("plant.netcfg");
        orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return path; });
        e->menu_save_network_action();
        orvane::shell::set_file_handler({});
        ASSERT_EQ(l.status(), "Network Saved: " + path.toStdString());
        orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return path; });
        (*l.w)->network_load();
        orvane::shell::set_file_handler({});
        ASSERT_TRUE(wait_until([&] {
          const std::string s = (*l.w)->status_bar->label.GetText().toStdString();
          return s.find("Done Loading") != std::string::npos || s.find("ERROR") != std::string::npos;
        }));
        ASSERT_EQ((*l.w)->rows().size(), 1u);
        frm_network* loaded = l.editor();
        ASSERT_EQ(loaded->radio_index.size(), 3u);
        std::map<std::string, std::string> after;
        for (radio_index_t& r : loaded->radio_index) after[r.radio->details->get(RD_SERIAL)] = dump_of(r.radio);
        EXPECT_EQ(after, before);
        EXPECT_EQ(loaded->peerlinks.size(), 2u);
      },
      std::chrono::seconds(150));
}

// ---------------------------------------------------------------- an unsent edit and overlapping batches

// Three radios, the second edited: a firmware update of all three to its end, then one cancelled
// while the second radio's update is under way (its second update request is answered late). The
// edit stays marked through both, the radios the cancelled update never reached stay out of its
// reboot wait, and a Send then stores the edit.
TEST(BatchesNetns, AnUnsentEditStaysMarkedThroughFirmwareUpdates) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        const std::string restart = R"("reboot_silence_ms": 300)";
        ASSERT_EQ(nm_ops::fw_up(l, {{14600, {}, restart},
                                    {14601, {}, restart + R"(, "delay_nth": {"0x08": {"2": 3000}})"},
                                    {14602, {}, restart}}),
                  "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14600);
        radio_t* b = l.radio(14601);
        radio_t* c = l.radio(14602);
        ASSERT_TRUE(a && b && c);
        nm_ops::open_and_fetch(l, {a, b, c});
        edit(e, b, "edited-id");
        const std::string edited = dump_of(b);
        ASSERT_NE(edited.find("ADMIN_NICKNAME='edited-id'"), std::string::npos);
        const std::string path = l.dir + "/k63a-fw.img", image = nm_ops::image_of(3000);
        file_put(path, image);
        orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(path); });

        l.select({a, b, c});
        e->menu_firmware_update_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 7; }, 60000ms));
        ASSERT_TRUE(wait_until([&] { return l.idle(); }, 30000ms));
        for (int s : {14600, 14601, 14602}) EXPECT_EQ(file_text(l.radio_dir(s) + "/update.bin"), image) << s;
        EXPECT_EQ(b->flags & (RS_CHANGED | RS_REBOOTING), RS_CHANGED);
        for (radio_t* r : {a, c}) EXPECT_FALSE(r->flags & RS_CHANGED);
        EXPECT_EQ(dump_of(b), edited);

        l.select({b, a, c});
        e->menu_firmware_update_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return (b->flags & RS_SOFTWARE_UPDATE) && e->busy_kind == 3; }));
        click_cancel(e, e->progress_swupdate);
        EXPECT_EQ(e->reboot_radios, std::vector<radio_t*>{b});
        for (radio_t* r : {a, c}) EXPECT_EQ(r->flags & (RS_REBOOTING | RS_UPDATE_FLAGS), 0u) << r->details->get(RD_SERIAL);
        ASSERT_TRUE(wait_until([&] { return l.idle() && (b->flags & RS_SOFTWARE_UPDATE_FAILED); }, 30000ms));
        EXPECT_EQ(b->flags & (RS_CHANGED | RS_REBOOTING), RS_CHANGED);
        orvane::shell::set_file_handler({});

        // The Send stores the edit, and the restart after it ends the mark.
        l.select({b});
        ASSERT_TRUE(batch_run(l, false));
        EXPECT_EQ(inflated(file_text(l.radio_dir(14601) + "/put.bin")), edited);
        EXPECT_FALSE(b->flags & RS_CHANGED);
      },
      std::chrono::seconds(170));
}

// The chain up, its first radio's settings got and then edited ("edited-id"); the radio answers
// its next get request late and the get waits for it (no retry meanwhile).
void edited_then_slow_get_up(lab& l) {
  ASSERT_EQ(l.up(chain(l, {R"("delay_nth": {"0x02": {"2": 3000}})", "", ""})), "");
  frm_network* e = l.editor();
  e->when_get_transfer = [](orvane::discover_get_config& t) {
    t.start_period_ms = 6000;
    t.burst_period_ms = 400;
    t.gap_timeout_ms = 400;
  };
  radio_t* a = l.radio(14100);
  get_all(l, {a});
  edit(e, a, "edited-id");
}

// A Send of a radio whose get runs is refused with a message: nothing is sent meanwhile, and
// after the get a Send stores the radio's edit.
TEST(BatchesNetns, ASendDuringAGetOfTheRadioIsRefused) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        ASSERT_NO_FATAL_FAILURE(edited_then_slow_get_up(l));
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);

        l.select({a});
        e->menu_get_selected_radios_settings_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_RECEIVING) != 0; }));
        e->menu_send_settings_to_selected_radios_action();
        EXPECT_NE(l.status().find(" settings are still being read, nothing sent"), std::string::npos) << l.status();
        EXPECT_EQ(l.status().find("Status: ERROR: radio "), 0u) << l.status();
        EXPECT_EQ(e->busy_kind, 1);
        ASSERT_TRUE(wait_until([&] { return l.idle(); }));
        EXPECT_TRUE(e->put_transfers.empty());
        EXPECT_EQ(file_text(l.radio_dir(14100) + "/put.bin"), "");
        EXPECT_EQ(a->flags & (RS_HAVE_CONFIG | RS_CHANGED | RS_CONFIG_RECEIVING_FAILED), RS_HAVE_CONFIG);

        edit(e, a, "edited-2");
        l.select({a});
        ASSERT_TRUE(batch_run(l, false));
        const std::string body = inflated(file_text(l.radio_dir(14100) + "/put.bin"));
        EXPECT_NE(body.find("ADMIN_NICKNAME='edited-2'"), std::string::npos);
        EXPECT_EQ(body, dump_of(a));
      },
      std::chrono::seconds(120));
}

// A re-get of an edited radio, during which the radio answers a discovery (it has no settings for
// the moment), then cancelled: the radio keeps its edit and its changed mark, and a Send stores it.
TEST(BatchesNetns, ACancelledGetKeepsTheChangedMarkThroughDiscoveryAnswers) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        ASSERT_NO_FATAL_FAILURE(edited_then_slow_get_up(l));
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        const std::string edited = dump_of(a);

        l.select({a});
        e->menu_get_selected_radios_settings_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_CONFIG_RECEIVING) != 0; }));
        e->menu_discover_action();
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_DISCOVERED) && e->discover_radios.empty(); }));
        ASSERT_TRUE(a->flags & RS_CONFIG_RECEIVING) << "the get ended before the cancel";
        e->editing_run("test", -1, [e] { e->cancel_get_configs(); });
        EXPECT_EQ(a->flags & (RS_CHANGED | RS_HAVE_CONFIG), RS_CHANGED | RS_HAVE_CONFIG);
        ASSERT_TRUE(wait_until([&] { return l.idle(); }));
        EXPECT_EQ(a->flags & (RS_CHANGED | RS_HAVE_CONFIG), RS_CHANGED | RS_HAVE_CONFIG);
        EXPECT_EQ(dump_of(a), edited);

        l.select({a});
        ASSERT_TRUE(batch_run(l, false));
        EXPECT_EQ(inflated(file_text(l.radio_dir(14100) + "/put.bin")), edited);
        EXPECT_FALSE(a->flags & RS_CHANGED);
      },
      std::chrono::seconds(120));
}

// A Send during the reboot wait of another: the same radio again is refused, another radio is
// sent; the busy state (and its box) stays up until the last radio is back, and each radio
// stores its configuration once.
TEST(BatchesNetns, ASendDuringARebootWaitKeepsOneBusyStateAndSendsEachRadioOnce) {
  ORVANE_REQUIRE_NETNS();
  in_lab(
      [](lab& l) {
        ASSERT_EQ(l.up(chain(l, {R"("reboot_silence_ms": 3000)", R"("reboot_silence_ms": 500)", ""})), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14100);
        radio_t* b = l.radio(14101);
        get_all(l, {a, b});
        edit(e, a, "edited-a");
        edit(e, b, "edited-b");
        const std::string edited_a = dump_of(a), edited_b = dump_of(b);
        std::map<void*, int> puts;
        const auto shortened = e->when_put_transfer;
        e->when_put_transfer = [&](orvane::discover_put_config& t) {
          shortened(t);
          ++puts[t.user];
        };

        l.select({a});
        e->menu_send_settings_to_selected_radios_action();
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 7 && (a->flags & RS_REBOOTING); }));
        e->menu_send_settings_to_selected_radios_action();
        EXPECT_NE(l.status().find(" is still restarting, nothing sent"), std::string::npos) << l.status();
        ASSERT_TRUE(e->busy_kind == 7 && (a->flags & RS_REBOOTING));
        l.select({b});
        e->menu_send_settings_to_selected_radios_action();
        bool idle_early = false;
        ASSERT_TRUE(wait_until(
            [&] {
              const bool back = !(a->flags & RS_REBOOTING) && !(b->flags & RS_REBOOTING) &&
                                inflated(file_text(l.radio_dir(14101) + "/put.bin")) == edited_b;
              if (e->busy_kind == 0 && !back) idle_early = true;
              return back && l.idle();
            },
            30000ms));
        EXPECT_FALSE(idle_early);
        EXPECT_EQ(puts[a], 1);
        EXPECT_EQ(puts[b], 1);
        EXPECT_EQ(inflated(file_text(l.radio_dir(14100) + "/put.bin")), edited_a);
        for (radio_t* r : {a, b}) EXPECT_EQ(r->flags & (RS_CHANGED | RS_REBOOTING | kSend), 0u) << r->details->get(RD_SERIAL);
      },
      std::chrono::seconds(120));
}

}  // namespace
