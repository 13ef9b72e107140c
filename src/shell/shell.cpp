#include "shell/shell.h"

#include "common/build_info.h"
#include "controls/edraw.h"
#include "shell/console.h"
#include "shell/gui_post.h"
#include "shell/single_instance.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QPointer>

#include <clocale>
#include <csignal>
#include <cstdio>

namespace orvane::shell {

namespace {

// The process's one debug console, as the original toolkit has one console per process.
QPointer<debug_console> g_console;

}  // namespace

app::app(int& argc, char** argv, std::string program, app_options opt) : program_(std::move(program)) {
  single_instance::forget_missing_runtime_folder();
  qt_ = std::make_unique<QApplication>(argc, argv);
  // Qt has taken its own options (-platform, -style ...) out of argv by now.
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  // Numbers are formatted and parsed in the C locale throughout.
  std::setlocale(LC_NUMERIC, "C");
  // Writes to a closed socket report an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication::setApplicationName(QString::fromStdString(program_));
  Upp::init_app_fonts();
  if (opt.console) {
    console_ = std::make_unique<debug_console>(QString::fromStdString(program_));
    g_console = console_.get();
    QPointer<debug_console> target = console_.get();
    redirect_ = std::make_unique<output_redirect>([target](std::string bytes) {
      if (debug_console* c = target.data())
        post_to_gui(c, [c, b = std::move(bytes)] { c->append_bytes(b); });
    });
  }
}

app::~app() {
  // Stop the reader before the console it feeds goes away.
  redirect_.reset();
  console_.reset();
  qt_.reset();
}

int app::exec() { return QApplication::exec(); }

void print_version() {
  std::printf("version = %s\ngitversion = %s\n", orvane::build_stamp(), orvane::git_revision());
  std::fflush(stdout);
}

QString console_menu_text(bool shown) { return shown ? QStringLiteral("Hide Console") : QStringLiteral("Show Console"); }

QIcon drawn_icon(const std::function<void(QPainter&)>& draw) {
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  p.end();
  return QIcon(QPixmap::fromImage(img));
}

QPushButton* push_button(QWidget* parent, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setAutoDefault(false);
  return b;
}

QAction* add_console_item(QMenu* menu, QObject* context, bool* shown, std::function<void()> toggle) {
  QAction* item = menu->addAction(console_menu_text(*shown), context, std::move(toggle));
  QObject::connect(menu, &QMenu::aboutToShow, context, [item, shown] {
    if (console_exists()) *shown = console_visible();
    item->setText(console_menu_text(*shown));
  });
  return item;
}

void toggle_console(bool* shown, QAction* item) {
  *shown = !*shown;
  show_console(*shown);
  item->setText(console_menu_text(*shown));
}

void show_console(bool shown) {
  if (debug_console* c = g_console.data()) {
    c->setVisible(shown);
    if (shown) c->raise();
  }
}

bool console_exists() { return !g_console.isNull(); }

bool console_visible() {
  const debug_console* c = g_console.data();
  return c && c->isVisible();
}

std::string about_qtf(std::string_view title_qtf) {
  std::string s = "[= [* ";
  s += title_qtf;
  s += "]& [= Build: ";
  s += orvane::build_stamp();
  s += "]&]";
  return s;
}

}  // namespace orvane::shell
