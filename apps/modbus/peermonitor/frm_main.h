#pragma once
// Talvren Peer Monitor: polls a Talvren radio's Modbus server for its table of wireless peers and
// shows one row per peer (MAC, RSSI, RF data rate, link state).

#include "common/csv.h"
#include "controls/eedit.h"
#include "monitor_base.h"

#include <QVariant>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Upp {
class eArrayCtrl;
class eStaticText;
}  // namespace Upp

namespace orvane::shell {
class app;
}

struct peer_t {
  uint64_t mac = 0;
  int32_t rssi = 0;
  uint32_t rate = 0;
  int32_t state = 0;
};

// A peer from its block of 28 registers.
peer_t peer_from_registers(const uint16_t* regs);
// The four cell texts of a peer: MAC, RSSI, rate, state.
std::array<std::string, 4> peer_cells(const peer_t& peer);
using orvane::csv_field;

// Peer blocks that fit the register space above 440.
inline constexpr uint32_t kMaxPeers = 1627;

class frm_main : public orvane::modbus::monitor_base {
  Q_OBJECT
 public:
  // The row's control in the fifth column: holds the four cell labels and the row's key.
  class linkctrl : public QWidget {
   public:
    explicit linkctrl(uint64_t mac);
    ~linkctrl() override;
    std::array<std::unique_ptr<QLabel>, 4> cells;
    uint64_t mac;
  };

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  void title_set(const std::string& ip);
  void poll_start_stop() override;
  void export_action() override;
  void peer_update(const peer_t& peer);
  void peer_row_format(const peer_t& peer, linkctrl& row);
  // The CSV text of the table.
  std::string export_text() const;

  Upp::eArrayCtrl* table = nullptr;
  Upp::eStaticText* lbl_ip = nullptr;
  Upp::EditIP* ip_edit = nullptr;
  Upp::eStaticText* lbl_delay = nullptr;
  Upp::WithSpin<int, Upp::EditInt>* delay_edit = nullptr;
  Upp::eStaticText* lbl_msec = nullptr;
  QPushButton* btn_start = nullptr;

  std::string export_path;
  std::string server_ip;
  int64_t poll_count = 0;
  QVariant delay;

  // Wait for a reply's first byte, every later byte, sends and the connect.
  int32_t read_timeout_ms = 2000;
  std::string port = "502";

 protected:
  void close_action() override;

 private:
  struct run_t {
    std::string ip;
    int64_t delay_ms = 0;
  };
  void poll_thread(std::uint64_t run, run_t args);
  void fields_enable(bool on);
  void table_clear();
  bool eventFilter(QObject* o, QEvent* e) override;

  QWidget* central_ = nullptr;
  // The table borrows these; the window frees them once the table has let go.
  std::vector<std::unique_ptr<linkctrl>> rows_;
};

int GuiMainFn_(orvane::shell::app& app);
