/*
 * Declares the window that gathers the settings for a network throughput test and shows its graph
 * and text output. Start, stop, save and clear each have one action method, one push button and
 * one QAction, so a change to how an operation is offered touches all three. Each pointer member
 * starts null and gets its object later, which means a method that uses one relies on that part of
 * the window having been built. The types declared ahead here are held by pointer or taken by
 * reference, so code that calls into them needs their own headers.
 */
#pragma once
// kvoThroughput's window: the live bandwidth graph above the Options and Output tabs, the button
// row and the Tools menu over the iperf3 test runner.
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "controls/eedit.h"

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace Upp {
class eIperf;
class eOption;
class eStaticText;
class eStatusBar;
}  // namespace Upp
namespace orvane::shell {
class app;
class settings_fields;
}  // namespace orvane::shell

using spin_edit_t = Upp::WithSpin<int, Upp::EditIntNotNull>;

// iperf3 takes its connect time-out in milliseconds as an int.
inline constexpr int kMaxConnectTimeoutSeconds = std::numeric_limits<int>::max() / 1000;
// The Max Connect Timeout in milliseconds for iperf3; 0 when outside 1..kMaxConnectTimeoutSeconds.
int connect_timeout_ms(std::int64_t seconds);

class frm_main : public QMainWindow {
  Q_OBJECT
 public:
  // Its full definition has to stand above cfg, because that member holds it by value.
  struct config {
    int connect_timeout = 0;
    void Xmlize(orvane::shell::settings_fields& f);
    bool load();
    bool save() const;
  };

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  void title_set(const std::string& address);
  void status_set(const std::string& text);
  // The attribute counts the hidden this as argument 1, so the format string is 2 and the first
  // variadic value is 3. Numbers counted from the visible parameters would make the compiler check
  // the wrong arguments.
  void status_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void test_done();
  void repeat_counter_set();
  void output_append(const std::string& text);
  void menu_main();
  void menu_tools(QMenu* menu);
  void menu_help(QMenu* menu);
  void menu_about_action();
  void menu_console_action();
  void start_action();
  void stop_action();
  void save_action();
  void clear_action();
  QString status_text() const;

  std::string app_title = "Orvane Throughput Test";
  QSplitter* splitter = nullptr;
  Upp::eIperf* graph = nullptr;
  QTabWidget* tabs = nullptr;
  Upp::eStatusBar* status = nullptr;
  QWidget* pane = nullptr;
  QWidget* options = nullptr;
  std::vector<Upp::eStaticText*> labels;
  Upp::EditIP* remote_address = nullptr;
  spin_edit_t* stream_count = nullptr;
  QComboBox* test_type_list = nullptr;
  spin_edit_t* sample_count = nullptr;
  spin_edit_t* repeat_edit = nullptr;
  QComboBox* test_units = nullptr;
  Upp::eStaticText* run_number = nullptr;
  spin_edit_t* max_connect_timeout = nullptr;
  QWidget* output_panel = nullptr;
  QPlainTextEdit* output = nullptr;
  QPushButton* btn_save = nullptr;
  QPushButton* btn_clear_now = nullptr;
  QPushButton* btn_start = nullptr;
  QPushButton* btn_stop = nullptr;
  Upp::eOption* clear_output = nullptr;
  QAction* act_save = nullptr;
  QAction* act_clear_now = nullptr;
  QAction* act_start = nullptr;
  QAction* act_stop = nullptr;
  QAction* act_exit = nullptr;
  QAction* act_about = nullptr;
  QAction* act_console = nullptr;
  std::string last_file;
  bool console_shown = false;
  config cfg;
  bool settings_loaded = false;

 private:
  void build_options();
  void layout_pane();
  void set_running(bool running);
  // Qt calls this just for objects on which the filter was installed; returning true stops the
  // event there, returning false lets it reach its target.
  bool eventFilter(QObject* obj, QEvent* ev) override;
};

int GuiMainFn_(orvane::shell::app& app);
