#pragma once
// kvoPing's main window: the "Ping" and "Options" tabs over the engine, menus, status bar, the
// IP list files and the CSV report. The engine's hooks arrive here from its workers and are
// posted to the GUI thread.
#include <QAbstractTableModel>
#include <QDialog>
#include <QMainWindow>
#include <QRect>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "controls/econvert.h"
#include "controls/edisplay.h"
#include "controls/eedit.h"
#include "ping_engine.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace Upp {
class eArrayCtrl;
class eStatusBar;
class eTabCtrl;
}  // namespace Upp
namespace orvane::shell {
class app;
class settings_fields;
}  // namespace orvane::shell

// The target list: check box (the target's enabled setting), target, source, session.
class ping_target_model : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct row_t {
    bool enabled = true;
    std::string target;
    std::string source;
    session_t* session = nullptr;
  };
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void append(row_t row);
  void remove(int row);
  void set_enabled(int row, bool on);
  const row_t& at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  int count() const { return static_cast<int>(rows_.size()); }

 private:
  std::vector<row_t> rows_;
};

// The settings of the targets an Edit applies to.
class frm_diag_ping_settings : public QDialog {
  Q_OBJECT
 public:
  explicit frm_diag_ping_settings(const ping_settings_t& settings, QWidget* parent = nullptr);
  ~frm_diag_ping_settings() override;
  ping_settings_t settings() const { return settings_; }

  bool applied = false;
  bool cancelled = false;
  Upp::EditInt64* edits[6] = {};
  QCheckBox* checks[5] = {};
  QPushButton* btn_defaults = nullptr;
  QPushButton* btn_cancel = nullptr;
  QPushButton* btn_apply = nullptr;

  void defaults_action();
  void apply_action();
  void cancel_action();

 protected:
  void reject() override;  // the close box and Escape are Cancel

 private:
  void fill(const ping_settings_t& s);
  ping_settings_t settings_;
};

class frm_main : public QMainWindow, public ping_engine {
  Q_OBJECT
 public:
  struct config {
    int width = 0;
    int height = 0;
    std::string fsel_iplist_save_load_dir;
    std::string fsel_report_save_dir;
    void Xmlize(orvane::shell::settings_fields& f);
    bool load();
    bool save() const;
  };

  // Per results row: the session's change count when the row was last looked at, the texts of
  // the run's columns (status, time, details) as they were last formatted for drawing, and those
  // the last look made, which drawing takes while the session's change count is still theirs.
  struct results_marked_t {
    uint64_t changes = UINT64_MAX;
    QString texts[3];
    QString fresh[3];
  };
  static constexpr int RUN_COLUMNS[3] = {2, 4, 6};

  // One results column: its Format gives the session's text for a row number (and keeps the
  // texts of the run's columns in the marks, when given).
  class tbl_ping_results_column_t : public Upp::Convert {
   public:
    tbl_ping_results_column_t(const std::vector<std::unique_ptr<session_t>>& sessions, int column,
                              std::vector<results_marked_t>* marks = nullptr)
        : sessions_(sessions), column_(column), marks_(marks) {}
    QVariant Format(const QVariant& q) const override;

   private:
    const std::vector<std::unique_ptr<session_t>>& sessions_;
    int column_;
    std::vector<results_marked_t>* marks_;
  };

  // Paints the results' texts from a cache of the font's glyphs and advances: a text of plain
  // characters that fits its cell is drawn without being shaped or laid out again; any other
  // text as the table draws it.
  class results_display_t : public Upp::Display {
   public:
    results_display_t();
    ~results_display_t() override;
    void Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink, const QColor& paper,
               unsigned style) const override;
    // Where each character of the text starts in the font, and where the last one ends (size
    // + 1 edges); false when that is not known without laying the text out.
    bool edges(const QFont& font, const QString& text, std::vector<qreal>* out) const;

   private:
    struct glyphs_t;
    bool glyphs_for(const QFont& font) const;
    // The text's width; its glyphs that reach from..to (pixels from its start) into the scratch
    // run. -1 for a character not cached.
    qreal glyph_run(const QString& text, qreal from, qreal to) const;
    mutable std::unique_ptr<glyphs_t> glyphs_;
  };

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  std::string title = "Orvane Ping";
  std::string iplist_save_path;
  std::string iplist_dir;
  std::string iplist_load_path;
  std::string report_path;
  std::string report_dir;
  bool console_visible = false;
  bool settings_loaded = false;
  config cfg;

  void status_set(const std::string& text);
  void status_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void menu_main();
  void menu_tools(QMenu* menu);
  void menu_help(QMenu* menu);
  void menu_about_action();
  void menu_console_action();
  void menu_exit_action();
  void menu_iplist_save_action();
  void menu_iplist_load_action();
  void report_save();

  // Handlers of the window.
  void start_action();
  void stop_action();
  void add_action();
  void delete_action();
  void edit_action();
  void select_all_action();
  void defaults_action();
  void track_action();

  // The Options page as settings; false with its message shown when a field is refused.
  bool options_read(ping_settings_t* out);
  QString status_text() const;
  // Marks for a redraw the visible results rows whose session changed since their last mark.
  void results_changed_rows();

  // Controls.
  Upp::eTabCtrl* tabs = nullptr;
  QWidget* page_ping = nullptr;
  QWidget* page_options = nullptr;
  QPushButton* btn_start = nullptr;
  QPushButton* btn_stop = nullptr;
  QPushButton* btn_edit = nullptr;
  QPushButton* btn_delete = nullptr;
  QPushButton* btn_add = nullptr;
  QPushButton* btn_select_all = nullptr;
  QPushButton* btn_report = nullptr;
  QPushButton* btn_defaults = nullptr;
  QLabel* lbl_targets = nullptr;
  QLabel* lbl_results = nullptr;
  QLineEdit* txt_target = nullptr;
  QTableView* tbl_targets = nullptr;
  ping_target_model* targets = nullptr;
  Upp::eArrayCtrl* tbl_results = nullptr;
  QCheckBox* chk_track = nullptr;
  QCheckBox* chk_detailed = nullptr;
  Upp::EditInt64* opt_edits[6] = {};
  QLabel* opt_labels[6] = {};
  QCheckBox* opt_checks[4] = {};
  Upp::eStatusBar* bar = nullptr;
  QAction* act_load = nullptr;
  QAction* act_save = nullptr;
  QAction* act_exit = nullptr;
  QAction* act_about = nullptr;
  QAction* act_console = nullptr;
  std::vector<std::unique_ptr<tbl_ping_results_column_t>> columns;
  results_display_t results_display;
  std::vector<results_marked_t> results_marked;
  QString start_error;  // the status text of the last Start that failed

 protected:
  void on_threads_running() override;
  void on_threads_finished() override;
  void on_results_refresh() override;
  void on_target_added(session_t& s) override;
  void on_targets_added() override;
  void on_sessions_count(std::size_t count) override;
  void on_error_prompt(const std::string& message) override;
  void on_status(const std::string& text) override;
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void build_ping_page();
  void build_options_page();
  void layout_ping_page();
  void run_controls(bool running);
  void list_buttons();
  std::vector<int> selected_rows() const;
};

int GuiMainFn_(orvane::shell::app& app);
