#pragma once
// Orvane Modbus Monitor: polls one radio's Modbus server for its status counters (k41nb, Vexa 900
// or Talvren register map) and shows them as a log rewritten after every poll.

#include "shell/frm_model.h"
#include "monitor_base.h"

#include "controls/eedit.h"

#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace Upp {
class eStaticText;
}

namespace orvane::shell {
class app;
}

// Swaps the two 16-bit halves of every value for order 1 ("Big"); other orders change nothing.
void word_order_apply(uint32_t* values, int count, int order);

// Values of a model as the radio's registers give them (first register low).
std::vector<uint32_t> model_values(const uint16_t* regs, int count);
// The log lines of a model (1 k41nb, 2 vexa900, 3 talvren) from its values after the word order.
std::string model_lines(int model, const std::vector<uint32_t>& values);
// Number of 32-bit values of a model; 0 for an unknown one.
int model_value_count(int model);

// The command line as the program reads it.
struct command_line_t {
  std::string ip;
  std::string client_id = "0";
  std::string model;
  int endian = -1;  // -1: unchanged
};
command_line_t parse_command_line(const std::vector<std::string>& args);

class frm_main : public orvane::modbus::monitor_base {
  Q_OBJECT
 public:
  using frm_model = orvane::shell::frm_model;

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  void title_set(const std::string& ip, const std::string& client_id);
  void SetModel(const std::string& model_text);
  void poll_start_stop() override;
  void export_action() override;
  void set_word_order(int order);
  // The start after the window is built: command line, model (the dialog when none is given),
  // polling when an address is given. False when the user chose to quit in the dialog.
  bool start_up(const std::vector<std::string>& args);

  frm_model model_dialog;

  Upp::eStaticText* lbl_server_ip = nullptr;
  Upp::EditIP* server_ip_edit = nullptr;
  Upp::eStaticText* lbl_client_id = nullptr;
  Upp::EditIntNotNull* client_id_edit = nullptr;
  Upp::eStaticText* lbl_delay = nullptr;
  Upp::WithSpin<int, Upp::EditInt>* delay_edit = nullptr;
  Upp::eStaticText* lbl_msec = nullptr;
  Upp::eStaticText* lbl_endian = nullptr;
  QComboBox* endian = nullptr;
  QPushButton* btn_start = nullptr;
  QPlainTextEdit* log = nullptr;

  std::string export_path;
  std::string server_ip;
  std::string client_id;
  int64_t poll_count = 0;
  std::atomic<int> model{0};
  QVariant delay;

  // Wait for the first byte of a reply, for every later byte, for sends and for the connect.
  int32_t read_timeout_ms = 6000;
  // Port of the radio's Modbus server.
  std::string port = "502";


 protected:
  void close_action() override;
  void keep_stop_reason(const QString& line) override;

 private:
  struct run_t {
    std::string ip;
    uint8_t unit = 0;
    int64_t delay_ms = 0;
  };
  void poll_thread(std::uint64_t run, run_t args);
  void layout_log();
  void fields_enable(bool on);
  bool eventFilter(QObject* o, QEvent* e) override;

  QWidget* central_ = nullptr;
  std::atomic<int> word_order_{0};
};

int GuiMainFn_(orvane::shell::app& app);
