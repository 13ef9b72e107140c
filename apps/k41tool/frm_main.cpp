/*
 * Builds the main window, runs its event loop and brings a background job to an end before the
 * window goes away. The constructor lays out the top row, status bar and tabs, then lets the
 * panels fill themselves. Window and job thread share cancel_value under job_lock, and waker_ is
 * signalled after it changes. Closing and exiting go through finish_job_then, which polls with
 * close_timer_ instead of blocking, so the window keeps handling events while the job winds down.
 * GuiMainFn_ creates the window, runs it and destroys it.
 */
#include "frm_main.h"

#include "common/build_info.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "shell/console.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kProgram = "kvoK41nb";
constexpr int kWidth = 1100;
constexpr int kHeight = 620;
constexpr int kRowY = 2;
constexpr int kRowCy = 25;
constexpr int kGap = 5;

// The program's image, drawn rather than shipped: a radio mast on a blue tile.
QIcon program_icon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 80, 140));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    p.setPen(QPen(Qt::white, std::max(1.0, size / 12.0)));
    const double c = size / 2.0;
    p.drawLine(QPointF(c, size * 0.25), QPointF(c, size * 0.85));
    // Qt counts arc angles in sixteenths of a degree: this one starts at 30 degrees and spans 120,
    // which centres it over the mast.
    p.drawArc(QRectF(c - size * 0.3, size * 0.1, size * 0.6, size * 0.5), 30 * 16, 120 * 16);
    p.end();
    icon.addPixmap(QPixmap::fromImage(img));
  }
  return icon;
}

// The base colour is cleared in all three colour groups; otherwise a cell would cover its row
// colour as soon as the window lost focus or the field was disabled.
k41_look frameless_look(const QWidget& like) {
  k41_look look;
  look.palette = like.palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    look.palette.setColor(g, QPalette::Base, Qt::transparent);
  look.frame = false;
  return look;
}

}  // namespace

frm_main::frm_main(QWidget* parent) : QMainWindow(parent), waker_(std::make_shared<k41_waker>()) {
  keys.clear();
  QApplication::setApplicationName(QString::fromLatin1(kProgram));
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);

  menu_bar = menuBar();
  menu_main(*menu_bar);

  setWindowIcon(program_icon());
  setWindowTitle(QString::fromStdString(title));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kWidth, kHeight);

  auto* central = new QWidget(this);
  setCentralWidget(central);
  build_top_row(central);
  build_status_bar();

  // The client area is known only once the menu and status bars have their heights.
  const int client_h = kHeight - menu_bar->sizeHint().height() - status_bar->sizeHint().height();
  central->setFixedSize(kWidth, client_h);
  tab_main = new Upp::eTabCtrl(central);
  // The tabs start at 2 + 25 + 1 = 28, just below the top row, and take the remaining client
  // height.
  const int tab_y = kRowY + kRowCy + 1;
  tab_main->setGeometry(0, tab_y, kWidth, client_h - tab_y);
  tab_config = own(new Upp::eTabCtrl);
  tab_tools = own(new Upp::eTabCtrl);
  tab_main->Add(*tab_config, "Configuration");
  tab_main->Add(*tab_tools, "Tools");
  // tab_main was created after the button under the same parent and so lies above it; raising the
  // button keeps it on top where they might overlap.
  btn_cancel->raise();

  pnl_config_init();
  pnl_routing_basic_init();
  pnl_config_advanced_init();
  pnl_misc_init();
  pnl_diagnostics_init();
  pnl_k37compat_init();
  pnl_murs_init();

  edit_style = frameless_look(*edit_ip);
  droplist_style = frameless_look(*edit_ip);

  status_bar->SetText(QString::fromStdString(orvane::str_format("Version: %s", orvane::build_stamp())));

  connect(btn_cancel, &QPushButton::clicked, this, &frm_main::cancel_action);
  close_timer_ = new QTimer(this);
  close_timer_->setInterval(timing.close_poll_ms);
  connect(close_timer_, &QTimer::timeout, this, [this] {
    // While the job still runs, the timer simply fires again after its interval.
    if (!job_finished()) return;
    close_timer_->stop();
    if (job_thread.joinable()) job_thread.join();
    // The callback is moved out and the member cleared before the call, so that then() may itself
    // register a new one through finish_job_then.
    if (auto then = std::move(after_job_)) {
      after_job_ = nullptr;
      then();
    }
  });
}

// The cancel value and the signal come before the join, so the job is told to stop instead of
// being waited for through its full time-outs. The join is needed because destroying a joinable
// std::thread terminates the program.
frm_main::~frm_main() {
  {
    std::lock_guard<std::mutex> lk(job_lock);
    cancel_value = -1;
  }
  waker_->signal();
  if (job_thread.joinable()) job_thread.join();
  // The two inner tab controls were registered first, so deleting from the back removes pages
  // registered later before the controls that show them.
  for (auto it = owned_pages_.rbegin(); it != owned_pages_.rend(); ++it) delete *it;
}

void frm_main::build_top_row(QWidget* central) {
  opt_local_ip = new Upp::eOption(central);
  edit_ip = new Upp::EditIP(central);
  opt_remote = new Upp::eOption(central);
  edit_route = new Upp::EditRoute(central);
  opt_append_route = new Upp::eOption(central);
  btn_cancel = new QPushButton(QStringLiteral("Cancel"), central);
  btn_cancel->setAutoDefault(false);
  btn_cancel->setEnabled(false);

  opt_local_ip->SetLabel("Local IP Address").SwitchImage();
  opt_local_ip->Set(1);
  // This handler and the one of opt_remote make the two options exclusive. Each sets its own
  // option again, so clicking the active one cannot switch both off.
  opt_local_ip->WhenAction = [this] {
    opt_local_ip->Set(1);
    opt_remote->Set(0);
  };
  edit_ip->NotNull();
  edit_ip->setText(QStringLiteral("172.16.1.8"));
  opt_remote->SetLabel("Remote").SwitchImage();
  opt_remote->Set(0);
  opt_remote->WhenAction = [this] {
    opt_local_ip->Set(0);
    opt_remote->Set(1);
  };
  opt_append_route->SetLabel("Use Route From Append Table");
  opt_append_route->Set(1);

  int x = kGap;
  // Uses the rectangle place_ctrl reports to find the next start: a control at 5 that is 100 wide
  // puts its neighbour at 110.
  auto place = [&x](QWidget* w, int cx) {
    const QRect r = Upp::place_ctrl(w, 0, x, kRowY, cx, kRowCy);
    x = r.x() + r.width() + kGap;
  };
  place(opt_local_ip, Upp::button_width(*opt_local_ip, -1, 0));
  // The width is measured from the longest address text, not from the present content, so the row
  // does not depend on what is typed.
  place(edit_ip, Upp::edit_ctrl_width(*edit_ip, "255.255.255.255", -1, 0));
  place(opt_remote, Upp::button_width(*opt_remote, -1, 0));
  place(edit_route, Upp::edit_ctrl_width(*edit_route, "255,255,255,255", -1, 0));
  place(opt_append_route, Upp::button_width(*opt_append_route, -1, 0));
  // The style's button margins are not part of the label width.
  place(btn_cancel, std::max(Upp::label_ctrl_width(*btn_cancel, -1, 0), Upp::button_width(*btn_cancel, -1, 0)));
}

void frm_main::build_status_bar() {
  status_bar = new Upp::eStatusBar(this);
  setStatusBar(status_bar);
  const QPalette pal = palette();
  const QColor swhite = pal.color(QPalette::Base);
  const QColor sblack = pal.color(QPalette::Text);
  const QColor sgray = pal.color(QPalette::Mid);
  // The bar is drawn inverted. With dark text (grey below 80) the text colour becomes the
  // background and the base colour the ink; in a dark theme the text is light, so the mid tone is
  // used as background.
  const QColor paper = qGray(sblack.rgb()) < 80 ? sblack : sgray;
  status_bar->SetInk(swhite);
  status_bar->SetColor(paper);
  status_bar->SetLineColor(paper);
  status_bar->grip.SetColor(paper);
}

// A null pointer is treated as an empty text, which clears the field and leaves the title ending
// in its separator.
void frm_main::set_radio_ip(const char* ip) {
  const std::string text = ip ? ip : "";
  edit_ip->setText(QString::fromStdString(text));
  setWindowTitle(QString::fromStdString(orvane::str_format("%s : %s", title.c_str(), text.c_str())));
}

// Runs a loop of its own and blocks until it ends. loop_ points to a local object, so it is
// cleared again before returning; Break and closeEvent then find no loop and leave it alone.
int frm_main::Run() {
  show();
  QEventLoop loop;
  loop_ = &loop;
  const int code = loop.exec();
  loop_ = nullptr;
  return code;
}

void frm_main::Break(int code) {
  if (loop_) loop_->exit(code);
}

// ---- menus ----

void frm_main::menu_main(QMenuBar& bar) {
  QMenu* tools = bar.addMenu(QStringLiteral("Tools"));
  QMenu* help = bar.addMenu(QStringLiteral("Help"));
  // Rebuilt each time they open, so the enable states are the current ones.
  connect(tools, &QMenu::aboutToShow, this, [this, tools] {
    tools->clear();
    menu_tools(*tools);
  });
  connect(help, &QMenu::aboutToShow, this, [this, help] {
    help->clear();
    menu_help(*help);
  });
  // Filled once here as well, so the menus are not empty before their first opening.
  menu_tools(*tools);
  menu_help(*help);
}

void frm_main::menu_tools(QMenu& bar) {
  // The constructor fills the menus before build_top_row has made these controls, so the pointers
  // can still be null. In that first fill everything except Exit is disabled; aboutToShow corrects
  // it later.
  const bool idle = edit_route && edit_route->isEnabled();
  auto item = [&](const char* text, void (frm_main::*fn)(), bool enabled) {
    QAction* a = bar.addAction(QString::fromLatin1(text), this, fn);
    a->setEnabled(enabled);
  };
  item("Save", &frm_main::misc_save, idle);
  item("Load", &frm_main::misc_load, idle);
  bar.addSeparator();
  item("Update", &frm_main::misc_update, idle);
  bar.addSeparator();
  item("Console", &frm_main::misc_console, idle);
  bar.addSeparator();
  item("Modbus", &frm_main::misc_modbus, idle);
  bar.addSeparator();
  item("Analyzer", &frm_main::misc_analyzer, idle);
  bar.addSeparator();
  item("Cancel", &frm_main::cancel_action, btn_cancel && btn_cancel->isEnabled());
  bar.addSeparator();
  item("Exit", &frm_main::menu_exit_action, true);
}

void frm_main::menu_help(QMenu& bar) {
  bar.addAction(QStringLiteral("About"), this, &frm_main::menu_about_action);
  bar.addSeparator();
  // The console can also be hidden from its own window; the item follows it.
  if (orvane::shell::console_exists()) console_shown = orvane::shell::console_visible();
  bar.addAction(orvane::shell::console_menu_text(console_shown), this, &frm_main::menu_console_action);
}

void frm_main::menu_about_action() {
  orvane::shell::prompt(this, orvane::shell::prompt_icon::information,
                        QString::fromStdString(orvane::str_format("About: %s", title.c_str())),
                        orvane::shell::about_qtf(title), {QStringLiteral("OK")});
}

void frm_main::menu_console_action() {
  console_shown = !console_shown;
  orvane::shell::show_console(console_shown);
}

// Break ends the loop without passing through closeEvent, so the field checks made there do not
// hold up an exit.
void frm_main::menu_exit_action() {
  // A running job must end first: its thread reaches the window's members.
  finish_job_then([this] { Break(9999); });
}

// Only asks the job to stop and returns at once. The value is set before the signal, because a job
// woken earlier could still read the old value and go back to waiting.
void frm_main::cancel_action() {
  btn_cancel->setEnabled(false);
  {
    std::lock_guard<std::mutex> lk(job_lock);
    cancel_value = -1;
  }
  waker_->signal();
}

// Must be called on the GUI thread. With no job running, then() runs before this returns;
// otherwise it is kept for close_timer_, and a second call replaces the one kept. Joining directly
// here would block the event loop, which the job needs for work it hands to the GUI thread.
void frm_main::finish_job_then(std::function<void()> then) {
  if (job_finished()) {
    if (job_thread.joinable()) job_thread.join();
    then();
    return;
  }
  {
    std::lock_guard<std::mutex> lk(job_lock);
    cancel_value = -1;
  }
  waker_->signal();
  after_job_ = std::move(then);
  // Set again because timing may have been changed since the constructor.
  close_timer_->setInterval(timing.close_poll_ms);
  close_timer_->start();
}

void frm_main::closeEvent(QCloseEvent* e) {
  // closing_ marks the second pass, started by the timer after the job ended: the fields were
  // accepted the first time and are not checked again.
  if (!closing_) {
    // Empty fields no longer stop the close; a field its converter refuses still does.
    edit_ip->NoNotNull();
    for (const auto& clear : not_null_clearers) clear();
    if (!Upp::AcceptCtrl(*centralWidget())) {
      e->ignore();
      return;
    }
  }
  if (!job_finished()) {
    // The close comes again from the timer once the job has ended (a close from inside this
    // handler would be dropped by Qt).
    e->ignore();
    closing_ = true;
    finish_job_then([this] { close(); });
    return;
  }
  // A job that ran before has ended; its thread only needs reaping.
  if (job_thread.joinable()) job_thread.join();
  closing_ = false;
  e->accept();
  // Ends the loop in Run with code 0; without a running loop the window just closes.
  if (loop_) loop_->exit(0);
}

void frm_main::show_status(const std::string& text) {
  status_bar->SetText(QString::fromStdString(orvane::str_format("Status: %s", text.c_str())));
  if (WhenStatus) WhenStatus(text);
}

QString frm_main::status_text() const { return status_bar->label.GetText(); }

// ---- start-up ----

int GuiMainFn_(orvane::shell::app& app) {
  auto win = std::make_unique<frm_main>();
  if (orvane::shell::debug_console* c = app.console()) {
    // Qt lets single title bar buttons be taken away only when CustomizeWindowHint is set, so it
    // is added before the close and minimize hints are removed.
    c->setWindowFlags((c->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                      ~(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint));
    win->console_window = c;
  }
  // The first argument is taken as the radio's address, and a configuration read is requested
  // before the event loop starts.
  if (!app.args().empty()) {
    win->set_radio_ip(app.args()[0].c_str());
    win->config_read_action();
  }
  orvane::shell::print_version();
  win->Run();
  // Destroys the window, and with it joins any job thread, while the application object still
  // exists.
  win.reset();
  return 0;
}
