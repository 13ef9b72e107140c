// Every dialog the editor opens leaves the editing lock free while it runs: a discovery answer
// posted to the window and another thread that needs the lock both get through, and the action
// still ends as its dialog answered.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "../nm_net_fixture.h"
#include "editor/dialogs.h"
#include "ops_scripted.h"
#include "shell/gui_post.h"
#include "shell/prompts.h"

namespace {

using nm_test::net;

// What a dialog's own event loop meets: one answer from a listed radio, posted to the window, and
// one other thread that takes the editing lock. Waits (bounded generously) until both are through.
struct answers_while_open {
  net& n;
  int serial;
  int calls = 0;
  bool answered = false;
  bool other_thread = false;

  void operator()() {
    ++calls;
    // A dialog that still held the lock would have the answer spin in it for good: say so instead.
    EXPECT_FALSE(n.e.editing_held_here());
    if (n.e.editing_held_here()) return;
    radio_t* r = n.e.radio_index.front().radio;
    r->flags &= ~RS_DISCOVERED;
    QEventLoop loop;
    std::atomic<int> through{0};
    auto one_through = [&] {
      if (++through == 2) loop.quit();
    };
    orvane::shell::post_to_gui(&n.e, [&] {
      orvane::eradiodetails* d = nm_test::radio_details(serial);
      if (n.e.raido_exists(d)) n.e.radio_add(d);
      else delete d;
      answered = true;
      one_through();
    });
    std::thread worker([&] {
      n.e._editing_lock("test_worker", -1);
      n.e._editing_unlock("test_worker", -1);
      orvane::shell::post_to_gui(&n.e, [&] {
        other_thread = true;
        one_through();
      });
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_TRUE(r->flags & RS_DISCOVERED);
  }
};

struct dialog_case {
  const char* name;
  // Installs the scripted dialog (which calls `during` while it is "open") and runs the action.
  std::function<void(net&, std::function<void()> during)> run;
};

void PrintTo(const dialog_case& c, std::ostream* os) { *os << c.name; }

void reset_file_handler() { orvane::shell::set_file_handler({}); }

const dialog_case kCases[] = {
    {"GlobalSettings",
     [](net& n, std::function<void()> during) {
       frm_global_editor_opener().set([during](const global_editor_request&) {
         during();
         return global_editor_result{};
       });
       n.e.menu_global_action();
     }},
    {"BulkVdlSettings",
     [](net& n, std::function<void()> during) {
       n.select({n.e.radio_index[1].radio});
       frm_diag_vdl_editor_opener().set([during](const vdl_editor_request&) {
         during();
         return vdl_editor_result{};
       });
       n.e.pmenu_radio_bulk_vdl_settings();
     }},
    {"BulkBeaconSettings",
     [](net& n, std::function<void()> during) {
       n.select({n.e.radio_index[0].radio});
       frm_diag_bulk_beacon_settings_opener().set([during](const bulk_beacon_request&) {
         during();
         return bulk_beacon_result{};
       });
       n.e.pmenu_radio_bulk_beacon_settings();
     }},
    {"LinkEdit",
     [](net& n, std::function<void()> during) {
       n.e.peerlinks_selected = {n.e.peerlinks.front()};
       frm_diag_link_editor_opener().set([during](const link_editor_request&) {
         during();
         return link_editor_result{};
       });
       n.e.pmenu_peerlink_edit();
     }},
    {"LinkBulkEdit",
     [](net& n, std::function<void()> during) {
       n.e.peerlinks_selected = {n.e.peerlinks.front()};
       orvane::shell::set_prompt_handler([during](const orvane::shell::prompt_request&) {
         during();
         return 0;  // Yes
       });
       frm_diag_link_editor_opener().set([during](const link_editor_request&) {
         during();
         return link_editor_result{};
       });
       n.e.pmenu_peerlink_bulk_edit();
     }},
    {"LinkBulkThrottling",
     [](net& n, std::function<void()> during) {
       n.e.peerlinks_selected = {n.e.peerlinks.front()};
       frm_diag_link_bulk_throttle_opener().set([during](const link_bulk_throttle_request&) {
         during();
         return link_bulk_throttle_result{};
       });
       n.e.pmenu_peerlink_bulk_throttling();
     }},
    {"Convert",
     [](net& n, std::function<void()> during) {
       n.select({n.e.radio_index[0].radio});
       frm_diag_new_radio_opener().set([during](const new_radio_request&) {
         during();
         return new_radio_result{};
       });
       n.e.menu_convert_serial_or_dummy_radio_action();
     }},
    {"NewRadio",
     [](net& n, std::function<void()> during) {
       frm_diag_new_radio_opener().set([during](const new_radio_request&) {
         during();
         return new_radio_result{};
       });
       n.e.menu_new_radio_action();
     }},
    {"SaveNetwork",
     [](net& n, std::function<void()> during) {
       orvane::shell::set_file_handler([during](const orvane::shell::file_request&) {
         during();
         return QString();
       });
       n.e.menu_save_network_action();
     }},
    {"FirmwareImageSelector",
     [](net& n, std::function<void()> during) {
       bool asked = false;
       orvane::shell::set_file_handler([during, &asked](const orvane::shell::file_request&) {
         asked = true;
         during();
         return QString();
       });
       radio_t* r = n.e.radio_index[0].radio;
       r->flags |= RS_DISCOVERED;
       n.e._network_swupdates_add({r}, false, std::string());
       // The selector opens from the batch's start, posted after the discovery phase.
       EXPECT_TRUE(QTest::qWaitFor([&] { return asked; }, 120000));
     }},
};

class DialogsWhileRadiosAnswer : public ::testing::TestWithParam<dialog_case> {};

TEST_P(DialogsWhileRadiosAnswer, TheWindowThreadRunsOnAndTheActionEnds) {
  nm_ops_test::scripted s;
  struct file_reset {
    ~file_reset() { reset_file_handler(); }
  } f;
  net n;
  n.add(15001, {15002});
  n.add(15002, {15001}, "AP_VDLINK");
  ASSERT_FALSE(n.e.peerlinks.empty());
  answers_while_open during{n, 15001};
  GetParam().run(n, std::ref(during));
  EXPECT_GE(during.calls, 1);
  EXPECT_TRUE(during.answered);
  EXPECT_TRUE(during.other_thread);
  // The action has let go of the lock on its way out.
  EXPECT_FALSE(n.e.editing_held_here());
  ASSERT_TRUE(n.e._editing_try_lock("test_after", -1));
  n.e._editing_unlock("test_after", -1);
}

INSTANTIATE_TEST_SUITE_P(Editor, DialogsWhileRadiosAnswer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<dialog_case>& i) { return std::string(i.param.name); });

}  // namespace
