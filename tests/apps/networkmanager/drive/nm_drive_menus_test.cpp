// Every item of the editor's menu bar and of its radio and link popups, picked on the program's
// editor window as a user picks it: the menu bar's menu opened and the item chosen with the keys,
// the popups opened by a right click on the canvas, a few items by their accelerator keys. Each
// row sees its action run: a dialog asked through its opener, a file written, a launch, a change
// of the model.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/estring.h"
#include "controls/estatusbar.h"
#include "editor/dialogs.h"
#include "drive/menu_pick.h"
#include "link/epacket.h"
#include "nm_gui.h"
#include "nm_net_fixture.h"
#include "nm_test_util.h"
#include "shell/frm_main.h"
#include "shell/prompts.h"

namespace {

using namespace std::string_literals;

using drive::find_action;

// A stub that writes its arguments, one a line, to the file named by DRIVE_STUB_OUT.
void write_stub(const QString& path) {
  // The quoted "$@" keeps an argument with spaces on one line. The output is appended, so a row
  // that compares the whole file has to remove it first. The temporary stream closes at the end of
  // this statement, so the script is complete before it is made executable.
  std::ofstream(path.toStdString()) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$DRIVE_STUB_OUT\"\n";
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that can't be opened reads as empty, which lets a check poll for a file not yet written.
// The bytes are kept as they are, so sizes and leading bytes of binary files can be tested.
std::string read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The program's main window with two networks of one model; the first one's editor is shown with
// three radios: A and B linked, C a direct-link radio.
struct window_net {
  // Declared before the window, so it is set up first and, as members are destroyed in reverse, is
  // still there while the window goes away.
  nm_test::config_home home;
  nm_test::main_window w;
  network_data* row = nullptr;
  network_data* other = nullptr;
  frm_network* e = nullptr;
  // This and the radio pointers below are borrowed: the editor belongs to its row in the main
  // window. A row that deletes a radio may only compare its pointer afterwards.
  radio_t* a = nullptr;
  radio_t* b = nullptr;
  radio_t* c = nullptr;
  QTemporaryDir dir;
  std::vector<int> sent;  // opcodes the editor sent

  window_net() {
    // The two networks share a model and differ in name, so the second can be the target of "Send
    // To" and has its own entry under "Networks".
    const auto d1 = nm_test::details_of("K63An", "drive"), d2 = nm_test::details_of("K63An", "other");
    row = frm_main::network_add(w.win.get(), &d1, false);
    other = frm_main::network_add(w.win.get(), &d2, false);
    e = row->editor.get();
    // A and B name each other as peers, which gives the single link the rows count on. C has no
    // peers and another mode, so deleting it touches no link.
    a = add(15001, {15004});
    b = add(15004, {15001});
    c = add(15007, {}, "AP_VDLINK");
    // These two values are what the browser and throughput rows expect to find in the arguments of
    // the launched program.
    a->details->set(RD_IP, "10.1.2.3");
    a->details->set(RD_MODEL_RAW, "K63An-raw");
    // The editor's own handler is kept and called after the opcode is noted, so recording doesn't
    // change what is sent. A null packet is passed on without being recorded. The lambda holds
    // this, so the fixture must stay where it was built.
    auto send = e->when_send;
    e->when_send = [this, send](orvane::conninfo_t* conn, orvane::epacket* p) {
      if (p) sent.push_back(p->data[orvane::EPACKET_CMD_OFFSET]);
      if (send) send(conn, p);
    };
    w->show();
    e->resize(900, 600);
    row->editor_show(false);
    // Clicks and accelerator keys need a window that is on screen and active, so both are waited
    // for before any row starts.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(e));
    e->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(e));
    // The radios are added near the canvas origin, so the view has to start there for the clicks
    // to land on them. It also makes the "Origin" row meaningful, as that item moves the view
    // beyond 15000.
    e->scroll->scroll_to(0, 0);
  }
  ~window_net() {
    // Some rows end with a discovery running or monitoring on. Both are stopped here, before the
    // members are destroyed, so no timer fires into an editor that is going away.
    e->cancel_discovery();
    e->time_callback_kill(&e->monitor_interval_ms);
    // The openers and handlers are reached through free functions and outlive this object, while
    // the lambdas set on them may refer to it. Clearing them keeps one row's scripted answers from
    // reaching the next.
    frm_select_network_model_opener().set({});
    frm_global_editor_opener().set({});
    frm_diag_new_radio_opener().set({});
    frm_diag_find_opener().set({});
    frm_diag_monitor_setup_opener().set({});
    frm_diag_radio_editor_opener().set({});
    frm_diag_link_editor_opener().set({});
    frm_diag_vdl_editor_opener().set({});
    frm_diag_bulk_beacon_settings_opener().set({});
    frm_diag_link_bulk_throttle_opener().set({});
    frm_diag_browser_open_opener().set({});
    orvane::shell::set_prompt_handler({});
    orvane::shell::set_file_handler({});
  }
  radio_t* add(int serial, std::vector<int> peers = {}, const std::string& mode = "AP_BRIDGE") {
    // The horizontal position comes from the last two digits of the serial: 15001 gives 100, 15004
    // gives 400 and 15007 gives 700. New serials need different endings, or the radios would lie
    // on top of each other.
    e->radio_add(nm_test::radio_details(serial, mode), nm_test::config_text(serial, mode, peers), 100 * (serial % 100),
                 50, false);
    // Relies on radio_add putting the new radio at the end of the index.
    return e->radio_index.back().radio;
  }
  QWidget* vp() const { return e->scroll->viewport(); }
  // Canvas to viewport: the scroll offset is taken off first and the rest is scaled by the zoom.
  // With the view at the origin and zoom 1, a radio whose box starts at (100, 50) is clicked at
  // (145, 70).
  QPoint view_of(QPointF canvas) const {
    return ((canvas - QPointF(e->scroll->x(), e->scroll->y())) * e->zoom).toPoint();
  }
  // On the radio's body, away from its ports.
  QPoint on(radio_t* r) const { return view_of(r->box.topLeft() + QPointF(45, 20)); }
  // The middle of the A-B link line.
  QPoint on_link() const {
    // The line runs from A's right port to B's left one. For boxes at (100, 50) and (400, 50)
    // these are (173, 113) and (416, 113), so the click falls near x = 294, clear of both radios.
    const QPointF p = a->box.topLeft() + QPointF(73, 63), q = b->box.topLeft() + QPointF(16, 63);
    return view_of((p + q) / 2);
  }
  void click(QPoint at, Qt::KeyboardModifiers m = {}) { QTest::mouseClick(vp(), Qt::LeftButton, m, at); }
  // Right press at the point, then the popup item; empty when it was chosen.
  std::string popup(QPoint at, const std::vector<std::string>& path) { return drive::popup_choose(vp(), at, path); }
  // Opens the title's menu in the menu bar and chooses the item.
  std::string menu(const std::vector<std::string>& path) { return drive::menu_choose(e->menu, path); }
  // The radio of the first transfer of a batch's list, if any.
  template <class T>
  radio_t* transfer_of(std::mutex& lock, const std::vector<T*>& list) const {
    // The caller has to pass the mutex that belongs to the list, get_lock with get_transfers or
    // put_lock with put_transfers. The cast holds only for transfers whose user is a radio. An
    // empty list gives null, which a check reads as not started yet.
    std::lock_guard<std::mutex> hold(lock);
    return list.empty() ? nullptr : static_cast<radio_t*>(list.front()->user);
  }
  std::string status() const { return e->status_bar->label.GetText().toStdString(); }
  // Building the fixture leaves no step behind, so a row that makes one change expects exactly 1.
  size_t undo_steps() const { return e->history.undo_stack_copy().size(); }
  // Compares the whole list, so a second selected radio fails it just as a missing one does.
  bool selected_only(radio_t* r) const { return e->radios_selected == std::vector<radio_t*>{r}; }
  // Matches the end only, because the stored serial carries a prefix before the number, as in
  // TVN-15001.
  bool has_serial_ending(const std::string& tail) const {
    for (const radio_index_t& x : e->radio_index)
      if (orvane::str_ends_with(x.radio->details->get_serial(), tail)) return true;
    return false;
  }
  // Compares pointers without following r, so it can be asked about a radio that has already been
  // deleted.
  bool listed(radio_t* r) const {
    for (const radio_index_t& x : e->radio_index)
      if (x.radio == r) return true;
    return false;
  }
};

// Polls for up to three seconds, for effects that arrive through timers or another process, and
// gives false when the time runs out.
bool eventually(const std::function<bool()>& done) { return nm_test::wait_until(done, std::chrono::seconds(3)); }

enum class via { bar, radio_popup, link_popup };

// The first part of path is a menu title for the bar. For a popup it is only a label that the pick
// skips, though "C" there also tells the test to click the direct-link radio instead of A.
struct row_t {
  via how;
  std::vector<std::string> path;
  // Sets up the state and the scripts; returns the check of the effect.
  std::function<std::function<bool()>(window_net&)> arrange;
};

// The launches go to recording stubs: the throughput tester beside this program, xdg-open on PATH.
struct launch_stubs {
  QTemporaryDir bin;
  // The member order matters from here: out is built from bin, and path has to read the old PATH
  // before the constructor changes it.
  QString beside = QCoreApplication::applicationDirPath() + "/kvoThroughput";
  QString out = bin.filePath("argv.txt");
  QByteArray path = qgetenv("PATH");
  bool installed;
  // Without install nothing is written: the stub beside the program is one file for every test.
  explicit launch_stubs(bool install = true) : installed(install) {
    if (!installed) return;
    write_stub(beside);
    write_stub(bin.filePath("xdg-open"));
    // The stub's directory goes in front, so its xdg-open is found before an installed one, and
    // the rest of PATH still works.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    qputenv("DRIVE_STUB_OUT", out.toUtf8());
  }
  ~launch_stubs() {
    if (!installed) return;
    // Without this, later tests in the process would look for programs in a temporary directory
    // that has been removed.
    qputenv("PATH", path);
    QFile::remove(beside);
  }
};

// Building the table has no effect outside it: openers, handlers and clicks are used only when a
// row's arrange is called. Some rows hold stubs by reference, so it has to outlive the returned
// table.
std::vector<row_t> rows(launch_stubs& stubs) {
  using check = std::function<bool()>;
  // Selects with a real click on the canvas. The rows capture this helper by value because they
  // are used after this function has returned.
  auto select = [](window_net& f, radio_t* r) { f.click(f.on(r)); };
  // Installs a handler that answers the file dialog at once and copies the request to seen. The
  // pointer is shared because handler and check both live on after arrange returns. An empty
  // answer means that no file was chosen.
  auto file_answer = [](QString answer, std::shared_ptr<orvane::shell::file_request> seen) {
    orvane::shell::set_file_handler([answer, seen](const orvane::shell::file_request& r) {
      *seen = r;
      return answer;
    });
  };
  std::vector<row_t> t;
  // ---------------------------------------------------------------- File
  t.push_back({via::bar, {"File", "New Network"}, [](window_net& f) -> check {
                 // The leading false goes with an accepted answer here and in
                 // global_editor_result, whereas new_radio_result and find_result are accepted
                 // with a leading true.
                 frm_select_network_model_opener().set([](const select_network_model_request&) {
                   return select_network_model_result{false, "K63An"};
                 });
                 frm_global_editor_opener().set([](const global_editor_request& r) {
                   return global_editor_result{false, "third", r.frequency, r.channel_width};
                 });
                 // Two networks come from the fixture, so the new one makes three.
                 return [&f] { return f.w->rows().size() == 3 && f.w->rows().back()->editor->isVisible(); };
               }});
  t.push_back({via::bar, {"File", "Open Network"}, [file_answer](window_net&) -> check {
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 file_answer({}, seen);
                 // No file is chosen, so nothing is opened and only the request is checked.
                 return [seen] { return seen->title == "Open Network" && seen->filter.contains("*.netcfg"); };
               }});
  t.push_back({via::bar, {"File", "Save Network"}, [file_answer](window_net& f) -> check {
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 const QString path = f.dir.filePath("saved.netcfg");
                 file_answer(path, seen);
                 // These two bytes start every gzip stream. Until the file is written the
                 // comparison is made with an empty string and fails.
                 return [path] { return read_file(path).substr(0, 2) == "\x1f\x8b"; };
               }});
  t.push_back({via::bar, {"File", "Snapshot"}, [file_answer](window_net& f) -> check {
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 const QString path = f.dir.filePath("shot.png");
                 file_answer(path, seen);
                 // An image that can't be loaded is null and has width 0, so this stays false
                 // until a readable picture is there.
                 return [path] { return QImage(path).width() > 180; };
               }});
  t.push_back({via::bar, {"File", "Exit Network"}, [](window_net& f) -> check { return [&f] { return !f.e->isVisible(); }; }});
  t.push_back({via::bar, {"File", "Exit Application"}, [](window_net& f) -> check {
                 return [&f] { return !f.w->isVisible(); };
               }});
  // ---------------------------------------------------------------- View
  t.push_back({via::bar, {"View", "Origin"}, [](window_net& f) -> check {
                 return [&f] { return f.e->scroll->x() > 15000 && f.e->scroll->y() > 15000; };
               }});
  // ---------------------------------------------------------------- Edit
  t.push_back({via::bar, {"Edit", "Global Settings"}, [](window_net& f) -> check {
                 frm_global_editor_opener().set([](const global_editor_request& r) {
                   return global_editor_result{false, "renamed", r.frequency, r.channel_width};
                 });
                 // The answer hands back the frequency and channel width it was given, so the name
                 // is the only setting that differs, and it has to come as one undo step.
                 return [&f] { return f.e->global_details.get_rf_ssid() == "renamed" && f.undo_steps() == 1; };
               }});
  t.push_back({via::bar, {"Edit", "Vintro Direct Link - Allow Linking"}, [](window_net& f) -> check {
                 return [&f] { return f.e->vdl_allow_linking; };
               }});
  t.push_back({via::bar, {"Edit", "Edit Selected Item"}, [select](window_net& f) -> check {
                 // B is selected rather than A, so an action that simply took the first radio
                 // would fail.
                 select(f, f.b);
                 auto edited = std::make_shared<radio_t*>(nullptr);
                 frm_diag_radio_editor_opener().set([edited](const radio_editor_request& r) {
                   *edited = r.radio;
                   return radio_editor_result{};
                 });
                 return [&f, edited] { return *edited == f.b; };
               }});
  t.push_back({via::bar, {"Edit", "Delete Selected Item(s)"}, [select](window_net& f) -> check {
                 select(f, f.c);
                 return [&f] { return f.e->radio_index.size() == 2 && !f.listed(f.c) && f.undo_steps() == 1; };
               }});
  t.push_back({via::bar, {"Edit", "Auto Place Radio(s)"}, [](window_net& f) -> check {
                 const QPointF before = f.a->box.topLeft();
                 return [&f, before] { return f.a->box.topLeft() != before && f.undo_steps() == 1; };
               }});
  t.push_back({via::bar, {"Edit", "Undo"}, [](window_net& f) -> check {
                 const QPointF before = f.a->box.topLeft();
                 // Calls the action directly to have something to undo. The check that A really
                 // moved is needed, as otherwise the row would pass with an undo that does
                 // nothing.
                 f.e->menu_auto_place_radios_action();
                 EXPECT_NE(f.a->box.topLeft(), before);
                 return [&f, before] { return f.a->box.topLeft() == before; };
               }});
  t.push_back({via::bar, {"Edit", "Redo"}, [](window_net& f) -> check {
                 f.e->menu_auto_place_radios_action();
                 // The position is noted between placing and undoing, because the undo moves A
                 // back and redo has to restore exactly this point.
                 const QPointF placed = f.a->box.topLeft();
                 f.e->menu_undo_action();
                 return [&f, placed] { return f.a->box.topLeft() == placed; };
               }});
  t.push_back({via::bar, {"Edit", "Find"}, [](window_net& f) -> check {
                 // The answer gives B's number, and the action has to turn it into a selection of
                 // that one radio.
                 frm_diag_find_opener().set([](const find_request&) { return find_result{true, 15004}; });
                 return [&f] { return f.selected_only(f.b); };
               }});
  t.push_back({via::bar, {"Edit", "Find Next"}, [select](window_net& f) -> check {
                 // Starts at A, so the next radio in the order they were added is B.
                 select(f, f.a);
                 return [&f] { return f.selected_only(f.b); };
               }});
  t.push_back({via::bar, {"Edit", "Select All Radios"}, [](window_net& f) -> check {
                 return [&f] { return f.e->radios_selected.size() == 3; };
               }});
  t.push_back({via::bar, {"Edit", "Select All Peer Links"}, [](window_net& f) -> check {
                 return [&f] { return f.e->peerlinks_selected.size() == 1 && f.e->radios_selected.empty(); };
               }});
  // ---------------------------------------------------------------- Radio
  t.push_back({via::bar, {"Radio", "Discover"}, [](window_net& f) -> check {
                 // The shorter poll interval lets the first discovery packet go out well within
                 // the time the check is polled.
                 f.e->discover_poll_ms = 20;
                 return [&f] {
                   // In these rows busy_kind is 6 during discovery, 1 while getting settings and 2
                   // while sending them. The packet count is a minimum, as polling may repeat the
                   // request.
                   return f.e->busy_kind == 6 && std::count(f.sent.begin(), f.sent.end(), orvane::OP_DISCOVER) >= 1;
                 };
               }});
  t.push_back({via::bar, {"Radio", "New Radio"}, [](window_net& f) -> check {
                 frm_diag_new_radio_opener().set([](const new_radio_request& r) {
                   EXPECT_EQ(r.title, "New Radio");
                   return new_radio_result{true, 1, 15050};
                 });
                 return [&f] { return f.e->radio_index.size() == 4 && f.has_serial_ending("15050"); };
               }});
  t.push_back({via::bar, {"Radio", "New Dummy Radio"}, [](window_net& f) -> check {
                 // The answer carries the number 0, and the new radio is expected to get the first
                 // dummy serial instead.
                 frm_diag_new_radio_opener().set([](const new_radio_request&) { return new_radio_result{true, 1, 0}; });
                 return [&f] { return f.e->radio_index.size() == 4 && f.has_serial_ending("D-00001"); };
               }});
  t.push_back({via::bar, {"Radio", "Convert Serial# or Dummy Radio"}, [select](window_net& f) -> check {
                 select(f, f.c);
                 // New and convert go through the same opener, so the title in the request shows
                 // which of them asked.
                 frm_diag_new_radio_opener().set([](const new_radio_request& r) {
                   EXPECT_EQ(r.title, "Convert");
                   return new_radio_result{true, 1, 15060};
                 });
                 return [&f] { return orvane::str_ends_with(f.c->details->get_serial(), "15060"); };
               }});
  t.push_back({via::bar, {"Radio", "Factory Default Selected Radio(s)"}, [select](window_net& f) -> check {
                 select(f, f.a);
                 // Makes sure there is a link to lose; with none, the empty list expected
                 // afterwards would prove nothing.
                 EXPECT_EQ(f.e->peerlinks.size(), 1u);
                 return [&f] { return f.e->peerlinks.empty() && f.undo_steps() == 1; };
               }});
  // The batches: a discovered radio gets its transfer at once (the item ran its whole chain).
  t.push_back({via::bar, {"Radio", "Get Selected Radio(s) Settings"}, [select](window_net& f) -> check {
                 select(f, f.a);
                 // With RS_DISCOVERED set, the batch skips its discovery phase and creates the
                 // transfer directly. The popup rows below clear the flag to take the other way.
                 f.a->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
                 return [&f] { return f.e->busy_kind == 1 && f.transfer_of(f.e->get_lock, f.e->get_transfers) == f.a; };
               }});
  t.push_back({via::bar, {"Radio", "Send Settings To Selected Radio(s)"}, [select](window_net& f) -> check {
                 select(f, f.a);
                 f.a->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
                 return [&f] { return f.e->busy_kind == 2 && f.transfer_of(f.e->put_lock, f.e->put_transfers) == f.a; };
               }});
  t.push_back({via::bar, {"Radio", "Firmware Update Selected Radio(s)"}, [select, file_answer](window_net& f) -> check {
                 select(f, f.a);
                 f.a->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 file_answer({}, seen);
                 // The filter chosen in advance has to follow the model of the selected radio,
                 // here K63An.
                 return [seen] { return seen->title == "Open Update Image" && seen->selected_filter.contains("k63a"); };
               }});
  t.push_back({via::bar, {"Radio", "Export Configuration(s)"}, [select, file_answer](window_net& f) -> check {
                 select(f, f.a);
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 // The answer is a directory, and the export names the file in it after the
                 // radio's serial.
                 file_answer(f.dir.path(), seen);
                 const QString path = f.dir.filePath("TVN-15001.cfg");
                 // Asks for at least 1536 bytes, so a file that was created but not yet filled
                 // doesn't count.
                 return [path] { return read_file(path).size() >= 3 * 512; };
               }});
  // ---------------------------------------------------------------- Networks, Monitoring, Settings, Help
  t.push_back({via::bar, {"Networks", nm_test::details_of("K63An", "other").network_key()}, [](window_net& f) -> check {
                 // The fixture opens only the first network's editor, so the second can be visible
                 // only through this item.
                 return [&f] { return f.other->editor->isVisible(); };
               }});
  t.push_back({via::bar, {"Monitoring", "Start Monitoring"}, [](window_net& f) -> check {
                 return [&f] {
                   // The menu is searched again on each poll, since the item's text changes from
                   // Start to Stop. One request is expected because the next is due after the
                   // interval, 30 seconds by default, long after polling has ended.
                   QAction* m = find_action(f.e->menu->actions(), "Monitoring");
                   return f.e->monitoring && std::count(f.sent.begin(), f.sent.end(), orvane::OP_PEERS) == 1 && m &&
                          find_action(m->menu()->actions(), "Stop Monitoring");
                 };
               }});
  t.push_back({via::bar, {"Monitoring", "Stop Monitoring"}, [](window_net& f) -> check {
                 // Monitoring is started directly and given one peer record, so that stopping has
                 // something to clear.
                 f.e->monitoring_toggle();
                 orvane::peer_list_t list;
                 list.mac = nm_test::wlan0_value(15001);
                 list.list_type = 1;
                 list.records.resize(1);
                 f.e->peerinfos_add(&list);
                 EXPECT_EQ(f.a->peerinfo_kind1.size(), 1u);
                 return [&f] {
                   // The timer is identified by the address of its interval field, the same key
                   // the fixture's destructor uses to kill it.
                   return !f.e->monitoring && f.a->peerinfo_kind1.empty() &&
                          !f.e->time_callback_armed(&f.e->monitor_interval_ms);
                 };
               }});
  t.push_back({via::bar, {"Settings", "Discovery Duration"}, [](window_net& f) -> check {
                 frm_diag_monitor_setup_opener().set([](const monitor_setup_request& r) {
                   EXPECT_EQ(r.title, "Discover Duration");
                   EXPECT_EQ(r.value, 10);
                   return monitor_setup_result{true, 3};
                 });
                 // The dialog works in seconds and the editor in milliseconds: the default shows
                 // as 10, and the answer 3 is stored as 3000.
                 return [&f] { return f.e->discover_duration_ms == 3000; };
               }});
  t.push_back({via::bar, {"Settings", "Setup Monitoring"}, [](window_net& f) -> check {
                 frm_diag_monitor_setup_opener().set([](const monitor_setup_request& r) {
                   EXPECT_EQ(r.title, "Monitor Interval");
                   EXPECT_EQ(r.value, 30);
                   return monitor_setup_result{true, 5};
                 });
                 return [&f] { return f.e->monitor_interval_ms == 5000; };
               }});
  t.push_back({via::bar, {"Help", "Legend"}, [](window_net& f) -> check { return [&f] { return f.e->legend.isVisible(); }; }});
  t.push_back({via::bar, {"Help", "Console"}, [](window_net& f) -> check { return [&f] { return f.e->console.isVisible(); }; }});
  t.push_back({via::bar, {"Help", "About"}, [](window_net&) -> check {
                 auto title = std::make_shared<QString>();
                 orvane::shell::set_prompt_handler([title](const orvane::shell::prompt_request& r) {
                   *title = r.title;
                   // The handler returns the index of the button pressed, here the first one.
                   return 0;
                 });
                 return [title] { return title->startsWith("About: "); };
               }});
  // ---------------------------------------------------------------- radio popup
  t.push_back({via::radio_popup, {"A", "Edit Radio Settings"}, [](window_net& f) -> check {
                 auto edited = std::make_shared<radio_t*>(nullptr);
                 frm_diag_radio_editor_opener().set([edited](const radio_editor_request& r) {
                   *edited = r.radio;
                   return radio_editor_result{};
                 });
                 return [&f, edited] { return *edited == f.a; };
               }});
  // The batches from the popup: a radio not yet discovered first has its discovery phase.
  for (const char* item : {"Get Selected Radio(s) Settings", "Send Settings to Selected Radio(s)"})
    t.push_back({via::radio_popup, {"A", item}, [](window_net& f) -> check {
                   // Keeps the configuration but clears the discovered flag, the state in which a
                   // batch has to look for the radio first.
                   f.a->flags = (f.a->flags | RS_HAVE_CONFIG) & ~RS_DISCOVERED;
                   f.e->discover_poll_ms = 20;
                   return [&f] {
                     // The discovery must cover exactly the radio the popup was opened on.
                     return f.e->busy_kind == 6 && f.e->discover_radios == std::vector<radio_t*>{f.a} &&
                            std::count(f.sent.begin(), f.sent.end(), orvane::OP_DISCOVER) >= 1;
                   };
                 }});
  t.push_back({via::radio_popup, {"A", "Delete"}, [](window_net& f) -> check {
                 return [&f] { return !f.listed(f.a) && f.e->peerlinks.empty() && f.undo_steps() == 1; };
               }});
  t.push_back({via::radio_popup, {"A", "Open in Browser"}, [&stubs](window_net&) -> check {
                 // The stub appends, so output left by an earlier row would make the exact
                 // comparison fail.
                 QFile::remove(stubs.out);
                 return [&stubs] { return read_file(stubs.out) == "http://10.1.2.3\n"; };
               }});
  t.push_back({via::radio_popup, {"A", "Open in Browser (https)"}, [&stubs](window_net&) -> check {
                 QFile::remove(stubs.out);
                 return [&stubs] { return read_file(stubs.out) == "https://10.1.2.3\n"; };
               }});
  t.push_back({via::radio_popup, {"A", "Firmware Update Selected Radio(s)"}, [file_answer](window_net& f) -> check {
                 f.a->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 file_answer({}, seen);
                 return [seen] { return seen->title == "Open Update Image"; };
               }});
  t.push_back({via::radio_popup, {"C", "Bulk", "Vintro Direct Link Settings"}, [](window_net&) -> check {
                 // Counts the calls instead of noting just one, so a dialog opened twice fails as
                 // well.
                 auto asked = std::make_shared<int>(0);
                 frm_diag_vdl_editor_opener().set([asked](const vdl_editor_request&) {
                   ++*asked;
                   return vdl_editor_result{};
                 });
                 return [asked] { return *asked == 1; };
               }});
  t.push_back({via::radio_popup, {"A", "Bulk", "Beacon Settings"}, [](window_net&) -> check {
                 auto radios = std::make_shared<int>(0);
                 frm_diag_bulk_beacon_settings_opener().set([radios](const bulk_beacon_request& r) {
                   *radios = r.radios;
                   return bulk_beacon_result{};
                 });
                 // The request carries a count of radios, and A is the only one selected.
                 return [radios] { return *radios == 1; };
               }});
  t.push_back({via::radio_popup, {"A", "Throughput Test"}, [&stubs](window_net&) -> check {
                 QFile::remove(stubs.out);
                 // One argument a line: the address first, then the raw model text set in the
                 // fixture rather than the network's model name.
                 return [&stubs] { return read_file(stubs.out) == "10.1.2.3\nK63An-raw\n"; };
               }});
  t.push_back({via::radio_popup, {"A", "Send To", nm_test::details_of("K63An", "other").network_key()},
               [](window_net& f) -> check {
                 return [&f] {
                   // The same radio object has to change editors, not a copy, so its pointer is
                   // expected in the other index and gone from the first.
                   return !f.listed(f.a) && f.other->editor->radio_index.size() == 1 &&
                          f.other->editor->radio_index[0].radio == f.a && f.other->editor->isVisible();
                 };
               }});
  t.push_back({via::radio_popup, {"A", "Export Configuration(s)"}, [file_answer](window_net& f) -> check {
                 auto seen = std::make_shared<orvane::shell::file_request>();
                 file_answer(f.dir.path(), seen);
                 const QString path = f.dir.filePath("TVN-15001.cfg");
                 return [path] { return read_file(path).size() >= 3 * 512; };
               }});
  // ---------------------------------------------------------------- link popup
  t.push_back({via::link_popup, {"link", "Edit"}, [](window_net&) -> check {
                 auto asked = std::make_shared<int>(0);
                 frm_diag_link_editor_opener().set([asked](const link_editor_request& r) {
                   ++*asked;
                   EXPECT_TRUE(r.properties.count("enable"));
                   return link_editor_result{};
                 });
                 return [asked] { return *asked == 1; };
               }});
  t.push_back({via::link_popup, {"link", "Disable"}, [](window_net& f) -> check {
                 return [&f] { return (f.e->peerlinks.at(0)->flags & PEERLINK_DISABLED) && f.undo_steps() == 1; };
               }});
  t.push_back({via::link_popup, {"link", "Enable"}, [](window_net& f) -> check {
                 // Disables the link directly, then undoes the selection this needed. Selection is
                 // kept both in the list and as a flag on the link, so both are cleared to leave
                 // the later click an unselected link.
                 f.e->peerlinks_selected = {f.e->peerlinks.at(0)};
                 f.e->pmenu_peerlink_disable();
                 f.e->peerlinks_selected.clear();
                 f.e->peerlinks.at(0)->flags &= ~PEERLINK_SELECTED;
                 EXPECT_TRUE(f.e->peerlinks.at(0)->flags & PEERLINK_DISABLED);
                 // Disabling above was the first undo step and enabling is the second.
                 return [&f] { return !(f.e->peerlinks.at(0)->flags & PEERLINK_DISABLED) && f.undo_steps() == 2; };
               }});
  t.push_back({via::link_popup, {"link", "Delete"}, [](window_net& f) -> check {
                 return [&f] { return f.e->peerlinks.empty() && f.undo_steps() == 1; };
               }});
  t.push_back({via::link_popup, {"link", "Bulk", "Edit"}, [](window_net&) -> check {
                 auto asked = std::make_shared<int>(0);
                 orvane::shell::set_prompt_handler([asked](const orvane::shell::prompt_request& r) {
                   EXPECT_TRUE(r.html.contains("path cost"));
                   ++*asked;
                   return 1;  // No
                 });
                 frm_diag_link_editor_opener().set([asked](const link_editor_request& r) {
                   EXPECT_FALSE(r.path_cost);
                   ++*asked;
                   return link_editor_result{};
                 });
                 // The prompt and the editor each add one. Answering No to the path cost question
                 // must still open the editor, only with path_cost off.
                 return [asked] { return *asked == 2; };
               }});
  t.push_back({via::link_popup, {"link", "Bulk", "Throttling"}, [](window_net&) -> check {
                 auto asked = std::make_shared<int>(0);
                 frm_diag_link_bulk_throttle_opener().set([asked](const link_bulk_throttle_request& r) {
                   EXPECT_NE(r.link, nullptr);
                   ++*asked;
                   return link_bulk_throttle_result{};
                 });
                 return [asked] { return *asked == 1; };
               }});
  return t;
}

// Joins the parts as in "File > New Network". The walk in the coverage test builds its names in
// the same form, so the separator must be the same in both.
std::string name_of(const row_t& r) {
  std::string s;
  for (const std::string& p : r.path) s += (s.empty() ? "" : " > ") + p;
  return s;
}

TEST(DriveMenus, EveryItemRunsItsAction) {
  launch_stubs stubs;
  for (const row_t& r : rows(stubs)) {
    SCOPED_TRACE(name_of(r));
    // Every row gets its own window, so no selection, undo step or running batch passes from one
    // row to the next.
    window_net f;
    // Has to run before the pick, because the dialogs ask their openers while the item's action is
    // still running.
    const auto done = r.arrange(f);
    std::string result;
    switch (r.how) {
      case via::bar: result = f.menu(r.path); break;
      case via::radio_popup: {
        radio_t* target = r.path[0] == "C" ? f.c : f.a;
        // A left click selects the radio first, since the popup's actions work on the selection. A
        // failed assertion here ends the whole test, not just this row.
        f.click(f.on(target));
        ASSERT_TRUE(f.selected_only(target));
        result = f.popup(f.on(target), r.path);
        break;
      }
      case via::link_popup:
        f.click(f.on_link());
        ASSERT_EQ(f.e->peerlinks_selected.size(), 1u);
        result = f.popup(f.on_link(), r.path);
        break;
    }
    // The pick returns an empty text on success and otherwise the reason, such as "disabled
    // Delete", which then shows in the failure.
    EXPECT_EQ(result, "");
    const bool seen = eventually(done);
    EXPECT_TRUE(seen) << f.status();
    std::printf("drive: %-60s %s\n", name_of(r).c_str(), seen ? "effect seen" : "NO EFFECT");
  }
}

// Every item of the menu bar and of the popups has a row above.
TEST(DriveMenus, EveryItemOfTheBarAndPopupsHasARow) {
  launch_stubs stubs(false);
  std::vector<std::string> covered;
  for (const row_t& r : rows(stubs)) covered.push_back(name_of(r));
  window_net f;
  std::vector<std::string> missing;
  // A generic lambda can't call itself by name, so it receives itself as an argument. The return
  // type has to be written out, as it could not be deduced in the recursive call.
  auto walk = [&](QMenu& m, const std::string& prefix, auto& self) -> void {
    for (QAction* a : m.actions()) {
      if (a->isSeparator()) continue;
      const std::string name = prefix + " > " + a->text().toStdString();
      if (a->menu()) {
        // A submenu needs no row of its own; its items are looked up under the longer name, as in
        // "A > Bulk > Beacon Settings".
        self(*a->menu(), name, self);
        continue;
      }
      // Works in one direction: an item without a row is reported here, while a row without an
      // item fails when the other test tries to pick it.
      if (std::find(covered.begin(), covered.end(), name) == covered.end()) missing.push_back(name);
    }
  };
  for (QAction* title : f.e->menu->actions()) {
    QMenu* m = title->menu();
    // Emitted by hand so that entries filled in when a menu is about to open are there without
    // showing it.
    emit m->aboutToShow();
    walk(*m, title->text().toStdString(), walk);
  }
  // C is chosen because the direct-link settings appear in its popup. The selection is set in the
  // list and on the radio, as no click does it here.
  f.e->radios_selected = {f.c};
  f.c->flags |= RS_SELECTED;
  {
    QMenu m;
    f.e->pmenu_radio(m, true);
    walk(m, "A", walk);
  }
  // The popup is built for two flag values, so items that appear under only one of them are still
  // looked up.
  for (int flags : {1, 5}) {
    QMenu m;
    f.e->pmenu_peerlink(m, flags);
    walk(m, "link", walk);
  }
  // The popup rows of the direct-link radio are named after C.
  std::erase(missing, "A > Bulk > Vintro Direct Link Settings");
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// While monitoring, a left press still selects and a right press on the selected radio opens its
// popup, in which only the items that change nothing can be chosen.
TEST(DriveMenus, TheRadioPopupWhileMonitoring) {
  window_net f;
  f.e->monitoring_toggle();
  ASSERT_TRUE(f.e->monitoring);
  f.click(f.on(f.a));
  ASSERT_TRUE(f.selected_only(f.a));
  // A refused pick closes the popup again, so the next right click starts without one open.
  EXPECT_EQ(f.popup(f.on(f.a), {"A", "Delete"}), "disabled Delete");
  // The submenu's own entry is disabled, so the walk stops there and names "Bulk", not the item
  // below it.
  EXPECT_EQ(f.popup(f.on(f.a), {"A", "Bulk", "Beacon Settings"}), "disabled Bulk");
  EXPECT_TRUE(f.listed(f.a));
  EXPECT_TRUE(f.selected_only(f.a));
  // The handler refers to the fixture, whose destructor clears it again.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return f.dir.path(); });
  EXPECT_EQ(f.popup(f.on(f.a), {"A", "Export Configuration(s)"}), "");
  EXPECT_TRUE(eventually([&] { return read_file(f.dir.filePath("TVN-15001.cfg")).size() >= 3 * 512; }));
  // The export must leave monitoring running.
  EXPECT_TRUE(f.e->monitoring);
}

// Accelerator keys reach their items on the editor window.
TEST(DriveMenus, KeysReachTheirItems) {
  // name appears only in the trace of a failure; done is polled after the key has been sent.
  struct key_row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::function<bool(window_net&)> done;
  };
  const std::vector<key_row> keys = {
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, [](window_net& f) { return f.e->radios_selected.size() == 3; }},
      {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
       [](window_net& f) { return f.e->peerlinks_selected.size() == 1; }},
      {"Home", Qt::Key_Home, {}, [](window_net& f) { return f.e->scroll->x() > 15000; }},
      {"Ctrl+U", Qt::Key_U, Qt::ControlModifier, [](window_net& f) { return f.undo_steps() == 1; }},
      // Ctrl+M's first enabled item while monitoring is off is the linking switch.
      {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, [](window_net& f) { return f.e->vdl_allow_linking; }},
      {"Ctrl+L", Qt::Key_L, Qt::ControlModifier, [](window_net& f) { return f.e->legend.isVisible(); }},
      // The batches of the selected radio (A, clicked first) start with its discovery phase.
      {"Ctrl+J", Qt::Key_J, Qt::ControlModifier, [](window_net& f) { return f.e->busy_kind == 6; }},
      {"Ctrl+I", Qt::Key_I, Qt::ControlModifier, [](window_net& f) { return f.e->busy_kind == 6; }},
  };
  for (const key_row& k : keys) {
    SCOPED_TRACE(k.name);
    window_net f;
    // These two keys act on the selected radio, so A is clicked and given a configuration. It
    // isn't marked as discovered, which is why both rows expect busy_kind 6.
    if (k.key == Qt::Key_J || k.key == Qt::Key_I) {
      f.click(f.on(f.a));
      f.a->flags |= RS_HAVE_CONFIG;
    }
    // The key goes to the editor window and not to the canvas, and the window has to be active for
    // its shortcuts to match; the fixture has waited for that.
    QTest::keyClick(f.e, k.key, k.mods);
    EXPECT_TRUE(eventually([&] { return k.done(f); }));
  }
  // Delete after a click on C, then Ctrl+Z brings it back.
  window_net f;
  f.click(f.on(f.c));
  QTest::keyClick(f.e, Qt::Key_Delete);
  // Checked without polling: the key click returns after the action has run, and the radio must be
  // gone by then.
  EXPECT_FALSE(f.listed(f.c));
  QTest::keyClick(f.e, Qt::Key_Z, Qt::ControlModifier);
  // Counts radios instead of looking for C's old pointer, so the check doesn't depend on the undo
  // bringing back the same object.
  EXPECT_EQ(f.e->radio_index.size(), 3u);
}

}  // namespace
