/*
 * Builds the window of a network throughput test and drives it: the graph object above, the option
 * fields and the output text in tabs below. start_action checks the fields, copies them into the
 * graph object and starts it with callbacks; these bring back output, status text, the repeat
 * count and the end of the test. set_running keeps buttons and menu items in step with that. The
 * connect timeout is loaded in the constructor and saved in the destructor, so the window must be
 * destroyed for it to be kept.
 */
#include "frm_main.h"

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "common/build_info.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "modules/eiperf/eiperf.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace {

constexpr const char* kProgram = "kvoThroughput";
constexpr int kRow = 25;

QPushButton* button(QWidget* parent, const char* text) { return orvane::shell::push_button(parent, text); }

// The program's icon, drawn: three rising bars.
QIcon program_icon() {
  return orvane::shell::drawn_icon([](QPainter& p) {
    p.fillRect(QRect(0, 0, 48, 48), QColor(20, 20, 20));
    const QColor bars[3] = {QColor(0xD2, 0x32, 0x32), QColor(0xF1, 0xC4, 0x0F), QColor(0x2E, 0xCC, 0x71)};
    // All three bars end at y 44: the tops are 36, 24 and 12, the heights 8, 20 and 32.
    for (int i = 0; i < 3; ++i) p.fillRect(QRect(6 + i * 13, 36 - i * 12, 10, 8 + i * 12), bars[i]);
  });
}

spin_edit_t* spin(QWidget* parent, int value) {
  auto* e = new spin_edit_t(parent);
  e->Min(1);
  e->SetData(value);
  return e;
}

// The value of a number field, or 0 when it is empty or refused.
int field_value(const spin_edit_t& e) {
  const QVariant v = e.GetData();
  // start_action relies on the 0: valid entries start at 1, so one test for less than 1 catches
  // empty, refused and zero.
  if (Upp::IsError(v) || Upp::IsNull(v)) return 0;
  return v.toInt();
}

}  // namespace

int connect_timeout_ms(std::int64_t seconds) {
  // A result of 0 marks a time outside 1 to the maximum, and the constructor uses that to reject a
  // stored value. The range test comes first, so the multiplication only sees checked values: 20
  // gives 20000.
  if (seconds < 1 || seconds > kMaxConnectTimeoutSeconds) return 0;
  return static_cast<int>(seconds * 1000);
}

// Load and save both go through this one field list, so the stored name cannot differ between
// them. Renaming it would leave earlier settings unread.
void frm_main::config::Xmlize(orvane::shell::settings_fields& f) { f.item("connect_timeout", connect_timeout); }

bool frm_main::config::load() {
  return orvane::shell::load_settings(kProgram, *this, [](orvane::shell::settings_fields& f, config& c) { c.Xmlize(f); });
}

bool frm_main::config::save() const {
  return orvane::shell::save_settings(kProgram, *this, [](orvane::shell::settings_fields& f, config& c) { c.Xmlize(f); });
}

frm_main::frm_main(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromStdString(app_title));
  menu_main();
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);
  settings_loaded = cfg.load();
  setWindowIcon(program_icon());
  resize(1125, 750);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

  splitter = new QSplitter(Qt::Vertical, this);
  setCentralWidget(splitter);
  graph = new Upp::eIperf(splitter);
  graph->setMinimumHeight(200);
  pane = new QWidget(splitter);
  splitter->addWidget(graph);
  splitter->addWidget(pane);
  splitter->setChildrenCollapsible(false);
  const int h = 750 - menuBar()->sizeHint().height();
  // Asks for 460 pixels for the graph and the rest for the pane: with a 25 pixel menu bar, h is
  // 725 and the pane's share is 265. The share is never set below 100.
  splitter->setSizes({460, std::max(100, h - 460)});

  tabs = new QTabWidget(pane);
  options = new QWidget(tabs);
  output_panel = new QWidget(tabs);
  tabs->addTab(options, QStringLiteral("Options"));
  tabs->addTab(output_panel, QStringLiteral("Output"));
  build_options();
  output = new QPlainTextEdit(output_panel);
  output->setReadOnly(true);
  output->setFont(Upp::mono_font());  // iperf3's columns line up
  output_panel->installEventFilter(this);

  btn_save = button(pane, "Save");
  btn_clear_now = button(pane, "Clear Now");
  clear_output = new Upp::eOption(pane);
  clear_output->SetLabel("Clear Output");
  btn_start = button(pane, "Start Test");
  btn_stop = button(pane, "Stop Test");
  pane->installEventFilter(this);
  connect(btn_save, &QPushButton::clicked, this, &frm_main::save_action);
  connect(btn_clear_now, &QPushButton::clicked, this, &frm_main::clear_action);
  connect(btn_start, &QPushButton::clicked, this, &frm_main::start_action);
  connect(btn_stop, &QPushButton::clicked, this, &frm_main::stop_action);

  status = new Upp::eStatusBar(this);
  setStatusBar(status);
  const QColor paper = status->palette().color(QPalette::Window);
  const bool dark = qGray(paper.rgb()) < 80;
  status->SetInk(dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
  status->SetLineColor(dark ? QColor(200, 200, 200) : QColor(80, 80, 80));
  status->SetText(QString::fromStdString(orvane::str_format("Version: %s", orvane::build_stamp())));

  // Needs the field made by build_options. A stored 0 or too large a time is skipped, and the
  // field keeps its 20 seconds.
  if (settings_loaded && connect_timeout_ms(cfg.connect_timeout) != 0) max_connect_timeout->SetData(cfg.connect_timeout);
  layout_pane();
}

frm_main::~frm_main() {
  // The test is stopped while the widgets its callbacks touch still exist; Qt deletes the child
  // widgets after this body. An empty timeout field is saved as 0, which the next start rejects in
  // favour of 20.
  graph->Stop();
  cfg.connect_timeout = field_value(*max_connect_timeout);
  cfg.save();
}

void frm_main::build_options() {
  QWidget* p = options;
  auto label = [&](const char* text) {
    auto* l = new Upp::eStaticText(p);
    l->SetText(text);
    labels.push_back(l);
    return l;
  };
  remote_address = new Upp::EditIP(p);
  stream_count = spin(p, 1);
  test_type_list = new QComboBox(p);
  // The list position is passed to the graph object as test_type, Upload being 0 and Down & Up 3,
  // so reordering the items changes the number that is sent. test_units works the same way.
  for (const char* t : {"Upload", "Download", "Up & Down", "Down & Up"}) test_type_list->addItem(QString::fromUtf8(t));
  sample_count = spin(p, 10);
  repeat_edit = spin(p, 1);
  test_units = new QComboBox(p);
  test_units->addItem(QStringLiteral("Kbps"));
  test_units->addItem(QStringLiteral("Mbps"));
  run_number = new Upp::eStaticText(p);
  run_number->SetText("0");
  max_connect_timeout = spin(p, 20);
  max_connect_timeout->Max(kMaxConnectTimeoutSeconds);

  const int ip_w = Upp::edit_ctrl_width(*remote_address, "255.255.255.255", 0, 10);
  const int num_w = Upp::edit_ctrl_width(*stream_count, "000000", 0, 0);
  const int list_w = std::max(Upp::droplist_width(*test_type_list, 0, 0), num_w);
  // One row: the first label, 5 pixels, its field; then 15 pixels, label, 10 pixels, field ...
  auto row = [&](int y, std::vector<std::pair<Upp::eStaticText*, QWidget*>> items, std::vector<int> widths) {
    // With a first label of 80 pixels and a field of 60, the label is at 5, the field at 90 and
    // the next label at 165; if that one is 70 wide, its field starts at 245.
    int x = 5;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) x += 15;
      Upp::eStaticText* l = items[i].first;
      const int lw = Upp::static_text_width(*l, 0, 0);
      Upp::place_ctrl(l, 1, x, y, lw, kRow);
      x += lw + (i == 0 ? 5 : 10);
      if (QWidget* f = items[i].second) {
        Upp::place_ctrl(f, 1, x, y, widths[i], kRow);
        x += widths[i];
      }
    }
  };
  row(5, {{label("Remote Address:"), remote_address}}, {ip_w});
  row(35,
      {{label("Stream Count:"), stream_count},
       {label("Sample Count:"), sample_count},
       {label("Max Connect Timeout:"), max_connect_timeout},
       {label("Seconds"), nullptr}},
      {num_w, num_w, num_w, 0});
  row(65, {{label("Test Type:"), test_type_list}, {label("Repeat Test(s):"), repeat_edit}}, {list_w, num_w});
  row(95, {{label("Test Units:"), test_units}, {label("Repeat#:"), run_number}}, {list_w, 40});
}

void frm_main::layout_pane() {
  const int w = pane->width(), h = pane->height();
  // The lower 55 pixels are kept for the buttons: 15 above, 25 for the row and 15 below. All five
  // are as wide as the Clear Output option needs, at least 90; at 90 in a pane of 1125 the row is
  // 470 wide and starts at 327.
  tabs->setGeometry(0, 0, w, std::max(0, h - 55));
  const int bw = std::max(clear_output->sizeHint().width(), 90);
  QWidget* row[5] = {btn_save, btn_clear_now, clear_output, btn_start, btn_stop};
  int x = (w - (5 * bw + 4 * 5)) / 2;
  for (QWidget* c : row) {
    c->setGeometry(x, h - 15 - kRow, bw, kRow);
    x += bw + 5;
  }
  output->setGeometry(0, 0, output_panel->width(), output_panel->height());
}

bool frm_main::eventFilter(QObject* obj, QEvent* ev) {
  // output_panel is watched as well, since the tab widget sizes it and output has to follow. The
  // event is still passed on.
  if ((obj == pane || obj == output_panel) && ev->type() == QEvent::Resize) layout_pane();
  return QMainWindow::eventFilter(obj, ev);
}

void frm_main::menu_main() {
  menu_tools(menuBar()->addMenu(QStringLiteral("Tools")));
  menu_help(menuBar()->addMenu(QStringLiteral("Help")));
}

void frm_main::menu_tools(QMenu* menu) {
  act_save = menu->addAction(QStringLiteral("Save"), this, &frm_main::save_action);
  act_clear_now = menu->addAction(QStringLiteral("Clear Now"), this, &frm_main::clear_action);
  act_start = menu->addAction(QStringLiteral("Start Test"), this, &frm_main::start_action);
  act_stop = menu->addAction(QStringLiteral("Stop Test"), this, &frm_main::stop_action);
  menu->addSeparator();
  act_exit = menu->addAction(QStringLiteral("Exit"), this, [this] { close(); });
}

void frm_main::menu_help(QMenu* menu) {
  act_about = menu->addAction(QStringLiteral("About"), this, &frm_main::menu_about_action);
  menu->addSeparator();
  act_console = orvane::shell::add_console_item(menu, this, &console_shown, [this] { menu_console_action(); });
}

void frm_main::menu_about_action() {
  orvane::shell::prompt(this, orvane::shell::prompt_icon::none,
                        QString::fromStdString(orvane::str_format("About: %s", app_title.c_str())),
                        orvane::shell::about_qtf(app_title), {QStringLiteral("OK")});
}

void frm_main::menu_console_action() {
  orvane::shell::toggle_console(&console_shown, act_console);
}

void frm_main::title_set(const std::string& address) {
  setWindowTitle(QString::fromStdString(orvane::str_format("%s : %s", app_title.c_str(), address.c_str())));
  remote_address->setText(QString::fromStdString(address));
}

void frm_main::status_set(const std::string& text) {
  status->SetText(QString::fromStdString(orvane::str_format("Status: %s", text.c_str())));
}

void frm_main::status_format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char buf[2048];
  // Longer text is cut at 2047 bytes and still ends in a NUL. Unlike status_set, this adds no
  // prefix.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  status->SetText(QString::fromUtf8(buf));
}

QString frm_main::status_text() const { return status->label.GetText(); }

// Each call leaves Start and Save in the opposite state to Stop. Clear Now is left alone and works
// during a test.
void frm_main::set_running(bool running) {
  btn_save->setEnabled(!running);
  act_save->setEnabled(!running);
  btn_start->setEnabled(!running);
  act_start->setEnabled(!running);
  btn_stop->setEnabled(running);
  act_stop->setEnabled(running);
}

// Handed to the graph object as a callback, and the one place here that turns Start back on;
// without it no second test could be started.
void frm_main::test_done() { set_running(false); }

void frm_main::repeat_counter_set() { run_number->SetText(orvane::str_format("%i", graph->run_count)); }

void frm_main::output_append(const std::string& text) {
  // The user may have clicked elsewhere in the text, and insertPlainText writes at the cursor. It
  // adds no line break, so pieces of a line join up.
  output->moveCursor(QTextCursor::End);
  output->insertPlainText(QString::fromStdString(text));
  output->verticalScrollBar()->setValue(output->verticalScrollBar()->maximum());
}

void frm_main::clear_action() { output->clear(); }

void frm_main::stop_action() { graph->Stop(); }

void frm_main::start_action() {
  // Every check comes before the first change, so a refused start leaves title, graph and output
  // as they were; only the status text changes.
  if (Upp::IsError(remote_address->GetData())) {
    status_set("ERROR: Invalid IP");
    return;
  }
  // A field left empty or at 0 would start an endless or an empty test.
  const struct {
    const spin_edit_t* field;
    const char* message;
  } checks[] = {{stream_count, "ERROR: Invalid Stream Count"},
                {sample_count, "ERROR: Invalid Sample Count"},
                {repeat_edit, "ERROR: Invalid Repeat Test(s)"},
                {max_connect_timeout, "ERROR: Invalid Max Connect Timeout"}};
  // A time-out past what iperf3 takes says its bound.
  std::int64_t typed = 0;
  // Looks at the typed text, because field_value turns a refused entry into 0 and loses the
  // reason. Twenty nines in a row overflow 64 bits and get this message, while 30x stops before
  // the end of the text and falls through to the general check.
  const std::string timeout_text = max_connect_timeout->text().trimmed().toStdString();
  const auto parsed = std::from_chars(timeout_text.data(), timeout_text.data() + timeout_text.size(), typed);
  if (parsed.ec == std::errc::result_out_of_range ||
      (parsed.ec == std::errc() && parsed.ptr == timeout_text.data() + timeout_text.size() &&
       typed > kMaxConnectTimeoutSeconds)) {
    status_set(orvane::str_format("ERROR: Invalid Max Connect Timeout (at most %i)", kMaxConnectTimeoutSeconds));
    return;
  }
  for (const auto& c : checks)
    if (field_value(*c.field) < 1) {
      status_set(c.message);
      return;
    }
  // iperf3 refuses more parallel streams; say so before anything starts.
  if (field_value(*stream_count) > Upp::EIPERF_MAX_STREAMS) {
    status_set(orvane::str_format("ERROR: Invalid Stream Count (at most %i)", Upp::EIPERF_MAX_STREAMS));
    return;
  }
  if (clear_output->Get()) output->clear();
  const std::string address = remote_address->text().toStdString();
  setWindowTitle(QString::fromStdString(orvane::str_format("%s : %s", app_title.c_str(), address.c_str())));
  graph->Clear();
  // Set before Start, so a test_done call arriving while Start is still running has the last word
  // on the buttons.
  set_running(true);
  graph->streams = field_value(*stream_count);
  graph->duration = field_value(*sample_count);
  graph->test_type = test_type_list->currentIndex();
  graph->repeat = field_value(*repeat_edit);
  graph->run_count = 1;
  graph->units = test_units->currentIndex();
  graph->host = address;
  // The port an iperf3 server listens on by default.
  graph->port = 5201;
  graph->reverse = 1;
  graph->colour_offset = 1;
  graph->Start([this] { test_done(); }, [this] { repeat_counter_set(); },
               [this](const std::string& s) { status_set(s); }, [this](const std::string& s) { output_append(s); },
               connect_timeout_ms(field_value(*max_connect_timeout)));
}

void frm_main::save_action() {
  const QString start = QString::fromStdString(
      last_file.empty() ? orvane::str_format("%s.txt", remote_address->text().toStdString().c_str()) : last_file);
  const QString path = orvane::shell::select_file_save(this, QStringLiteral("Save"),
                                                       QStringLiteral("Text File (*.txt);;All Files (*.*)"), start);
  if (path.isEmpty()) return;
  // Remembered before writing, so after a failure the dialog offers the same path again.
  last_file = path.toStdString();
  // The bytes need a named variable: the string_view below only points into them.
  const QByteArray text = output->toPlainText().toUtf8();
  switch (orvane::shell::save_file_whole(path, std::string_view(text.constData(), text.size()))) {
    case orvane::shell::save_result::open_failed:
      status_format("Failed to create file: %s", last_file.c_str());
      return;
    case orvane::shell::save_result::write_failed:
      status_format("Failed to write to file: %s", last_file.c_str());
      return;
    case orvane::shell::save_result::ok:
      break;
  }
  status_format("Saved file: %s", last_file.c_str());
}

int GuiMainFn_(orvane::shell::app& app) {
  int rc = 0;
  {
    // The inner block destroys the window before the function returns, while app still exists; its
    // destructor stops the test and saves the timeout.
    frm_main win;
    if (!app.args().empty()) win.title_set(app.args()[0]);
    orvane::shell::print_version();
    win.show();
    rc = app.exec();
  }
  return rc;
}
