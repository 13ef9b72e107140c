// The main window: start-up settings, menus, the About box, and the list of networks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

#include "common/build_info.h"
#include "controls/earrayctrl.h"
#include "controls/estatusbar.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "nm_test_util.h"
#include "shell/prompts.h"
#include "shell/settings.h"

namespace {

using nm_test::config_home;
using nm_test::details_of;
using nm_test::main_window;

// Looks only at the top-level entries of the menu bar and compares the whole title. A title that
// is not there gives null, so tests that use the menu further assert it first.
QMenu* menu_named(frm_main& w, const QString& title) {
  for (QAction* a : w.menu->actions())
    if (a->text() == title) return a->menu();
  return nullptr;
}

// The menu as it is when opened.
std::vector<QAction*> opened(QMenu* m) {
  // Showing a menu on screen would wait for the user; emitting the signal runs just the code that
  // brings the entries up to date. Without it the list could describe the state before the last
  // trigger.
  emit m->aboutToShow();
  std::vector<QAction*> out;
  for (QAction* a : m->actions()) out.push_back(a);
  return out;
}

// Goes through opened(), so each lookup refreshes the menu before it compares texts. The first
// match wins, and null means the menu does not offer the entry at this moment.
QAction* action_named(QMenu* m, const QString& text) {
  for (QAction* a : opened(m))
    if (a->text() == text) return a;
  return nullptr;
}

std::string status_text(frm_main& w) { return w.status_bar->label.GetText().toStdString(); }

// Dialog openers that answer like the user would.
struct new_network_answers {
  // Both openers are shared by the whole process, so from here on every dialog request gets these
  // answers until the destructor runs. The flags are captured by value: the stored functions do
  // not refer to this object.
  new_network_answers(std::string model, bool model_ok = true, bool global_ok = true) {
    frm_select_network_model_opener().set([=](const select_network_model_request&) {
      select_network_model_result r;
      r.cancelled = !model_ok;
      r.model = model_ok ? model : "";
      return r;
    });
    // Keeps the request before answering, so the proposed values can be checked even when the
    // answer is a cancel. Otherwise it returns the proposal unchanged, like a user who only
    // confirms.
    frm_global_editor_opener().set([=](const global_editor_request& q) {
      seen = q;
      global_editor_result r;
      r.cancelled = !global_ok;
      r.ssid = q.ssid;
      r.frequency = q.frequency;
      r.channel_width = q.channel_width;
      return r;
    });
  }
  // Empties both openers whichever object filled them. Two objects must therefore not overlap in
  // time: the end of the earlier one would take away the answers of the later one.
  ~new_network_answers() {
    frm_select_network_model_opener().set({});
    frm_global_editor_opener().set({});
  }
  // Static, so a test reads it by the class name. It holds the last request of any object and is
  // not reset between them; a cancel at the model dialog leaves the older value in place.
  inline static global_editor_request seen;
};

TEST(MainWindowStart, FirstStartUsesTheDefaults) {
  // The home is declared before the window in these tests, so it exists when the window starts
  // and, by reverse destruction, is still there when the window goes.
  config_home home;
  main_window w;
  EXPECT_FALSE(w->settings_loaded);
  EXPECT_EQ(w->size(), QSize(725, 491));
  EXPECT_EQ(w->minimumSize(), QSize(725, 491));
  EXPECT_TRUE(iface_all.load());
  EXPECT_EQ(status_text(*w.win), std::string("Version: ") + orvane::build_stamp());
  EXPECT_EQ(w->windowTitle().toStdString(),
            std::string("Orvane Talvren Network Manager - Build (") + orvane::build_stamp() + ")");
  QAction* all = action_named(menu_named(*w.win, "Interface"), "<All Interfaces>");
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->isChecked());
  // Buttons in their order, 25 high, 30 apart, as wide as the widest label.
  const QPushButton* buttons[] = {w->btn_discover, w->btn_new, w->btn_load, w->btn_view, w->btn_remove};
  for (int i = 0; i < 5; ++i) {
    // For i = 4 the top is 10 + 30 * 4 = 130. With a height of 25 and a step of 30, five pixels
    // stay free between neighbours.
    EXPECT_EQ(buttons[i]->geometry().topLeft(), QPoint(5, 10 + 30 * i)) << i;
    EXPECT_EQ(buttons[i]->height(), 25);
    EXPECT_EQ(buttons[i]->width(), w->btn_remove->width());
  }
  EXPECT_EQ(w->btn_discover->text(), "Discover Networks");
}

TEST(MainWindowStart, SizeIsKeptAcrossStartsButNotTheMinimum) {
  config_home home;
  {
    // The block ends the first window before the file is read, so the size has to be on disk by
    // the time the window is destroyed.
    main_window w;
    w->resize(900, 640);
  }
  std::string xml;
  // Reading the file as text separates the two halves: a failure here is in the writing, a failure
  // after the second start is in the reading.
  ASSERT_TRUE(orvane::shell::read_settings_text(orvane::shell::config_file("kvoTalvrenNetworkManager"), xml));
  EXPECT_NE(xml.find("<main_width>900</main_width>"), std::string::npos) << xml;
  main_window again;
  EXPECT_TRUE(again->settings_loaded);
  EXPECT_EQ(again->size(), QSize(900, 640));
  // The stored 900 x 640 must not become the lower limit, or a window once made large could not be
  // made small again.
  EXPECT_EQ(again->minimumSize(), QSize(725, 491));
}

TEST(MainWindowMenus, FileMenuEntriesAndKeys) {
  config_home home;
  main_window w;
  QMenu* file = menu_named(*w.win, "File");
  ASSERT_TRUE(file);
  std::vector<std::pair<QString, QKeySequence>> got;
  // Reads the entries without emitting aboutToShow: they and their shortcuts must exist from the
  // start, since a shortcut works only while its action exists. Comparing the pairs as a list
  // checks the order too.
  for (QAction* a : file->actions()) got.emplace_back(a->text(), a->shortcut());
  const std::vector<std::pair<QString, QKeySequence>> want = {
      {"Discover Network", QKeySequence(Qt::CTRL | Qt::Key_D)},   {"New Network", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {"Load Saved Network", QKeySequence(Qt::CTRL | Qt::Key_O)}, {"View Selected Network", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {"Remove Selected Network", QKeySequence(Qt::Key_Delete)},  {"Exit", QKeySequence(Qt::CTRL | Qt::Key_X)}};
  EXPECT_EQ(got, want);
}

TEST(MainWindowMenus, ConsoleItemToggles) {
  config_home home;
  main_window w;
  QMenu* help = menu_named(*w.win, "Help");
  ASSERT_TRUE(help);
  // The same item carries the text of what it would do next, so the text is looked up anew after
  // each trigger. One full turn has to end with "Show Console" again.
  ASSERT_TRUE(action_named(help, "Show Console"));
  action_named(help, "Show Console")->trigger();
  EXPECT_TRUE(w->console_visible);
  ASSERT_TRUE(action_named(help, "Hide Console"));
  action_named(help, "Hide Console")->trigger();
  EXPECT_FALSE(w->console_visible);
  EXPECT_TRUE(action_named(help, "Show Console"));
  EXPECT_TRUE(action_named(help, "About"));
}

TEST(MainWindowMenus, AboutBoxThroughThePromptHandler) {
  config_home home;
  main_window w;
  orvane::shell::prompt_request seen;
  int calls = 0;
  // The handler stands in for the box and returns at once. It holds references to the two locals
  // above, so it has to be taken out before they go out of scope.
  orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& r) {
    seen = r;
    ++calls;
    return 0;
  });
  action_named(menu_named(*w.win, "Help"), "About")->trigger();
  orvane::shell::set_prompt_handler({});
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(seen.title, "About: Orvane Talvren Network Manager");
  EXPECT_EQ(seen.icon, orvane::shell::prompt_icon::none);
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
  EXPECT_TRUE(seen.html.contains(QString("Build: ") + orvane::build_stamp())) << seen.html.toStdString();
  EXPECT_TRUE(seen.html.contains("Orvane Talvren Network Manager"));
}

TEST(MainWindowMenus, InterfaceChoiceToggles) {
  config_home home;
  main_window w;
  // Two records as if two adapters were listed (the menu shows "NA" without a manager).
  iface_choices.clear();
  // The addresses 0x1000 and 0x1001 belong to no adapter. They are only distinct identities for
  // the lookup, and nothing reached from this test may read through them.
  for (int i = 0; i < 2; ++i) {
    iface_choices.push_back(std::make_unique<iface_choice_t>());
    iface_choices.back()->device = reinterpret_cast<pcap_if_t*>(std::uintptr_t{0x1000} + i);
  }
  QMenu* m = menu_named(*w.win, "Interface");
  auto entries = opened(m);
  // Entry 0 is "<All Interfaces>" and entry i + 1 belongs to record i, so entries[2] acts on
  // iface_choices[1].
  ASSERT_EQ(entries.size(), 3u);
  entries[2]->trigger();  // choose the second
  // The first single choice ends the "all" state, and from then on a listed device passes only
  // when its own record is chosen.
  EXPECT_FALSE(iface_all.load());
  EXPECT_TRUE(iface_choices[1]->chosen.load());
  EXPECT_FALSE(iface_in_use(iface_choices[0]->device));
  EXPECT_TRUE(iface_in_use(iface_choices[1]->device));
  EXPECT_TRUE(iface_in_use(reinterpret_cast<pcap_if_t*>(0x9999)));  // a device without a record passes
  entries = opened(m);
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[2]->isChecked());
  entries[2]->trigger();  // toggling the only chosen one off
  // An empty choice is not a valid state: when the last chosen record is switched off, the
  // selection falls back to all interfaces instead of to none.
  EXPECT_TRUE(iface_all.load());
  entries = opened(m);
  // One record is chosen again first, so that "<All Interfaces>" has something to clear; otherwise
  // the two checks below would hold without any work being done.
  entries[1]->trigger();
  entries = opened(m);
  entries[0]->trigger();  // "<All Interfaces>" clears every choice
  EXPECT_TRUE(iface_all.load());
  EXPECT_FALSE(iface_choices[0]->chosen.load());
  // The records are global and their device addresses are made up, so they must not outlive this
  // test. The "all" state is already back to the one a first start is expected to have.
  iface_choices.clear();
}

TEST(NetworkList, RowSummaryKeyAndEditorTitle) {
  config_home home;
  main_window w;
  const auto d = details_of("K63An", "plant-a");
  // The last argument asks for an existing row with this key to be replaced. With false an
  // existing row is returned as it is, and a new one is made only for an unknown key.
  network_data* row = frm_main::network_add(w.win.get(), &d, false);
  ASSERT_TRUE(row);
  const std::string key = d.network_key();
  EXPECT_EQ(row->key, key);
  EXPECT_EQ(row->summary->GetText().toStdString(), key + " (0)");
  EXPECT_EQ(row->editor->windowTitle().toStdString(), key + " (0)");
  EXPECT_EQ(row->editor->model_kinds, 3);
  // The same key again is the same row.
  EXPECT_EQ(frm_main::network_add(w.win.get(), &d, false), row);
  EXPECT_EQ(w->network_list->GetCount(), 1);

  // A record without a model has the null key and is listed under it.
  orvane::eradiodetails none;
  network_data* null_row = frm_main::network_add(w.win.get(), &none, false);
  // Every record without a model maps to this one key, so a second such record finds the first
  // one's row instead of adding another.
  EXPECT_EQ(null_row->key, "__MAGIC_NULL__");
  EXPECT_EQ(null_row->summary->GetText().toStdString(), "__MAGIC_NULL__ (0)");
  EXPECT_EQ(frm_main::network_add(w.win.get(), &none, false), null_row);
}

TEST(NetworkList, ReplacingMovesTheNetworkToTheEnd) {
  config_home home;
  main_window w;
  const auto a = details_of("K63An", "a"), b = details_of("K63An", "b");
  network_data* first = frm_main::network_add(w.win.get(), &a, false);
  frm_main::network_add(w.win.get(), &b, false);
  // A QPointer turns null when its object is destroyed, which a plain pointer could not show. The
  // row behind "first" is gone after the next call and must not be used any more.
  QPointer<frm_network> old_editor = first->editor.get();
  network_data* again = frm_main::network_add(w.win.get(), &a, true);
  EXPECT_TRUE(old_editor.isNull());  // the old row went with its editor
  ASSERT_EQ(w->network_list->GetCount(), 2);
  // The old row of a leaves index 0, b moves up from 1 to 0, and the new row is appended at index
  // 1.
  EXPECT_EQ(w->rows()[1], again);
  EXPECT_EQ(w->rows()[0]->key, b.network_key());
  EXPECT_TRUE(w->network_list->IsSelected(0));  // the row now at the removed one's place
}

TEST(NetworkList, NewNetworkThroughTheDialogs) {
  config_home home;
  main_window w;
  {
    // A cancel at the first dialog ends the whole action, so no row may appear.
    new_network_answers cancel_model("K63An", false);
    w->network_new(false);
    EXPECT_EQ(w->network_list->GetCount(), 0);
  }
  {
    // The model is accepted and the second dialog cancelled. The request was still recorded, which
    // is how the proposed values of this model are read without creating a network.
    new_network_answers cancel_global("K63An", true, false);
    w->network_new(false);
    EXPECT_EQ(w->network_list->GetCount(), 0);
    EXPECT_EQ(new_network_answers::seen.ssid, "Orvane");
    EXPECT_EQ(new_network_answers::seen.frequency, "2437");
    EXPECT_EQ(new_network_answers::seen.channel_width, "20");
  }
  // Lives to the end of the test, because the second network_new() below goes through the same two
  // dialogs.
  new_network_answers ok("K63Ad");
  w->network_new(false);
  ASSERT_EQ(w->network_list->GetCount(), 1);
  network_data* row = w->rows()[0];
  EXPECT_FALSE(row->editor->isVisible());
  // The proposal follows the model: 2432 for K63Ad, where K63An was offered 2437.
  EXPECT_EQ(new_network_answers::seen.frequency, "2432");
  // The same network again with open: no new row, the existing one opens.
  w->network_new(true);
  ASSERT_EQ(w->network_list->GetCount(), 1);
  EXPECT_TRUE(row->editor->isVisible());
  EXPECT_TRUE(row->editor->is_open());
  row->editor->hide();
}

TEST(NetworkList, ViewAndRemoveSelected) {
  config_home home;
  main_window w;
  for (const char* ssid : {"a", "b", "c"}) {
    const auto d = details_of("K63An", ssid);
    frm_main::network_add(w.win.get(), &d, false);
  }
  w->view_network_action();  // nothing marked: nothing happens
  for (network_data* r : w->rows()) EXPECT_FALSE(r->editor->isVisible());
  w->remove_network_action();
  EXPECT_EQ(w->network_list->GetCount(), 3);

  w->network_list->Select(1);
  w->view_network_action();
  EXPECT_TRUE(w->rows()[1]->editor->isVisible());
  w->rows()[1]->editor->hide();

  // Row 1 is still marked from the view step. Clearing first makes row 2 the only target of the
  // removal.
  w->network_list->ClearSelection();
  w->network_list->Select(2);
  w->remove_network_action();  // the last row
  EXPECT_EQ(w->network_list->GetCount(), 2);
  // No row moves up into index 2 when the last one is removed, so the mark goes to the new last
  // row at index 1.
  EXPECT_TRUE(w->network_list->IsSelected(1));
}

TEST(NetworkList, RowClicksReachTheList) {
  config_home home;
  main_window w;
  w->show();
  for (const char* ssid : {"a", "b"}) {
    const auto d = details_of("K63An", ssid);
    frm_main::network_add(w.win.get(), &d, false);
  }
  // The mouse events below need a window that is really on screen and laid out, so the test waits
  // for that after the rows are in.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.win.get()));
  network_data* second = w->rows()[1];
  // The click goes to the row's own widget, not to the list. The cursor can only move if the row
  // hands its mouse events on.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(w->network_list->GetCursor(), 1);
  QTest::mouseDClick(second, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_TRUE(second->editor->isVisible());
  second->editor->hide();

  // The context menu: "View Network" and "Remove Network" on the cursor row.
  QMenu bar;
  // Calling the callback with a menu of our own fills it without popping it up, which would wait
  // for a choice. The entries act on the cursor row, which the clicks above set to 1.
  w->network_list->WhenBar(bar);
  ASSERT_EQ(bar.actions().size(), 2);
  EXPECT_EQ(bar.actions()[0]->text(), "View Network");
  EXPECT_EQ(bar.actions()[1]->text(), "Remove Network");
  bar.actions()[0]->trigger();
  EXPECT_TRUE(second->editor->isVisible());
  second->editor->hide();
  bar.actions()[1]->trigger();
  EXPECT_EQ(w->network_list->GetCount(), 1);
  EXPECT_TRUE(w->network_list->IsSelected(0));
}

TEST(NetworkList, ClosingABusyEditorKeepsItOpen) {
  config_home home;
  main_window w;
  const auto d = details_of("K63An", "a");
  network_data* row = frm_main::network_add(w.win.get(), &d, false);
  row->editor_show(true);
  ASSERT_TRUE(row->editor->isVisible());
  // Any count other than zero marks the editor as busy, and close() is then refused.
  row->editor->load_count = 3;
  {
    // Descriptor 1 is standard output, where the reason for the refusal is printed. The block ends
    // the capture before the remaining checks.
    nm_test::capture_fd out(1);
    row->editor->close();
    EXPECT_NE(out.text().find("_editing_is_locked 1: LOAD COUNT, \n"), std::string::npos);
  }
  EXPECT_TRUE(row->editor->isVisible());
  row->editor->load_count = 0;
  row->editor->close();
  EXPECT_FALSE(row->editor->isVisible());
  EXPECT_FALSE(row->editor->is_open());
  w->network_list->SetCursor(0);
  // Runs the double-click callback directly; it works on the cursor row, hence SetCursor(0) before
  // it. Opening again shows that closing hides the editor and leaves it usable.
  w->network_list->WhenLeftDouble();
  EXPECT_TRUE(row->editor->isVisible());
  row->editor->hide();
}

TEST(NetworkList, LoadAsksForAFileAndStartsTheLoader) {
  config_home home;
  main_window w;
  std::atomic<int> loads{0};
  std::string seen_path;
  // Takes the place of the file reader and runs on the loader thread. The counter is atomic; the
  // plain string is only read after w.close() has joined that thread.
  w->network_file_read = [&](frm_main* m) {
    seen_path = m->last_network_path;
    ++loads;
  };
  orvane::shell::file_request req;
  // An empty answer is the user cancelling the file dialog: the path stays empty and no loader
  // starts.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    req = r;
    return QString();
  });
  w->network_load();
  EXPECT_EQ(req.title, "Open Network");
  EXPECT_EQ(req.filter, "Network Config (*.netcfg);;All Files (*)");
  EXPECT_TRUE(w->last_network_path.empty());
  orvane::shell::set_file_handler([](const orvane::shell::file_request&) { return QString("/tmp/x.netcfg"); });
  w->network_load();
  orvane::shell::set_file_handler({});
  w.close();  // joins the loader
  // Two calls but one load, so the cancelled one did not reach the reader.
  EXPECT_EQ(loads.load(), 1);
  EXPECT_EQ(seen_path, "/tmp/x.netcfg");
}

TEST(NetworkList, LoaderStepsAndViewApply) {
  config_home home;
  main_window w;
  const auto d = details_of("K63An", "a");
  network_data* row = frm_main::network_add(w.win.get(), &d, false);
  // The zoom argument of 0 is no usable scale and comes out as 1.0; the other values are taken
  // over as given.
  network_view_apply(row, 5000, 2000, 0, QSize(640, 480), QPoint(100, 200));
  EXPECT_EQ(row->editor->monitor_interval_ms, 5000);
  EXPECT_EQ(row->editor->discover_duration_ms, 2000);
  EXPECT_EQ(row->editor->zoom, 1.0);
  EXPECT_EQ(row->editor->size(), QSize(640, 480));
  EXPECT_EQ(row->editor->scroll->x(), 100);
  EXPECT_EQ(row->editor->scroll->y(), 200);
  // Posts the steps from a second thread, as a loader does, while widgets may only be touched on
  // the main thread. The work is done once QTRY_VERIFY below runs the event loop.
  std::thread loader([row] {
    network_loader_post_update_summary(row);
    network_loader_post_editor_show(row);
  });
  loader.join();
  QTRY_VERIFY(row->editor->isVisible());
  EXPECT_TRUE(row->editor->is_open());
  EXPECT_TRUE(row->editor->fetched);
  row->editor->hide();
  // Steps for a row that is gone are dropped.
  network_loader_post_update_summary(row);
  // The step is posted while the row exists, and the row goes before the event loop runs again.
  // The wait then delivers what is pending, so a step that still used the row would touch freed
  // memory here.
  w->network_list->Remove(0);
  QTest::qWait(10);
}

TEST(NetworkList, Screenshots) {
  config_home home;
  main_window w;
  for (const char* ssid : {"plant-north", "plant-south"}) {
    const auto d = details_of("K63An", ssid);
    frm_main::network_add(w.win.get(), &d, false);
  }
  w->network_list->SetCursor(1);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.win.get()));
  // save() returns false when the file cannot be written, so the test needs a writable /tmp.
  EXPECT_TRUE(w->grab().save("/tmp/nm_main_two_rows.png"));
  frm_network* e = w->rows()[0]->editor.get();
  e->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
  // Gives the event loop a moment to deliver pending layout and paint events before the picture is
  // taken.
  QTest::qWait(20);
  EXPECT_TRUE(e->grab().save("/tmp/nm_editor_empty.png"));
  e->hide();
}

}  // namespace
