#pragma once
// The discovery program's two ways to the radios: one UDP socket with its receive thread, and the
// raw frames of every capture adapter. Both hand their payloads to packet_dispatch.
#include <pcap/pcap.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/conninfo.h"
#include "link/eadapter.h"
#include "link/epacket.h"

class frm_main;

namespace orvane {
class eradiodetails;
}

// The UDP socket state. The flags are the receive thread's handshake with the GUI thread; the
// waits on them go through `cv` under `lock`.
struct udp_state_t {
  std::mutex lock;
  std::condition_variable cv;
  int sock = -1;
  uint32_t address = 0;  // first octet in the low byte
  uint16_t port = 0;     // network order
  std::atomic<bool> active{false};
  std::atomic<bool> running{false};
  bool idle = true;
  bool stopped = true;
  std::thread thread;
  // Longest wait of the receive loop for a datagram, in microseconds.
  int poll_us = 200;
};
extern udp_state_t udp_state;

struct interface_entry_t {
  pcap_if_t* device = nullptr;
  std::atomic<bool> selected{false};
};
// Built once by the window before the captures start; only `selected` changes later.
extern std::vector<std::unique_ptr<interface_entry_t>> interface_list;
extern std::atomic<bool> all_interfaces;

// The main window the receive paths hand their payloads to; null outside its lifetime.
extern std::atomic<frm_main*> main_window;
// The process's adapter manager, created by the program body before the window.
extern orvane::adapter_manager_t* adapter_manager;

int udp_open(uint32_t address, uint16_t port);
void udp_close();
void udp_handler_thread();
// Start and stop of the receive thread, as the program body does around the window.
bool udp_thread_start();
void udp_thread_stop();

void pcap_rx_callback(orvane::adapter_t* adapter, const pcap_pkthdr* header, const uint8_t* frame);

// Where packet_dispatch delivers; the main window is one, the dispatch tests have their own.
struct dispatch_target {
  virtual ~dispatch_target() = default;
  virtual void radio_received(std::unique_ptr<orvane::eradiodetails> record) = 0;
  virtual void rebooting_received(const orvane::conninfo_t& conn) = 0;
  virtual void denied_received(const orvane::conninfo_t& conn) = 0;
  virtual void crashdump_received(const orvane::conninfo_t& conn, const uint8_t* payload, uint32_t length) = 0;
  // The operation lists: true when one of them claims the payload.
  virtual bool operations_received(const orvane::conninfo_t& conn, const uint8_t* payload, uint32_t length) = 0;
};

void packet_dispatch(const orvane::conninfo_t& conn, const uint8_t* payload, uint32_t length);
void packet_dispatch_to(dispatch_target& target, const orvane::conninfo_t& conn, const uint8_t* payload,
                        uint32_t length);

// A send through the program's current UDP socket to the radio's own address and port (the
// socket a record was heard on may have closed since). -1 when no socket is open, -2 when the
// system refused the send (refused: "to <address>:<port>: <reason>").
int udp_send_to_radio(const orvane::conninfo_t& conn, const uint8_t* bytes, uint32_t length,
                      std::string* refused = nullptr);
