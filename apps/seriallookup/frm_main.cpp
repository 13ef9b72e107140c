/*
 * Builds a fixed-size window with two groups, one starting from a serial number and one from a MAC
 * address, and converts between them. Each button's action checks its input and then calls a fill
 * method; both fill methods write the outputs of both groups, so the two always show the same
 * device. The constructor must build the menu and layout before the first fill, because the fill
 * writes into widgets made there. GuiMainFn_ applies the command line before showing the window,
 * so an argument replaces the initial values unseen.
 */
#include "frm_main.h"

#include "common/eaddr.h"
#include "controls/econvert.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QPainter>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr const char* kProgram = "kvoSerialandMacLookup";
constexpr int kRowHeight = 25;
constexpr int kRowStep = 30;  // rows 25 high, 5 apart
constexpr int kLabelX = 20;
constexpr int kGap = 5;

QString mac_text(uint64_t mac) { return QString::fromStdString(orvane::mac_u64_to_text(mac, false)); }

// Widens through a signed 64-bit type, so a negative serial is sign-extended: -1 becomes
// 18446744073709551615, not 4294967295.
uint64_t serial_value(int serial) { return static_cast<uint64_t>(static_cast<int64_t>(serial)); }

// The program's icon, drawn rather than shipped as a file: a tag with a serial "#".
QIcon program_icon() {
  // The drawing assumes a 48 by 48 square, which gives corners of radius 8 and a font size of 36.
  return orvane::shell::drawn_icon([](QPainter& p) {
    constexpr int size = 48;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 150));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    p.setPen(Qt::white);
    QFont f = Upp::sans_font(size * 3 / 4);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("#"));
  });
}

}  // namespace

const char* const frm_main::kBadSerialText = "Please enter a serial number (decimal digits only).";
const char* const frm_main::kBadMacText = "Please enter a MAC address as six hexadecimal bytes, such as 02:5e:a7:00:09:00.";

bool parse_serial_text(const QString& text, int& serial) {
  // The rules of every integer field: one sign at most, the int range, nothing else.
  const QVariant v = Upp::ConvertInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()).Scan(text);
  // Both an error value and a null value are refused before toInt, which would otherwise turn them
  // into a plain number. On failure serial keeps the caller's value.
  if (Upp::IsError(v) || Upp::IsNull(v)) return false;
  serial = v.toInt();
  return true;
}

// More lenient than parse_serial_text: "14000abc" gives 14000 here, while the button's rule
// refuses it.
int serial_from_argument(const std::string& arg) {
  errno = 0;
  // Where long has 64 bits, 3000000000 arrives intact and is cut to INT_MAX below; where it has 32
  // bits, strtol itself stops at the limit.
  const long v = std::strtol(arg.c_str(), nullptr, 10);
  // Out-of-range numbers stop at the int limits rather than wrap.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

frm_main::frm_main(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Serial & MAC Lookup"));
  setWindowIcon(program_icon());
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  // Stdout may be buffered when it is not a terminal; the flush makes the two paths appear at
  // once.
  std::fflush(stdout);
  build_menu();
  build_layout();
  // The fill does not write the serial input, so the next line sets the same number there to keep
  // input and outputs in step.
  serial2mac_fill(14000);
  serial_in->setText(QStringLiteral("14000"));
  connect(btn_serial2mac, &QPushButton::clicked, this, &frm_main::serial2mac_action);
  connect(btn_mac2serial, &QPushButton::clicked, this, &frm_main::mac2serial_action);
}

void frm_main::build_menu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->addAction(QStringLiteral("Exit"), this, &frm_main::menu_exit_action);
  menu_help = menuBar()->addMenu(QStringLiteral("Help"));
  menu_help->addAction(QStringLiteral("About"), this, &frm_main::menu_about_action);
  menu_help->addSeparator();
  // The menu item and menu_console_action share console_shown by address, so the flag has to live
  // as long as the window.
  act_console = orvane::shell::add_console_item(menu_help, this, &console_shown, [this] { menu_console_action(); });
  // Whether a console exists is asked again each time the menu opens, so the item follows a change
  // during the run.
  connect(menu_help, &QMenu::aboutToShow, this, [this] { act_console->setEnabled(orvane::shell::console_exists()); });
}

void frm_main::build_layout() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  box_serial2mac = new QGroupBox(QStringLiteral("Serial2Mac"), central);
  box_mac2serial = new QGroupBox(QStringLiteral("Mac2Serial"), central);
  // Labels, fields, buttons and group boxes are all children of central, which deletes them. The
  // boxes are therefore siblings of the rows, not their parents, and every position below is in
  // central's coordinates.
  auto label = [central](const char* text) {
    auto* l = new Upp::eStaticText(central);
    l->SetText(text);
    return l;
  };
  lbl_serial = label("Serial#:");
  lbl_eth0 = label("eth0:");
  lbl_eth1 = label("eth1:");
  lbl_wlan0 = label("wlan0:");
  lbl_wlan1 = label("wlan1:");
  lbl_mac = label("MAC:");
  lbl_serial_out = label("Serial#:");
  const QFont field_font = Upp::sans_font(12);
  auto field = [central, &field_font](bool read_only) {
    auto* e = new QLineEdit(central);
    e->setFont(field_font);
    e->setReadOnly(read_only);
    return e;
  };
  serial_in = field(false);
  // The validator limits typing but lets unfinished text such as "-" stand, and setText bypasses
  // it. That is why serial2mac_action still parses the text.
  serial_in->setValidator(new QIntValidator(serial_in));
  eth0_out = field(true);
  eth1_out = field(true);
  wlan0_out = field(true);
  wlan1_out = field(true);
  mac_in = field(false);
  // Longer than a MAC text, which leaves room for surrounding spaces that mac2serial_action trims.
  mac_in->setMaxLength(64);
  serial_out = field(true);
  {
    // The wlan0 output stands out on its own read-only background.
    QPalette pal = wlan0_out->palette();
    pal.setColor(QPalette::Base, QColor(204, 153, 255));
    wlan0_out->setPalette(pal);
  }
  auto button = [central] { return orvane::shell::push_button(central, "Calculate"); };
  btn_serial2mac = button();
  btn_mac2serial = button();

  Upp::eStaticText* labels[] = {lbl_serial, lbl_eth0, lbl_eth1, lbl_wlan0, lbl_wlan1, lbl_mac, lbl_serial_out};
  int label_w = 0;
  // The widest label sets the column where the fields start, so the labels need their texts before
  // this point.
  for (auto* l : labels) label_w = std::max(label_w, Upp::static_text_width(*l, -1, 0));
  const int field_x = kLabelX + label_w + kGap;
  // Digits are wider than F in many faces, so a shown MAC must fit as well as the sample.
  const int field_w = std::max(Upp::edit_ctrl_width(*mac_in, "FF:FF:FF:FF:FF:FF", -1, 0),
                               Upp::edit_ctrl_width(*mac_in, "00:00:00:00:00:00", -1, 0));
  const int button_w = Upp::button_width(*btn_serial2mac, 80, 0);
  auto row = [&](Upp::eStaticText* l, QWidget* f, int y) {
    Upp::place_ctrl(l, 1, kLabelX, y, Upp::static_text_width(*l, -1, 0), kRowHeight);
    Upp::place_ctrl(f, 1, field_x, y, field_w, kRowHeight);
  };
  // y is the top of the current row. The first group's rows land at 30, 60, 90, 120, 150 and 180;
  // a new row needs its own kRowStep, and the box height below follows from the last y.
  int y = 30;
  row(lbl_serial, serial_in, y);
  y += kRowStep;
  Upp::place_ctrl(btn_serial2mac, 1, field_x, y, button_w, kRowHeight);
  y += kRowStep;
  row(lbl_eth0, eth0_out, y);
  y += kRowStep;
  row(lbl_eth1, eth1_out, y);
  y += kRowStep;
  row(lbl_wlan0, wlan0_out, y);
  y += kRowStep;
  row(lbl_wlan1, wlan1_out, y);
  // The right edge is 10 past the fields, less the box's own left offset of 10. The height works
  // the same way: with the last row at 180 it is 180 + 25 + 10 - 10 = 205.
  const int box_w = field_x + field_w + 10 - 10;
  const QRect b1 = Upp::place_ctrl(box_serial2mac, 1, 10, 10, box_w, y + kRowHeight + 10 - 10);
  // The second group hangs from the rectangle place_ctrl returned. With a bottom at 215, its box
  // starts at 220 and its first row at 240.
  const int b1_bottom = b1.y() + b1.height();
  y = b1_bottom + 25;
  row(lbl_mac, mac_in, y);
  y += kRowStep;
  Upp::place_ctrl(btn_mac2serial, 1, field_x, y, button_w, kRowHeight);
  y += kRowStep;
  row(lbl_serial_out, serial_out, y);
  Upp::place_ctrl(box_mac2serial, 1, 10, b1_bottom + 5, box_w, y + kRowHeight + 10 - (b1_bottom + 5));
  // The boxes are drawn behind the rows they frame.
  box_serial2mac->lower();
  box_mac2serial->lower();

  resize(255, 390);
  // Measured after the last widget is placed. The menu bar's height is added to the window because
  // the central widget sits below it.
  const QSize content = Upp::children_extent(central, 0, 0, 10, 10);
  central->setFixedSize(content);
  setFixedSize(content.width(), content.height() + menuBar()->sizeHint().height());
  // Leaves out the maximize button, as the size is fixed. Changing the flags hides a visible
  // window in Qt, so this belongs before show().
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

// The MAC input receives the eth0 address, so pressing the other button next starts from that
// interface.
void frm_main::serial2mac_fill(int serial) {
  const uint64_t s = serial_value(serial);
  const uint64_t m = orvane::serial_to_mac(s);
  eth0_out->setText(mac_text(m));
  eth1_out->setText(mac_text(orvane::serial_to_mac1(s)));
  wlan0_out->setText(mac_text(orvane::serial_to_mac2(s)));
  wlan1_out->setText(mac_text(orvane::serial_to_mac3(s)));
  mac_in->setText(mac_text(m));
  serial_out->setText(QString::number(serial));
}

// Expects text that passed mac_text_is_canonical, as mac2serial_action ensures. The four addresses
// are derived from the MAC itself, not from the serial, which is narrowed to an int for display.
void frm_main::mac2serial_fill(const std::string& text) {
  const uint64_t m = orvane::mac_text_to_u64(text);
  const int s = static_cast<int>(orvane::mac_to_serial(m));
  serial_in->setText(QString::number(s));
  eth0_out->setText(mac_text(orvane::mac_group_base(m)));
  eth1_out->setText(mac_text(orvane::mac_group_base1(m)));
  wlan0_out->setText(mac_text(orvane::mac_group_base2(m)));
  wlan1_out->setText(mac_text(orvane::mac_group_base3(m)));
  serial_out->setText(QString::number(s));
}

void frm_main::serial2mac_action() {
  int serial = 0;
  // A refused input leaves the earlier results in place.
  if (!parse_serial_text(serial_in->text(), serial)) {
    orvane::shell::exclamation(this, windowTitle(), kBadSerialText);
    return;
  }
  serial2mac_fill(serial);
}

void frm_main::mac2serial_action() {
  const std::string text = mac_in->text().trimmed().toStdString();
  // Only a whole MAC text is calculated; a partial one would give bytes that were never typed.
  if (!orvane::mac_text_is_canonical(text)) {
    orvane::shell::exclamation(this, windowTitle(), kBadMacText);
    return;
  }
  mac2serial_fill(text);
}

void frm_main::menu_about_action() {
  // In QTF the backquote escapes the next character, so the ampersand is shown as itself.
  orvane::shell::prompt(this, orvane::shell::prompt_icon::none, QStringLiteral("About: %1").arg(windowTitle()),
                        orvane::shell::about_qtf("Orvane Serial `& MAC Lookup"), {QStringLiteral("OK")});
}

void frm_main::menu_console_action() {
  orvane::shell::toggle_console(&console_shown, act_console);
}

void frm_main::menu_exit_action() { close(); }

// The field shows the argument as given, while the results use its leading number. Further
// arguments are ignored, and without one the constructor's values stay.
void frm_main::apply_command_line(const std::vector<std::string>& args) {
  if (args.empty()) return;
  serial_in->setText(QString::fromStdString(args[0]));
  serial2mac_fill(serial_from_argument(args[0]));
}

// The window lives on the stack and must outlast exec(), which returns when the event loop ends.
int GuiMainFn_(orvane::shell::app& app) {
  frm_main win;
  win.apply_command_line(app.args());
  orvane::shell::print_version();
  win.show();
  return app.exec();
}
