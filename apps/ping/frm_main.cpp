/*
 * Builds the ping window, with its target list, results table and options, and connects it to the
 * run that fills the results. Targets live in sessions; each row of the target model holds a
 * pointer to its session, and the results table formats its cells from the sessions on demand. The
 * on_* hooks carry news back to the window: those about threads and refreshes post to the GUI
 * thread, while the others touch widgets directly and so must be called on it. Handlers that
 * change the session list are blocked or disabled during a run. Results are redrawn cell by cell,
 * by comparing new texts with those last drawn.
 */
#include "frm_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "common/build_info.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "ping_files.h"
#include "shell/gui_post.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace {

constexpr const char* kProgram = "kvoPing";
constexpr int kRow = 25;
constexpr int kMargin = 5;
constexpr int kButton = 100;

// Plain text for a prompt: the rich-text format's own characters escaped.
std::string qtf_plain(const std::string& text) {
  std::string out;
  // Each special character gets a backquote in front, so "a[1]" becomes "a`[1`]" and is shown
  // literally instead of being read as formatting.
  for (char c : text) {
    if (c == '`' || c == '[' || c == ']' || c == '&' || c == '{' || c == '}') out += '`';
    out += c;
  }
  return out;
}

QPushButton* button(QWidget* parent, const char* text) { return orvane::shell::push_button(parent, text); }

// The program's icon, drawn: a target of two rings.
QIcon program_icon() {
  return orvane::shell::drawn_icon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    const QColor green(30, 120, 70);
    // Painted from the outside in, each disc covering the middle of the one before: on the 48-unit
    // square their diameters are 47, 24 and 10.
    const struct {
      double inset;
      QColor colour;
    } rings[] = {{0.5, green}, {12, Qt::white}, {19, green}};
    for (const auto& r : rings) {
      p.setBrush(r.colour);
      p.drawEllipse(QRectF(r.inset, r.inset, 48 - 2 * r.inset, 48 - 2 * r.inset));
    }
  });
}

// The labels, error texts, limits and setting_number() share one index from 0 to 5. A new or moved
// option must change in all of them, or a value is checked against another option's range.
const char* const kOptionLabels[6] = {"Number of Ping(s):",           "Send Data Size:",
                                      "Timeout (Milliseconds):",      "TTL:",
                                      "Interval Delay (Milliseconds):", "Inner Delay (Microseconds):"};
const char* const kOptionErrors[6] = {"Error Invalid Ping Count", "Error Invalid Data Size",
                                      "Error Invalid Timeout",    "Error Invalid TTL",
                                      "Error Invalid Interval Delay", "Error Invalid Inner Delay"};
const long long kOptionMin[6] = {1, 4, 0, 0, 0, 0};
const long long kOptionMax[6] = {INT64_MAX, 1450, INT64_MAX, 255, INT64_MAX, INT64_MAX};
// Indexed like setting_flag(). The options page shows the first four; "Enabled" belongs to a
// single target and appears only in the settings dialog.
const char* const kCheckLabels[5] = {"Continuous (Ignore number of Ping(s))", "Init Data with random values",
                                     "Wait for ping reply or timeout before sending next ping",
                                     "Send new ping after getting ping reply", "Enabled"};

uint64_t* setting_number(ping_settings_t& s, int i) {
  // Gives the loops access to a field by its index. It needs a non-const object, which is why the
  // fill functions work on a copy of their const argument.
  uint64_t* fields[6] = {&s.count, &s.size, &s.timeout, &s.ttl, &s.interval, &s.inner_delay};
  return fields[i];
}
bool* setting_flag(ping_settings_t& s, int i) {
  bool* flags[5] = {&s.continuous, &s.rand_data, &s.wait_reply, &s.adaptive, &s.enabled};
  return flags[i];
}

// Reads six number fields into settings; the index of the first refused one, or -1.
int read_numbers(Upp::EditInt64* const (&edits)[6], ping_settings_t& s) {
  // Fields before the refused one are already written when an index is returned, so callers pass a
  // scratch object and drop it on failure.
  for (int i = 0; i < 6; ++i) {
    const QVariant v = edits[i]->GetData();
    if (Upp::IsError(v) || Upp::IsNull(v)) return i;
    const long long n = v.toLongLong();
    // The limits are inclusive. A data size of 1450 passes, while 1451 returns 1, which selects
    // "Error Invalid Data Size" in kOptionErrors.
    if (n < kOptionMin[i] || n > kOptionMax[i]) return i;
    *setting_number(s, i) = static_cast<uint64_t>(n);
  }
  return -1;
}

void fill_numbers(Upp::EditInt64* const (&edits)[6], const ping_settings_t& s) {
  ping_settings_t copy = s;
  for (int i = 0; i < 6; ++i) edits[i]->SetData(QVariant::fromValue(static_cast<long long>(*setting_number(copy, i))));
}

// Lays out label + editor rows and check boxes from y; returns the y below them.
int number_rows(QLabel* const (&labels)[6], Upp::EditInt64* const (&edits)[6], int x, int y) {
  // The widest label sets the column, so the six editors line up. Rows advance by 25 + 5 pixels:
  // starting at y = 10, the function returns 190.
  int label_w = 0;
  for (QLabel* l : labels) label_w = std::max(label_w, Upp::label_ctrl_width(*l, 0, 0));
  const int edit_w = Upp::edit_ctrl_width(*edits[0], "##########", 0, 0);
  for (int i = 0; i < 6; ++i) {
    Upp::place_ctrl(labels[i], 1, x, y, label_w, kRow);
    Upp::place_ctrl(edits[i], 1, x + label_w + kMargin, y, edit_w, kRow);
    y += kRow + kMargin;
  }
  return y;
}

// The Options page's editors may be empty; the dialog's are EditInt64NotNull.
Upp::EditInt64* number_edit(QWidget* parent, int i, bool not_null) {
  Upp::EditInt64* e = not_null ? new Upp::EditInt64NotNull(parent) : new Upp::EditInt64(parent);
  e->MinMax(kOptionMin[i], kOptionMax[i]);
  return e;
}

std::string folder_of(const QString& path) { return QFileInfo(path).absolutePath().toStdString(); }

QString start_path(const std::string& dir, const std::string& name) {
  // With no folder remembered the bare name is used; joining it anyway would give "/name", a path
  // in the root directory.
  if (dir.empty()) return QString::fromStdString(name);
  return QString::fromStdString(dir + "/" + name);
}

// The span (in pixels from the text's start) where a text drawn from the same place as an
// earlier one differs from it: from its first changed character to its last, or to the last one
// the change moved. edges_a and edges_b give each text's character edges (size + 1).
std::pair<qreal, qreal> changed_span(const QString& a, const std::vector<qreal>& edges_a, const QString& b,
                                     const std::vector<qreal>& edges_b) {
  // With characters 7 pixels wide, "12" to "13" gives (7, 14), since only the second character
  // differs, and "9" to "10" gives (0, 14). Equal texts leave both bounds at -1, which the return
  // turns into (0, 0).
  qreal lo = -1, hi = -1;
  const qsizetype n = std::max(a.size(), b.size());
  for (qsizetype k = 0; k < n; ++k) {
    const bool in_a = k < a.size(), in_b = k < b.size();
    const std::size_t i = static_cast<std::size_t>(k);
    // The edges are compared as well as the characters, because a character that stayed the same
    // but moved must also be redrawn.
    if (in_a && in_b && a[k] == b[k] && edges_a[i] == edges_b[i] && edges_a[i + 1] == edges_b[i + 1]) continue;
    const qreal from = in_a && in_b ? std::min(edges_a[i], edges_b[i]) : in_a ? edges_a[i] : edges_b[i];
    const qreal to = std::max(in_a ? edges_a[i + 1] : 0, in_b ? edges_b[i + 1] : 0);
    if (lo < 0) lo = from;
    hi = std::max(hi, to);
  }
  return {std::max<qreal>(lo, 0), std::max<qreal>(hi, 0)};
}

}  // namespace

// ---------------------------------------------------------------- target list model

int ping_target_model::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }
int ping_target_model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ping_target_model::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const row_t& r = at(index.row());
  if (index.column() == 0 && role == Qt::CheckStateRole) return r.enabled ? Qt::Checked : Qt::Unchecked;
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 1: return QString::fromStdString(r.target);
    case 2: return QString::fromStdString(r.source);
    // The session pointer is exposed as a number in column 3, which build_ping_page hides from the
    // view.
    case 3: return QVariant::fromValue(reinterpret_cast<quintptr>(r.session));
    default: return {};
  }
}

QVariant ping_target_model::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 1: return QStringLiteral("Target IP");
    case 2: return QStringLiteral("Source IP");
    default: return QString();
  }
}

Qt::ItemFlags ping_target_model::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Without this flag the view would show the check box but ignore clicks on it.
  if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ping_target_model::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the check box in column 0 can be edited; the view calls this when the user clicks it, and
  // set_enabled passes the change on to the session.
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= count()) return false;
  set_enabled(index.row(), value.toInt() == Qt::Checked);
  return true;
}

void ping_target_model::append(row_t row) {
  // The begin call must come before the vector changes, with the index the new row will get;
  // attached views rely on this order to keep their state right.
  beginInsertRows({}, count(), count());
  rows_.push_back(std::move(row));
  endInsertRows();
}

void ping_target_model::remove(int row) {
  // A row out of range is ignored. Only the list entry goes here; the session it points to is
  // removed separately by delete_action.
  if (row < 0 || row >= count()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void ping_target_model::set_enabled(int row, bool on) {
  // The flag is kept twice, in the row and in the session's settings, and is set in both here.
  // at() throws for a row out of range.
  row_t& r = rows_.at(static_cast<std::size_t>(row));
  r.enabled = on;
  if (r.session) r.session->settings.enabled = on;
  emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

// ---------------------------------------------------------------- settings dialog

frm_diag_ping_settings::frm_diag_ping_settings(const ping_settings_t& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("Ping Settings"));
  QLabel* labels[6];
  for (int i = 0; i < 6; ++i) {
    labels[i] = new QLabel(QString::fromUtf8(kOptionLabels[i]), this);
    edits[i] = number_edit(this, i, true);
  }
  int y = number_rows(labels, edits, 10, 10);
  int right = 0;
  for (int i = 0; i < 5; ++i) {
    checks[i] = new QCheckBox(QString::fromUtf8(kCheckLabels[i]), this);
    const int w = checks[i]->sizeHint().width();
    Upp::place_ctrl(checks[i], 1, 10, y, w, kRow);
    right = std::max(right, 10 + w);
    y += kRow + kMargin;
  }
  btn_defaults = button(this, "Defaults");
  btn_cancel = button(this, "Cancel");
  btn_apply = button(this, "Apply");
  const int bw = 80;
  // Keeps room for the three buttons even when the check boxes are narrow: 10 + 3 * 80 + 2 * 5 =
  // 260 pixels.
  right = std::max(right, 10 + 3 * bw + 2 * kMargin);
  for (QWidget* w : {static_cast<QWidget*>(edits[0])}) right = std::max(right, w->geometry().right() + 1);
  Upp::place_ctrl(btn_defaults, 1, 10, y + kMargin, bw, kRow);
  Upp::place_ctrl(btn_cancel, 1, right - 2 * bw - kMargin, y + kMargin, bw, kRow);
  Upp::place_ctrl(btn_apply, 1, right - bw, y + kMargin, bw, kRow);
  // Measured from the children already placed, so this must follow the last place_ctrl call.
  setFixedSize(Upp::children_extent(this, 0, 0, 10, 10));
  fill(settings_);
  connect(btn_defaults, &QPushButton::clicked, this, &frm_diag_ping_settings::defaults_action);
  connect(btn_cancel, &QPushButton::clicked, this, &frm_diag_ping_settings::cancel_action);
  connect(btn_apply, &QPushButton::clicked, this, &frm_diag_ping_settings::apply_action);
}

frm_diag_ping_settings::~frm_diag_ping_settings() = default;

void frm_diag_ping_settings::fill(const ping_settings_t& s) {
  fill_numbers(edits, s);
  ping_settings_t copy = s;
  for (int i = 0; i < 5; ++i) checks[i]->setChecked(*setting_flag(copy, i));
}

// Changes only the controls; the stored settings stay as they were until Apply accepts the values.
void frm_diag_ping_settings::defaults_action() { fill(ping_settings_t{}); }

void frm_diag_ping_settings::apply_action() {
  // Works on a copy, so a refused number leaves settings_ untouched and the dialog open for
  // correction.
  ping_settings_t s = settings_;
  const int bad = read_numbers(edits, s);
  if (bad >= 0) {
    orvane::shell::error_ok(this, QString::fromUtf8(kProgram), kOptionErrors[bad]);
    return;
  }
  for (int i = 0; i < 5; ++i) *setting_flag(s, i) = checks[i]->isChecked();
  settings_ = s;
  applied = true;
  accept();
}

void frm_diag_ping_settings::cancel_action() {
  // The not-null rule is lifted first, so that an emptied editor does not stand in the way of
  // leaving the dialog.
  for (auto* e : edits) e->NotNull(false);
  cancelled = true;
  // The base version is named explicitly; a plain reject() would reach the override below and call
  // this method again without end.
  QDialog::reject();
}

// Escape and the window's close button reach QDialog through reject(), so they count as a cancel
// just like the button.
void frm_diag_ping_settings::reject() { cancel_action(); }

// ---------------------------------------------------------------- results column

QVariant frm_main::tbl_ping_results_column_t::Format(const QVariant& q) const {
  const int64_t row = q.toLongLong();
  // Only the columns in RUN_COLUMNS keep remembered texts. For other columns, or a row beyond the
  // marks or the sessions, m stays null and the text is formatted afresh.
  const int* run = std::find(std::begin(RUN_COLUMNS), std::end(RUN_COLUMNS), column_);
  results_marked_t* m = marks_ && run != std::end(RUN_COLUMNS) && row >= 0 &&
                                static_cast<std::size_t>(row) < marks_->size() &&
                                static_cast<std::size_t>(row) < sessions_.size()
                            ? &(*marks_)[static_cast<std::size_t>(row)]
                            : nullptr;
  const std::size_t i = static_cast<std::size_t>(run - RUN_COLUMNS);
  // Nothing changed since the refresh made this text: it is what formatting would give.
  if (m && m->changes == sessions_[static_cast<std::size_t>(row)]->changes && !m->fresh[i].isNull()) {
    m->texts[i] = m->fresh[i];
    return m->fresh[i];
  }
  const std::optional<std::string> text = tbl_ping_results_column_text(sessions_, column_, row);
  if (!text) return QVariant();
  QString shown = QString::fromStdString(*text);
  // Records what the cell is about to show; results_changed_rows later compares the new text with
  // this one to find the part to redraw.
  if (m) m->texts[i] = shown;
  return shown;
}

// ---------------------------------------------------------------- settings file

void frm_main::config::Xmlize(orvane::shell::settings_fields& f) {
  // Loading and saving both go through this one list, so the names in the file cannot drift apart
  // between the two.
  f.item("width", width)
      .item("height", height)
      .item("fsel_iplist_save_load_dir", fsel_iplist_save_load_dir)
      .item("fsel_report_save_dir", fsel_report_save_dir);
}

bool frm_main::config::load() {
  return orvane::shell::load_settings(kProgram, *this, [](orvane::shell::settings_fields& f, config& c) { c.Xmlize(f); });
}

bool frm_main::config::save() const {
  return orvane::shell::save_settings(kProgram, *this, [](orvane::shell::settings_fields& f, config& c) { c.Xmlize(f); });
}

// ---------------------------------------------------------------- window

frm_main::frm_main(QWidget* parent) : QMainWindow(parent) {
  local_ipv4_list();
  routes = print_route_table();
  settings_loaded = cfg.load();
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);

  menu_main();
  setWindowIcon(program_icon());
  resize(1000, 729);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(orvane::str_format("%s - %s", title.c_str(), orvane::build_stamp())));

  tabs = new Upp::eTabCtrl(this);
  setCentralWidget(tabs);
  page_ping = new QWidget(tabs);
  page_options = new QWidget(tabs);
  tabs->Add(*page_ping, "Ping");
  tabs->Add(*page_options, "Options");
  build_ping_page();
  build_options_page();
  // The target list starts empty, so there is nothing yet to start, delete, edit or select;
  // list_buttons enables these buttons once targets exist, and Stop waits for a running ping.
  btn_stop->setEnabled(false);
  btn_start->setEnabled(false);
  btn_delete->setEnabled(false);
  btn_edit->setEnabled(false);
  btn_select_all->setEnabled(false);
  chk_track->setChecked(false);

  connect(chk_track, &QCheckBox::toggled, this, &frm_main::track_action);
  connect(txt_target, &QLineEdit::returnPressed, this, [this] {
    // The session list must not change under a run.
    if (!run_active()) add_action();
  });
  connect(tbl_targets, &QTableView::doubleClicked, this, [this](const QModelIndex&) { edit_action(); });
  connect(btn_select_all, &QPushButton::clicked, this, &frm_main::select_all_action);
  connect(btn_start, &QPushButton::clicked, this, &frm_main::start_action);
  connect(btn_stop, &QPushButton::clicked, this, &frm_main::stop_action);
  connect(btn_add, &QPushButton::clicked, this, &frm_main::add_action);
  connect(btn_delete, &QPushButton::clicked, this, &frm_main::delete_action);
  connect(btn_edit, &QPushButton::clicked, this, &frm_main::edit_action);
  connect(btn_report, &QPushButton::clicked, this, &frm_main::report_save);
  connect(btn_defaults, &QPushButton::clicked, this, &frm_main::defaults_action);
  defaults_action();

  bar = new Upp::eStatusBar(this);
  setStatusBar(bar);
  const QColor paper = bar->palette().color(QPalette::Window);
  // The ink follows the background's lightness, halved at 128: white text on a dark theme, black
  // on a light one.
  const bool dark = paper.lightness() < 128;
  bar->SetInk(dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
  bar->SetLineColor(dark ? QColor(200, 200, 200) : QColor(80, 80, 80));
  bar->SetText(QString::fromStdString(orvane::str_format("Version: %s", orvane::build_stamp())));

  // A stored width or height of zero counts as no saved state: the default size of 1000 by 729
  // stays, and the remembered folders are not taken over either.
  if (settings_loaded && cfg.width != 0 && cfg.height != 0) {
    resize(cfg.width, cfg.height);
    iplist_dir = cfg.fsel_iplist_save_load_dir;
    report_dir = cfg.fsel_report_save_dir;
  }
  // One open socket on one address is enough. Only when none has a descriptor of zero or more does
  // the error replace the version text in the status bar.
  bool any_socket = false;
  for (auto& a : adapters)
    for (auto& f : a->ifaces)
      for (auto& ad : f.addrs) any_socket = any_socket || ad.sock >= 0;
  if (!any_socket) status_set("ERROR: no raw ICMP socket could be opened (needs root or CAP_NET_RAW)");
}

frm_main::~frm_main() {
  // The run is closed first, while the widgets and sessions it reports to still exist; the size
  // and folders are saved afterwards.
  ping_close();
  cfg.width = width();
  cfg.height = height();
  cfg.fsel_iplist_save_load_dir = iplist_dir;
  cfg.fsel_report_save_dir = report_dir;
  cfg.save();
}

void frm_main::build_ping_page() {
  QWidget* p = page_ping;
  btn_start = button(p, "Start Ping(s)");
  btn_stop = button(p, "Stop Ping(s)");
  lbl_targets = new QLabel(QStringLiteral("Target IP List:"), p);
  txt_target = new QLineEdit(p);
  btn_edit = button(p, "Edit");
  btn_delete = button(p, "Delete");
  btn_add = button(p, "Add");
  btn_select_all = button(p, "Select All");
  targets = new ping_target_model(this);
  tbl_targets = new QTableView(p);
  tbl_targets->setModel(targets);
  tbl_targets->setSelectionBehavior(QAbstractItemView::SelectRows);
  tbl_targets->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tbl_targets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tbl_targets->verticalHeader()->hide();
  tbl_targets->verticalHeader()->setDefaultSectionSize(20);
  tbl_targets->setColumnWidth(0, 32);
  tbl_targets->setColumnWidth(1, 385);
  tbl_targets->setColumnWidth(2, 385);
  tbl_targets->setColumnHidden(3, true);
  lbl_results = new QLabel(QStringLiteral("Results:"), p);
  tbl_results = new Upp::eArrayCtrl(p);
  const QFont font = tbl_results->font();
  const int w_ip = Upp::text_width(font, "255.255.255.255", 0, 2);
  const int w_status = Upp::text_width(font, "Received", 0, 5);
  const int w_size = Upp::text_width(font, "1540", 0, 0);
  const int w_time = Upp::text_width(font, "Time(Mills)", 0, 0);
  const int w_ttl = Upp::text_width(font, "255", 0, 5);
  const int w_details = 800 - (w_ip + w_status + w_time + w_ttl);
  const struct {
    const char* text;
    int width;
  } cols[7] = {{"Target IP", w_ip}, {"Source IP", w_ip}, {"Status", w_status}, {"Size", w_size},
               {"Time(Mills)", w_time}, {"TTL", w_ttl}, {"Details", w_details}};
  for (int i = 0; i < 7; ++i) {
    // The table is handed a reference to the converter, so each one is allocated on its own: its
    // address stays the same while the vector grows.
    columns.push_back(std::make_unique<tbl_ping_results_column_t>(sessions, i, &results_marked));
    // The columns share one display object, and so one glyph table, instead of measuring the font
    // once per column.
    tbl_results->AddRowNumColumn(cols[i].text, cols[i].width).SetConvert(*columns.back()).SetDisplay(results_display);
  }
  tbl_results->SetVirtualCount(0);
  chk_track = new QCheckBox(QStringLiteral("Track all individual packets"), p);
  chk_detailed = new QCheckBox(QStringLiteral("Detailed Report"), p);
  btn_report = button(p, "Report");
  // The tab control resizes the page, not this window, so the filter watches the page for resize
  // events. The direct call after it gives the first layout.
  p->installEventFilter(this);
  layout_ping_page();
}

void frm_main::layout_ping_page() {
  // Below 600 by 420 the layout stops shrinking and the page cuts it off, which keeps the sizes
  // computed below from turning negative.
  const int w = std::max(page_ping->width(), 600);
  const int h = std::max(page_ping->height(), 420);
  int y = kMargin;
  // Placed from the right edge: on a page 1000 wide, Stop starts at 895 and Start at 790.
  btn_stop->setGeometry(w - kMargin - kButton, y, kButton, kRow);
  btn_start->setGeometry(w - 2 * (kMargin + kButton), y, kButton, kRow);
  lbl_targets->setGeometry(kMargin, y, 200, kRow);
  y += kRow + kMargin;
  const int bw = 80;
  QPushButton* row[4] = {btn_edit, btn_delete, btn_add, btn_select_all};
  // The four buttons take the right end and the target field the rest. At width 1000 they start at
  // 660, and the field is 650 wide.
  int x = w - kMargin - 4 * bw - 3 * kMargin;
  txt_target->setGeometry(kMargin, y, x - 2 * kMargin, kRow);
  for (QPushButton* b : row) {
    b->setGeometry(x, y, bw, kRow);
    x += bw + kMargin;
  }
  y += kRow + kMargin;
  tbl_targets->setGeometry(kMargin, y, w - 2 * kMargin, 225);
  y += 225 + kMargin;
  lbl_results->setGeometry(kMargin, y, 200, kRow);
  y += kRow;
  const int bottom = h - kMargin - kRow;
  // The results get the height left between the fixed rows. At the minimum height of 420 the table
  // starts at y = 320 and is 65 pixels high.
  tbl_results->setGeometry(kMargin, y, w - 2 * kMargin, bottom - kMargin - y);
  chk_track->setGeometry(kMargin, bottom, chk_track->sizeHint().width(), kRow);
  btn_report->setGeometry(w - kMargin - bw, bottom, bw, kRow);
  const int dw = chk_detailed->sizeHint().width();
  chk_detailed->setGeometry(w - 2 * kMargin - bw - dw, bottom, dw, kRow);
}

void frm_main::build_options_page() {
  QWidget* p = page_options;
  for (int i = 0; i < 6; ++i) {
    opt_labels[i] = new QLabel(QString::fromUtf8(kOptionLabels[i]), p);
    // These editors may be left empty; an empty one is refused only when options_read looks at it.
    opt_edits[i] = number_edit(p, i, false);
  }
  int y = number_rows(opt_labels, opt_edits, kMargin, kMargin);
  for (int i = 0; i < 4; ++i) {
    opt_checks[i] = new QCheckBox(QString::fromUtf8(kCheckLabels[i]), p);
    Upp::place_ctrl(opt_checks[i], 1, kMargin, y, opt_checks[i]->sizeHint().width(), kRow);
    y += kRow + kMargin;
  }
  btn_defaults = button(p, "Defaults");
  Upp::place_ctrl(btn_defaults, 1, kMargin, y, 80, kRow);
}

bool frm_main::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == page_ping && ev->type() == QEvent::Resize) layout_ping_page();
  // The event is passed on after the layout, so the page still handles its own resize.
  return QMainWindow::eventFilter(obj, ev);
}

void frm_main::status_set(const std::string& text) {
  bar->SetText(QString::fromStdString(orvane::str_format("Status: %s", text.c_str())));
}

void frm_main::status_format(const char* format, ...) {
  char small[512];
  va_list ap;
  va_start(ap, format);
  va_list copy;
  // The first vsnprintf uses up ap, so the second pass for a long text needs a copy made
  // beforehand.
  va_copy(copy, ap);
  const int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  std::string text;
  // vsnprintf returns the full length without the terminator. A text of 511 characters fits the
  // buffer; one of 600 is formatted again into 601 bytes and then trimmed to 600. A negative
  // result leaves the text empty.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    text = small;
  } else if (n >= 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, copy);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(copy);
  bar->SetText(QString::fromStdString(text));
}

// Returns the label as shown, prefix included; start_action uses it to recognise its own earlier
// error.
QString frm_main::status_text() const { return bar->label.GetText(); }

void frm_main::menu_main() {
  QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
  menu_tools(tools);
  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  menu_help(help);
}

void frm_main::menu_tools(QMenu* menu) {
  act_load = menu->addAction(QStringLiteral("Load IP List..."), this, &frm_main::menu_iplist_load_action);
  act_save = menu->addAction(QStringLiteral("Save IP List..."), this, &frm_main::menu_iplist_save_action);
  menu->addSeparator();
  act_exit = menu->addAction(QStringLiteral("Exit"), this, &frm_main::menu_exit_action);
}

void frm_main::menu_help(QMenu* menu) {
  act_about = menu->addAction(QStringLiteral("About"), this, &frm_main::menu_about_action);
  menu->addSeparator();
  act_console = orvane::shell::add_console_item(menu, this, &console_visible, [this] { menu_console_action(); });
}

void frm_main::menu_about_action() {
  orvane::shell::prompt(this, orvane::shell::prompt_icon::none,
                        QString::fromStdString(orvane::str_format("About: %s", title.c_str())),
                        orvane::shell::about_qtf(qtf_plain(title)), {QStringLiteral("OK")});
}

void frm_main::menu_console_action() {
  orvane::shell::toggle_console(&console_visible, act_console);
}

void frm_main::menu_exit_action() { close(); }

// ---------------------------------------------------------------- handlers

void frm_main::track_action() { tracking = chk_track->isChecked(); }

void frm_main::select_all_action() { tbl_targets->selectAll(); }

void frm_main::defaults_action() {
  const ping_settings_t d;
  fill_numbers(opt_edits, d);
  for (QCheckBox* c : opt_checks) c->setChecked(false);
}

bool frm_main::options_read(ping_settings_t* out) {
  // Reads into a local object, so *out changes only when all six numbers were accepted.
  ping_settings_t s;
  const int bad = read_numbers(opt_edits, s);
  if (bad >= 0) {
    orvane::shell::error_ok(this, QString::fromUtf8(kProgram), kOptionErrors[bad]);
    return false;
  }
  for (int i = 0; i < 4; ++i) *setting_flag(s, i) = opt_checks[i]->isChecked();
  *out = s;
  return true;
}

void frm_main::add_action() {
  // Adding would change the session list that a run is using. The options are checked before the
  // target text is parsed, so a refused number adds nothing.
  if (run_active()) return;
  ping_settings_t s;
  if (!options_read(&s)) return;
  options = s;
  parse_targets(txt_target->text().toStdString());
}

void frm_main::list_buttons() {
  const bool any = targets->count() > 0;
  btn_start->setEnabled(any);
  btn_delete->setEnabled(any);
  btn_edit->setEnabled(any);
  btn_select_all->setEnabled(any);
}

std::vector<int> frm_main::selected_rows() const {
  // The set sorts the rows and drops duplicates; delete_action depends on the ascending order.
  std::set<int> rows;
  for (const QModelIndex& i : tbl_targets->selectionModel()->selectedRows()) rows.insert(i.row());
  return {rows.begin(), rows.end()};
}

void frm_main::delete_action() {
  const std::vector<int> rows = selected_rows();
  if (rows.empty()) return;
  // Goes from the highest row down, so earlier removals do not shift the ones still to come: for
  // rows 1 and 3, row 3 goes first and 1 keeps its number.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // The pointer is read before the row disappears, and the session goes after it, so the model
    // does not point at a removed session.
    session_t* s = targets->at(*it).session;
    targets->remove(*it);
    session_remove(s);
  }
  tbl_results->SetVirtualCount(static_cast<int>(sessions.size()));
  if (targets->count() == 0) list_buttons();
}

void frm_main::edit_action() {
  const std::vector<int> rows = selected_rows();
  if (rows.empty()) return;
  // The dialog starts from the first selected row, and on Apply its values replace the settings of
  // the whole selection.
  session_t* first = targets->at(rows[0]).session;
  if (!first) return;
  first->settings.enabled = targets->at(rows[0]).enabled;
  status_set("");
  frm_diag_ping_settings dlg(first->settings, this);
  dlg.exec();
  if (dlg.applied) {
    const ping_settings_t s = dlg.settings();
    for (int r : rows) {
      if (session_t* ss = targets->at(r).session) ss->settings = s;
      // Sets the row's check box as well as the session's flag, so the list shows what was
      // applied.
      targets->set_enabled(r, s.enabled);
    }
    tbl_results->View().viewport()->update();
  } else if (!dlg.cancelled) {
    status_set("ERROR: Ping Setting");
  }
}

void frm_main::run_controls(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{btn_start, btn_add, btn_select_all, btn_edit, btn_delete,
                                                    btn_report, tbl_targets, chk_detailed, chk_track})
    w->setEnabled(!running);
  act_load->setEnabled(!running);
  // Stop is disabled whichever way the controls switch. During a start there is nothing to stop
  // until on_threads_running enables it, and after a run there is nothing left to stop.
  btn_stop->setEnabled(false);
}

void frm_main::start_action() {
  if (run_active()) return;
  // The controls are locked before the run starts, so the list cannot be edited while sessions are
  // being set up; a failed start unlocks them again.
  run_controls(true);
  // The results follow the run at most once a frame of the screen showing them, and no more
  // than 25 times a second, more than a reader takes in: a redraw costs more than many echoes.
  const QScreen* shown_on = screen();
  const double hz = shown_on ? shown_on->refreshRate() : 0.0;
  // At 60 Hz a frame lasts 16666 microseconds, so the floor of 40000 applies; a 10 Hz screen gives
  // 100000. A rate below 1, or no screen at all, counts as 60 Hz.
  refresh_period_us = std::max<int64_t>(40000, static_cast<int64_t>(1e6 / (hz >= 1.0 ? hz : 60.0)));
  if (!ping_start()) {
    run_controls(false);
    // Keeps the message left in the status bar by the failed start, so the next successful start
    // can clear that text and no other.
    start_error = status_text();
    return;
  }
  // A run that starts ends what a failed start said, unless a newer message replaced it.
  if (!start_error.isEmpty() && status_text() == start_error) status_set("");
  start_error.clear();
}

void frm_main::stop_action() { ping_stop(); }

// ---------------------------------------------------------------- engine hooks

void frm_main::on_threads_running() {
  orvane::shell::post_to_gui(this, [this] {
    // The run may have ended between the post and this moment, so its state is checked again
    // before Stop is offered.
    if (run_active()) btn_stop->setEnabled(true);
  });
}

void frm_main::on_threads_finished() {
  // Posted because widgets may be touched only on the GUI thread. The full repaint shows final
  // values that the last partial refresh may have missed.
  orvane::shell::post_to_gui(this, [this] {
    run_controls(false);
    tbl_results->View().viewport()->update();
  });
}

void frm_main::on_results_refresh() {
  orvane::shell::post_to_gui(this, [this] {
    results_changed_rows();
    // Reported only after the changed cells were marked, within the same posted step.
    results_refresh_done();
  });
}

// A redraw costs in proportion to what changed: rows out of sight or whose session shows
// nothing new are not looked at, and of a changed row only the cells whose text differs from
// what was drawn are laid out again, the details no wider than their old and new texts.
void frm_main::results_changed_rows() {
  QTableView& v = tbl_results->View();
  // The table's row count and the session list may differ for a moment, so the smaller one bounds
  // the rows visited.
  const int count = std::min<int>(tbl_results->GetCount(), static_cast<int>(sessions.size()));
  if (count <= 0) return;
  results_marked.resize(sessions.size());
  const QRect area = v.viewport()->rect();
  int first = v.rowAt(area.top());
  int last = v.rowAt(area.bottom());
  if (first < 0) first = 0;
  // rowAt gives -1 where the viewport reaches below the last row; the range then ends at the last
  // row that exists.
  if (last < 0 || last >= count) last = count - 1;
  const QFont font = tbl_results->font();
  std::vector<qreal> drawn_edges, next_edges;
  for (int row = first; row <= last; ++row) {
    results_marked_t& m = results_marked[static_cast<std::size_t>(row)];
    const uint64_t now = sessions[static_cast<std::size_t>(row)]->changes;
    if (now == m.changes) continue;
    // Stored together with the fresh texts made below, so Format can tell whether those texts
    // still match the session.
    m.changes = now;
    // A null string means that no text was prepared, so texts of an older state cannot be taken
    // for current ones.
    for (QString& f : m.fresh) f = QString();
    // One rectangle a cell: the view draws a cell once for each rectangle of the region it meets.
    const int y = v.rowViewportPosition(row), h = v.rowHeight(row);
    for (int i = 0; i < 3; ++i) {
      const int col = RUN_COLUMNS[i];
      const QString text = QString::fromStdString(tbl_ping_results_column_text(sessions, col, row).value_or(""));
      m.fresh[i] = text;
      const QString& drawn = m.texts[i];
      if (text == drawn) continue;
      const int x = v.columnViewportPosition(col), w = v.columnWidth(col);
      // The whole cell is redrawn unless both texts can be measured, for instance when one holds a
      // character outside the glyph table.
      int lo = 0, hi = w;
      if (results_display.edges(font, drawn, &drawn_edges) && results_display.edges(font, text, &next_edges)) {
        // The text starts 2 pixels into its cell; a glyph may reach a pixel or two past its advance.
        const std::pair<qreal, qreal> span = changed_span(drawn, drawn_edges, text, next_edges);
        // For a change spanning 7 to 14 this gives 7 to 19, while the glyph itself covers 9 to 16
        // of the cell. That leaves a margin on each side without redrawing the rest of a wide
        // details cell.
        lo = std::max(0, static_cast<int>(span.first));
        hi = std::min(w, 4 + static_cast<int>(span.second + 1));
      }
      if (hi > lo) v.viewport()->update(QRect(x + lo, y, hi - lo, h));
    }
  }
}

// Glyph numbers and widths of the ASCII characters in one font, so a cell is laid out by table
// lookup instead of a full text layout. An entry counts only where usable is set.
struct frm_main::results_display_t::glyphs_t {
  QFont font;
  QRawFont raw;
  qreal ascent = 0, height = 0;
  quint32 index[128] = {};
  qreal advance[128] = {};
  bool usable[128] = {};
  // Scratch of one text, kept between cells.
  QList<quint32> run_glyphs;
  QList<QPointF> run_positions;
};

frm_main::results_display_t::results_display_t() = default;
// Defined here because glyphs_t must be a complete type where the table is destroyed.
frm_main::results_display_t::~results_display_t() = default;

bool frm_main::results_display_t::glyphs_for(const QFont& font) const {
  // One font is remembered. A font without a valid raw font is remembered too, so the failure is
  // not worked out again for each cell.
  if (glyphs_ && glyphs_->font == font) return glyphs_->raw.isValid();
  auto g = std::make_unique<glyphs_t>();
  g->font = font;
  g->raw = QRawFont::fromFont(font);
  if (g->raw.isValid()) {
    const QFontMetricsF fm(font);
    g->ascent = fm.ascent();
    g->height = fm.height();
    for (int c = 32; c < 127; ++c) {
      const QList<quint32> idx = g->raw.glyphIndexesForString(QString(QChar(c)));
      // Glyph 0 stands for a character the font lacks. Such characters stay unusable, and texts
      // holding them take the ordinary drawing path, which can fall back to another font.
      if (idx.size() != 1 || (idx[0] == 0 && c != ' ')) continue;
      const QList<QPointF> adv = g->raw.advancesForGlyphIndexes(idx);
      if (adv.size() != 1) continue;
      g->index[c] = idx[0];
      g->advance[c] = std::round(adv[0].x());  // whole pixels, as hinted text is laid out
      g->usable[c] = true;
    }
  }
  glyphs_ = std::move(g);
  return glyphs_->raw.isValid();
}

qreal frm_main::results_display_t::glyph_run(const QString& text, qreal from, qreal to) const {
  // glyphs_for must have succeeded first, since the table is used here without a check. The two
  // scratch lists hold the result until the next call overwrites them.
  glyphs_t& g = *glyphs_;
  g.run_glyphs.clear();
  g.run_positions.clear();
  qreal x = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // One character outside the table gives up the whole text with -1; the lists may then be
    // partly filled and must not be used.
    if (u >= 128 || !g.usable[u]) return -1;
    // A glyph may reach a pixel or two beyond its advance on either side.
    if (x + g.advance[u] + 2 >= from && x - 2 <= to) {
      g.run_glyphs.push_back(g.index[u]);
      g.run_positions.push_back(QPointF(x, 0));
    }
    x += g.advance[u];
  }
  return x;
}

bool frm_main::results_display_t::edges(const QFont& font, const QString& text, std::vector<qreal>* out) const {
  // The window is wide enough to skip no glyph, so there is one position per character, as
  // changed_span expects.
  if (!glyphs_for(font) || glyph_run(text, -1e9, 1e9) < 0) return false;
  out->clear();
  for (const QPointF& at : glyphs_->run_positions) out->push_back(at.x());
  qreal end = 0;
  if (!text.isEmpty()) end = out->back() + glyphs_->advance[text.back().unicode()];
  // The right edge of the last character closes the list, making it one longer than the text; an
  // empty text gives the single edge 0.
  out->push_back(end);
  return true;
}

void frm_main::results_display_t::Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink,
                                        const QColor& paper, unsigned style) const {
  const QString text = Upp::AsString(v);
  const QRectF tr = QRectF(r).adjusted(2, 0, -2, 0);
  // Of a cell drawn in part only the glyphs that reach the part are drawn.
  qreal from = -1e9, to = 1e9;
  const QPaintEngine* engine = p.paintEngine();
  if (engine && !engine->systemClip().isEmpty()) {
    // The system clip is in device coordinates, so it is mapped back through the painter's
    // transform before it is compared with positions in the text.
    const QRectF clip = p.deviceTransform().inverted().mapRect(QRectF(engine->systemClip().boundingRect()));
    from = clip.left() - tr.left();
    to = clip.right() + 1 - tr.left();
  }
  if (p.hasClipping()) {
    const QRectF clip = p.clipBoundingRect();
    // A clip set on the painter can only narrow the window further, hence the larger start and the
    // smaller end.
    from = std::max(from, clip.left() - tr.left());
    to = std::min(to, clip.right() - tr.left());
  }
  const qreal w = glyphs_for(p.font()) ? glyph_run(text, from, to) : -1;
  // A text that does not fit is cut with an ellipsis, as the table does.
  if (w < 0 || w > tr.width()) return Upp::Display::Paint(p, r, v, ink, paper, style);
  // Filled before the test for an empty text, so a cell whose text went away does not keep its old
  // pixels.
  if (paper.isValid()) p.fillRect(r, paper);
  if (text.isEmpty()) return;
  const glyphs_t& g = *glyphs_;
  QGlyphRun run;
  run.setRawFont(g.raw);
  run.setGlyphIndexes(g.run_glyphs);
  run.setPositions(g.run_positions);
  p.setPen(ink);
  // Glyph runs are placed by their baseline. In a cell 20 high, a font of height 14 and ascent 11
  // has it 3 + 11 = 14 pixels below the top.
  p.drawGlyphRun(QPointF(tr.left(), tr.top() + (tr.height() - g.height) / 2 + g.ascent), run);
}

void frm_main::on_target_added(session_t& s) {
  // The row keeps the session's address, so the session must stay in place for as long as the row
  // exists. New targets start enabled.
  targets->append({true, s.row_text, orvane::ip_u32_to_text(s.source), &s});
}

void frm_main::on_targets_added() { list_buttons(); }

void frm_main::on_sessions_count(std::size_t count) {
  // The marks grow before the table shows the rows, so new rows have a place to remember their
  // texts.
  results_marked.resize(count);
  tbl_results->SetVirtualCount(static_cast<int>(count));
}

void frm_main::on_error_prompt(const std::string& message) {
  // The prompt reads rich text, and a message may quote what the user typed, so its special
  // characters are escaped.
  orvane::shell::error_ok(this, QString::fromUtf8(kProgram), qtf_plain(message));
}

void frm_main::on_status(const std::string& text) { status_set(text); }

// ---------------------------------------------------------------- IP lists and reports

void frm_main::menu_iplist_save_action() {
  status_set("");
  if (targets->count() == 0) {
    status_set("INFO: Nothing to save");
    return;
  }
  const QString path =
      orvane::shell::select_file_save(this, QStringLiteral("Save Ping IP List"),
                                      QStringLiteral("Ping IP List (*.iplist);;All Files (*.*)"),
                                      start_path(iplist_dir, ping_default_file_name(".iplist")));
  if (path.isEmpty()) return;
  iplist_save_path = path.toStdString();
  iplist_dir = folder_of(path);
  // The file takes effect through commit(); each failed write cancels it and returns before that
  // point. The number in the message tells the header (1) from a target line (2).
  orvane::shell::save_file f(path);
  if (!f.open()) {
    status_format("ERROR: failed to open file %s", iplist_save_path.c_str());
    return;
  }
  auto put = [&f](const std::string& text) { return f.write(text); };
  if (!put(IPLIST_HEADER)) {
    status_set("ERROR: failed to write(1)");
    f.cancel();
    return;
  }
  for (int r = 0; r < targets->count(); ++r) {
    const session_t* s = targets->at(r).session;
    // A row without a session is skipped and does not count as a write error.
    if (s && !put(iplist_line(*s))) {
      status_set("ERROR: failed to write(2)");
      f.cancel();
      return;
    }
  }
  if (!f.commit()) {
    status_format("ERROR: failed to close file %s", iplist_save_path.c_str());
    return;
  }
  status_format("Saving %s done.", iplist_save_path.c_str());
}

void frm_main::menu_iplist_load_action() {
  if (run_active()) return;
  status_set("");
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Load Ping IP List"),
                                                       QStringLiteral("Ping IP List (*.iplist);;All Files (*.*)"),
                                                       QString::fromStdString(iplist_dir));
  if (path.isEmpty()) return;
  iplist_load_path = path.toStdString();
  iplist_dir = folder_of(path);
  // The file is read whole before the list is replaced, so a failure keeps the list.
  std::string data;
  switch (ping_read_file(iplist_load_path, &data)) {
    case 1:
      status_format("ERROR: failed to open %s", iplist_load_path.c_str());
      return;
    case 2:
      status_set("ERROR: selected file has no data");
      return;
    case 3:
      status_format("ERROR: reading %s", iplist_load_path.c_str());
      return;
    default:
      break;
  }
  // Goes through the selection and the normal delete path, so rows, sessions and the table's count
  // are cleared together.
  if (targets->count() > 0) {
    select_all_action();
    delete_action();
  }
  for (const std::string& line : iplist_lines(data)) {
    iplist_entry_t e;
    // A line that does not parse, or whose target is refused, is skipped, and loading goes on with
    // the next one.
    if (!iplist_line_parse(line, &e)) continue;
    if (!add_ip(e.target, routes)) continue;
    // Relies on add_ip having appended exactly one session and one row, so the last of each
    // belongs to this line. With more than one, only the last would get the settings.
    sessions.back()->settings = e.settings;
    targets->set_enabled(targets->count() - 1, e.settings.enabled);
  }
  tbl_targets->viewport()->update();
  tbl_results->SetVirtualCount(static_cast<int>(sessions.size()));
  if (targets->count() > 0) list_buttons();
  status_format("Loaded %s", iplist_load_path.c_str());
}

void frm_main::report_save() {
  status_set("");
  if (targets->count() == 0) {
    status_set("INFO: Nothing to save");
    return;
  }
  const QString path = orvane::shell::select_file_save(
      this, QStringLiteral("Save Report"), QStringLiteral("Comma Seperated value report (*.csv);;All Files (*.*)"),
      start_path(report_dir, ping_default_file_name(".csv")));
  if (path.isEmpty()) return;
  report_path = path.toStdString();
  report_dir = folder_of(path);
  orvane::shell::save_file f(path);
  if (!f.open()) {
    status_format("ERROR: failed to open file %s", report_path.c_str());
    return;
  }
  auto put = [&f](const std::string& text) { return f.write(text); };
  // Sets the message and drops the unfinished file. It returns nothing, so the callers can write
  // "return fail(...)" in this void method.
  auto fail = [&](const char* text) {
    status_set(text);
    f.cancel();
  };
  // Decided once for the whole report, so the header and the summary lines are written with the
  // same choice.
  const bool duplicates = report_has_duplicates(sessions);
  if (!put(report_header(duplicates))) return fail("ERROR: failed to write(3)");
  for (int r = 0; r < targets->count(); ++r) {
    const session_t* s = targets->at(r).session;
    if (!s) continue;
    // The error number tells a target with results (5) from one where nothing was lost or received
    // (4).
    if (!put(report_summary_line(*s, duplicates))) return fail(s->lost + s->received ? "ERROR: failed to write(5)" : "ERROR: failed to write(4)");
  }
  if (chk_detailed->isChecked()) {
    if (!put(REPORT_SEPARATOR)) return fail("ERROR: failed to write(6)");
    if (!put(REPORT_DETAIL_HEADER)) return fail("ERROR: failed to write(7)");
    for (int r = 0; r < targets->count(); ++r) {
      const session_t* s = targets->at(r).session;
      if (s && !put(report_detail_lines(*s))) return fail("ERROR: failed to write(8)");
    }
  }
  if (!f.commit()) {
    status_format("ERROR: failed to close file %s", report_path.c_str());
    return;
  }
  status_format("Saving %s done.", report_path.c_str());
}

// ---------------------------------------------------------------- main body

int GuiMainFn_(orvane::shell::app& app) {
  std::printf("%s: frm_main\n", "GuiMainFn_");
  std::fflush(stdout);
  int rc = 0;
  {
    // The inner block ends the window's life before the exit line is printed, so its destructor
    // has closed the run and saved the settings by then.
    frm_main win;
    orvane::shell::print_version();
    win.show();
    rc = app.exec();
  }
  std::printf("%s: exit\n", "GuiMainFn_");
  std::fflush(stdout);
  return rc;
}
