#pragma once
// Serial & MAC lookup: converts between a radio's serial number and the MACs of its four
// interfaces (eth0, eth1, wlan0, wlan1), both ways.

#include <QMainWindow>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace Upp {
class eStaticText;
}
namespace orvane::shell {
class app;
}

class frm_main : public QMainWindow {
  Q_OBJECT
 public:
  explicit frm_main(QWidget* parent = nullptr);

  // Fills both groups from a serial number; the serial input itself is not written.
  void serial2mac_fill(int serial);
  // Fills both groups from a MAC text; the MAC input keeps what was typed.
  void mac2serial_fill(const std::string& mac_text);
  void serial2mac_action();
  void mac2serial_action();
  void menu_about_action();
  void menu_console_action();
  void menu_exit_action();
  // The first argument, when there is one, goes to the serial input and is calculated.
  void apply_command_line(const std::vector<std::string>& args);

  // Texts of the messages for an input that does not parse.
  static const char* const kBadSerialText;
  static const char* const kBadMacText;

  bool console_shown = false;

  QGroupBox* box_serial2mac = nullptr;
  QGroupBox* box_mac2serial = nullptr;
  Upp::eStaticText* lbl_serial = nullptr;
  Upp::eStaticText* lbl_eth0 = nullptr;
  Upp::eStaticText* lbl_eth1 = nullptr;
  Upp::eStaticText* lbl_wlan0 = nullptr;
  Upp::eStaticText* lbl_wlan1 = nullptr;
  Upp::eStaticText* lbl_mac = nullptr;
  Upp::eStaticText* lbl_serial_out = nullptr;
  QLineEdit* serial_in = nullptr;
  QLineEdit* eth0_out = nullptr;
  QLineEdit* eth1_out = nullptr;
  QLineEdit* wlan0_out = nullptr;
  QLineEdit* wlan1_out = nullptr;
  QLineEdit* mac_in = nullptr;
  QLineEdit* serial_out = nullptr;
  QPushButton* btn_serial2mac = nullptr;
  QPushButton* btn_mac2serial = nullptr;
  QAction* act_console = nullptr;
  QMenu* menu_help = nullptr;

 private:
  void build_menu();
  void build_layout();
};

// Parses the serial input: an optional sign and decimal digits that fit an int.
bool parse_serial_text(const QString& text, int& serial);
// Command-line rule: decimal digits up to the first non-digit, 0 when there are none.
int serial_from_argument(const std::string& arg);

// The program's main body on the shell.
int GuiMainFn_(orvane::shell::app& app);
