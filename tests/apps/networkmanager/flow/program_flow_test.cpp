// The program's own main window, made as its main body makes it: "New Network", then in that
// network's editor "New Radio" through its dialog, "Edit Radio Settings" from the radio's popup,
// the basic course walked, and every advanced page of the table edited; each value changed is
// read back after Next through the network console's "db" command.
#include "flow_fixture.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <map>
#include <set>

#include "cfgdb/schema_resources.h"
#include "console/frm_console.h"
#include "editor/diagram.h"
#include "editor/frm_network.h"
#include "nm_test_util.h"
#include "shell/frm_main.h"

using namespace flow_test;

namespace {

// Answers the modal window of that title by clicking its button of that text.
void answer(const std::string& title, const std::string& button) {
  when_modal(
      nullptr,
      [button](QWidget* w) {
        if (QPushButton* b = button_of(w, button)) click(b);
        else ADD_FAILURE() << "no " << button << " on " << w->windowTitle().toStdString();
      },
      title);
}

QAction* menu_action(QMenuBar* bar, const QString& menu, const QString& item) {
  for (QAction* m : bar->actions()) {
    if (m->text() != menu || !m->menu()) continue;
    emit m->menu()->aboutToShow();  // the editor fills its menus as they open
    for (QAction* a : m->menu()->actions())
      if (a->text() == item) return a;
  }
  return nullptr;
}

// The main body registers the built-in schemas before it makes the window.
bool schemas_registered() {
  register_schema_resources();
  return true;
}

struct program {
  bool schemas = schemas_registered();
  nm_test::config_home home;
  nm_test::main_window w;
  frm_network* e = nullptr;
  radio_t* r = nullptr;

  // "New Network" with the offered model and settings, then "View Selected Network".
  void new_network() {
    w->show();  // as the main body shows it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.win.get()));
    answer("New Network", "OK");
    answer("Global Network Settings", "OK");
    watchdog dog;
    click(w->btn_new);
    ASSERT_EQ(w->rows().size(), 1u);
    QTest::mouseClick(w->rows()[0], Qt::LeftButton, {}, QPoint(100, 30));
    click(w->btn_view);
    e = w->rows()[0]->editor.get();
    ASSERT_TRUE(e);
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->isVisible(); }, 5000));
  }

  // "New Radio" with a serial number typed into its dialog.
  void new_radio(int serial) {
    QAction* item = menu_action(e->menu, "Radio", "New Radio");
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    when_modal(nullptr, [serial](QWidget* d) {
      QWidget* f = field_of(d, "Serial:");
      if (!f) ADD_FAILURE() << "no serial field";
      else enter(f, std::to_string(serial));
      if (QPushButton* ok = button_of(d, "OK")) click(ok);
      else ADD_FAILURE() << "no OK";
    }, "New Radio");
    watchdog dog;
    item->trigger();
    ASSERT_EQ(e->radio_index.size(), 1u) << e->status_bar->label.GetText().toStdString();
    r = e->radio_index[0].radio;
  }

  // The console opened from the editor's Help menu.
  void open_console() {
    QAction* item = menu_action(e->menu, "Help", "Console");
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->console.isVisible(); }, 5000));
  }

  // A console line run as Enter runs it; what it printed.
  std::string console(const std::string& line) {
    frm_console& c = e->console;
    c.output()->clear();
    c.command_line()->setText(QString::fromStdString(line));
    c.run_command_line();
    return c.output_text();
  }
  // The key's value as "db 0 get active" prints it, or what the command printed otherwise.
  std::string db_get(const std::string& key) {
    const std::string out = console("db 0 get active " + key);
    const std::string head = key + "='";
    const size_t at = out.find(head);
    if (at == std::string::npos) return "<" + out + ">";
    const size_t end = out.find("'\n", at + head.size());
    return out.substr(at + head.size(), end - at - head.size());
  }
  std::string db_list(const std::string& table, const std::string& column) {
    return console("db 0 getlist active " + table + " " + column);
  }

  // "Edit Radio Settings" from the radio's popup, the editor driven by script inside its run.
  void edit(std::function<void(editor_driver&)> script, bool commit = true) {
    e->radio_select_only(r);
    when_modal(nullptr, [script, commit](QWidget* w) {
      auto* d = dynamic_cast<frm_diag_radio_editor*>(w);
      if (!d) {
        ADD_FAILURE() << "the Radio Editor did not come up but " << w->windowTitle().toStdString();
        return;
      }
      editor_driver drive{*d};
      script(drive);
      if (d->isVisible() && commit) drive.commit();
      if (d->isVisible()) click(d->cancel_button);
    }, "Radio Editor");
    watchdog dog(120000);
    QMenu popup;
    e->pmenu_radio(popup, true);
    QAction* item = nullptr;
    for (QAction* a : popup.actions())
      if (a->text() == "Edit Radio Settings") item = a;
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
  }

  // Next along the basic course until it ends; the pages seen, each saved without a word.
  std::vector<std::string> walk_basic(editor_driver& drive, const std::function<void(editor_driver&)>& on_mode = {}) {
    std::vector<std::string> seen_pages = {drive.basic_page()};
    for (int guard = 0; guard < 20 && drive.d.next_button->isEnabled(); ++guard) {
      if (drive.basic_page() == "mode" && on_mode) on_mode(drive);
      drive.next();
      EXPECT_EQ(drive.status(), "Status: ") << "leaving " << seen_pages.back();
      seen_pages.push_back(drive.basic_page());
    }
    return seen_pages;
  }
};

void program_shot(QWidget& w, const std::string& name) {
  QDir().mkpath("/tmp/nm_flow");
  w.grab().save(QString::fromStdString("/tmp/nm_flow/program_" + name + ".png"));
}

}  // namespace

TEST(ProgramFlow, NewRadioEditRadioSettingsAndEveryAdvancedPageReadBackThroughTheConsole) {
  program p;
  ASSERT_NO_FATAL_FAILURE(p.new_network());
  ASSERT_NO_FATAL_FAILURE(p.new_radio(15321));
  ASSERT_NO_FATAL_FAILURE(p.open_console());
  EXPECT_EQ(p.db_get("AVS_MODE"), "AP_BRIDGE");
  program_shot(*p.e, "editor");

  // The basic course on the new radio, with its radio ID typed on the mode page.
  std::vector<std::string> course;
  p.edit([&](editor_driver& drive) {
    EXPECT_EQ(drive.d.windowTitle().toStdString(), "Radio Editor");
    EXPECT_EQ(drive.basic_page(), "select");
    course = p.walk_basic(drive, [&](editor_driver& d) {
      enter(field_of(d.d.basic_page, "Radio ID:"), "north-ap");
      program_shot(d.d, "basic_mode");
    });
    EXPECT_EQ(p.db_get("ADMIN_NICKNAME"), "north-ap");
    program_shot(drive.d, "basic_last");
  });
  ASSERT_GE(course.size(), 2u);
  EXPECT_EQ(course.front(), "select");
  EXPECT_EQ(course[1], "mode");
  EXPECT_EQ(course.back(), "peers");
  EXPECT_EQ(p.db_get("ADMIN_NICKNAME"), "north-ap");

  // The mode changed to the direct link on the mode page, the rest of that course walked.
  p.edit([&](editor_driver& drive) {
    course = p.walk_basic(drive, [&](editor_driver& d) {
      enter(field_of(d.d.basic_page, "Mode:"), mode_display_name("AP_VDLINK"));
    });
  });
  EXPECT_EQ(p.db_get("AVS_MODE"), "AP_VDLINK");
  EXPECT_EQ(course.back(), "acl");
  EXPECT_NE(std::find(course.begin(), course.end(), "vdl"), course.end());

  // Every advanced page of the table, each value read back through the console after Next.
  std::vector<page_edit> rows = settings_rows();
  for (const auto& part : {list_rows(), service_rows(), rf_rows()}) rows.insert(rows.end(), part.begin(), part.end());
  rows.push_back(vdl_row());
  for (page_edit& row : rows) row.seed.clear();  // the radio holds its defaults here
  const std::set<std::string> shots = {"advanced_global", "advanced_dhcp_static", "advanced_rem_reset_date",
                                       "advanced_rs232", "advanced_br0"};
  std::map<std::string, std::string> stored_after;
  p.edit([&](editor_driver& drive) {
    drive.tab(1);
    for (const page_edit& row : rows) {
      // A box flips whatever the defaults hold.
      std::string want = row.stored;
      if (row.value == "toggle") want = p.db_get(row.key) == "true" ? "false" : "true";
      if (!drive.apply(row, shots.count(row.page) ? row.page : std::string())) continue;
      if (row.column.empty()) {
        EXPECT_EQ(p.db_get(row.key), want) << row.page;
        stored_after[row.key] = want;
      } else {
        const std::string list = p.db_list(row.key, row.column);
        EXPECT_NE(list.find(row.stored), std::string::npos) << row.page << ": " << list;
        EXPECT_NE(list.find("CMD RET = passed"), std::string::npos) << list;
      }
    }
  });
  EXPECT_EQ(stored_after.size(),
            static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const page_edit& r) { return r.column.empty(); })));
  for (const auto& [key, value] : stored_after) EXPECT_EQ(p.db_get(key), value) << key << " after Commit";
  program_shot(p.e->console, "console");
}
