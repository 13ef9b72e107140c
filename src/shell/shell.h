#pragma once
// Start-up shared by every program: the Qt application, C numeric locale, the suite's fonts,
// the hidden debug console over stdout/stderr and the version lines. A program that runs as a
// single instance starts its single_instance right after the app and returns when it handed over.

#include <QString>
#include <functional>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QApplication;
class QIcon;
class QMenu;
class QPainter;
class QPushButton;
class QObject;
class QWidget;

namespace orvane::shell {

class debug_console;
class output_redirect;

struct app_options {
  bool console = true;  // tests run without it
};

class app {
 public:
  app(int& argc, char** argv, std::string program, app_options opt = {});
  ~app();
  app(const app&) = delete;
  app& operator=(const app&) = delete;

  QApplication& qt() { return *qt_; }
  const std::string& program() const { return program_; }
  // Command-line arguments after the program path, as bytes.
  const std::vector<std::string>& args() const { return args_; }
  debug_console* console() const { return console_.get(); }

  // Runs the event loop until the last window closes.
  int exec();

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<debug_console> console_;
  std::unique_ptr<output_redirect> redirect_;
};

// "version = %s\ngitversion = %s\n" with the build stamp and source revision, on stdout.
void print_version();
// Text of the console menu item: "Hide Console" while shown, "Show Console" while hidden.
QString console_menu_text(bool shown);
// Shows or hides the process's debug console (nothing when there is none).
void show_console(bool shown);
bool console_exists();
// Whether the console window is on screen (it can be closed from its own window).
bool console_visible();
// Appends the console item to a Help menu: its text follows *shown, which is set from the
// console's real visibility each time the menu opens (the console can be closed on its own).
// Triggering it runs toggle.
QAction* add_console_item(QMenu* menu, QObject* context, bool* shown, std::function<void()> toggle);
// The console item's action: flips *shown, shows or hides the console to match, retitles item.
void toggle_console(bool* shown, QAction* item);
// A program icon drawn in code on a transparent 48 x 48 image (Qt scales it down).
QIcon drawn_icon(const std::function<void(QPainter&)>& draw);
// A push button as the windows use them: no auto-default (Enter does not press it).
QPushButton* push_button(QWidget* parent, const char* text);

// The About prompt's rich text: a centred bold title line and the build stamp line.
std::string about_qtf(std::string_view title_qtf);

}  // namespace orvane::shell
