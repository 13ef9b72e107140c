#pragma once
// The encrypted TCP session with one Vexa 900 radio: one per process, on a connect thread and a
// handler thread. It reports through a sink that the window installs (tests install their own).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "modules/ecrypt/ecrypt.h"
#include "vexa_config.h"

constexpr uint32_t TCP_PACKET_MAGIC = 0xE57CF601;
constexpr uint32_t TCP_PACKET_MAX = 1460;
constexpr uint32_t TCP_HEADER_SIZE = 16;
// Data bytes a chunk packet can carry: the largest packet less the header and the chunk's own head.
constexpr uint32_t TCP_CHUNK_DATA_MAX = TCP_PACKET_MAX - TCP_HEADER_SIZE - 9;
constexpr int TCP_PORT = 9990;

enum tcp_request_kind : int {
  TCP_REQUEST_NONE = 0,
  TCP_REQUEST_READ = 1,
  TCP_REQUEST_WRITE = 2,
  TCP_REQUEST_FIRMWARE = 3,
  TCP_REQUEST_REBOOT = 4,
};

// A received packet, header fields in host order; bytes holds the whole padded packet, deciphered.
struct tcp_packet_t {
  uint32_t magic = 0;
  uint16_t padded = 0;
  uint16_t length = 0;
  uint8_t type = 0;
  uint16_t argument = 0;
  uint8_t status = 0;
  uint32_t crc = 0;
  uint8_t bytes[TCP_PACKET_MAX] = {};

  const uint8_t* payload() const { return bytes + TCP_HEADER_SIZE; }
  uint32_t payload_size() const { return padded - TCP_HEADER_SIZE; }
};

// The firmware version of a hello: the leading decimal digits, a suffix after them allowed (as
// "202501150800rc1"). False when the text does not begin with a digit or the number passes 64 bits.
bool tcp_version_parse(const uint8_t* text, std::size_t length, uint64_t* version);

// The radio's result code names; "UNKNOWN" past the table.
const char* tcp_result_name(int code);

// The decoded record and its table (with the received tag) after a read.
struct tcp_config_snapshot_t {
  vexa_config_t record;
  vexa_field_table_t table;
};

// Where the session reports. Calls never overlap; an empty member does nothing.
struct tcp_session_sink_t {
  std::function<void(const std::string& text)> status;
  std::function<void(uint32_t serial)> title;
  std::function<void(uint64_t firmware_version)> version;
  std::function<void(bool read, bool write, bool update, bool reboot, bool cancel)> buttons;
  // After a read: the decoded record; after a write: none (the window shows its own).
  std::function<void(std::optional<tcp_config_snapshot_t> config)> config;
};
void tcp_session_set_sink(tcp_session_sink_t sink);

void tcp_set_status(const std::string& text);
void tcp_set_title(uint32_t serial);
void tcp_set_version(uint64_t firmware_version);
void tcp_set_buttons(bool read, bool write, bool update, bool reboot, bool cancel);
void tcp_set_config(std::optional<tcp_config_snapshot_t> config);

// Fields that tests shorten or raise. Negative time-outs wait without limit.
struct tcp_session_limits_t {
  int connect_timeout_ms = -1;
  int handler_start_timeout_ms = 200000;
  int hello_timeout_ms = 200000;
  uint32_t read_total_max = 64 * 1024;
};
extern tcp_session_limits_t tcp_session_limits;

// What the connect thread was started for.
struct tcp_connect_request_t {
  std::string address;
  int port = TCP_PORT;
  int request = TCP_REQUEST_NONE;
};

// Everything a session needs from the window, taken on the GUI thread.
struct tcp_session_params_t {
  std::string address;
  int port = TCP_PORT;
  int request = TCP_REQUEST_NONE;
  std::string password;                    // wiped once the key is made
  std::optional<tcp_config_snapshot_t> base;  // for a read: what fields the message lacks keep
  std::vector<uint8_t> write_message;      // for a write: the enciphered message
  std::vector<uint8_t> firmware_image;     // for an update
};

struct tcp_read_state_t {
  uint32_t total = 0;
  uint32_t chunk = 0;
  uint32_t count = 0;
  uint32_t received = 0;
  std::vector<uint8_t> buffer;
  std::vector<uint32_t> lengths;
};

struct tcp_write_state_t {
  uint32_t chunk = 0;
  uint32_t total = 0;
  uint32_t sent = 0;
  uint32_t burst_chunks = 0;
  uint32_t burst_bytes = 0;
  std::vector<uint8_t> message;
};

struct tcp_firmware_state_t {
  uint32_t burst_limit = 0;
  uint32_t chunk = 0;
  uint32_t total = 0;
  uint32_t sent = 0;
  uint32_t burst_chunks = 0;
  uint32_t burst_bytes = 0;
  std::vector<uint8_t> image;
};

// Session state, one per process. thread_lock guards the flags, pending_request and radio_serial.
extern std::atomic<int> session_socket;
extern std::mutex thread_lock;
extern bool session_run;
extern bool handler_running;
extern bool handler_done;
extern bool logged_in;
extern int pending_request;
extern uint32_t radio_serial;
extern orvane::ecrypt_t session_cipher;
extern tcp_connect_request_t connect_request;
extern tcp_read_state_t tcp_read_state;
extern tcp_write_state_t tcp_write_state;
extern tcp_firmware_state_t tcp_firmware_state;

// Reads radio_serial under thread_lock.
uint32_t tcp_radio_serial();

void tcp_read_reset();
void tcp_write_reset(bool free_message);
void tcp_firmware_reset(bool free_image);
void tcp_transfers_reset();

// The session key from a password: CRC-32 of the zero-padded 64 bytes seeds the generator whose
// low bytes, negated, are the key. Also the file key of the window.
void tcp_key_derive(const std::string& password, uint8_t key[32]);
int tcp_session_key(const std::string& password);

// The enciphered packet; empty when memory runs out or the cipher fails.
std::vector<uint8_t> tcp_packet_build(orvane::ecrypt_t& cipher, uint8_t type, uint16_t argument, uint8_t status,
                                      const uint8_t* payload, uint32_t payload_length);
int tcp_packet_send(uint8_t type, uint16_t argument, uint8_t status, const uint8_t* payload,
                    uint32_t payload_length);
// Reads one packet from session_socket, deciphers and checks it. 0, or -1 with the status shown.
int tcp_packet_receive(tcp_packet_t& packet);
// 0 keeps the session, negative ends it.
int tcp_packet_dispatch(const tcp_packet_t& packet);

// GUI thread. Starts a session, or hands the request to the open one.
void tcp_session_start(tcp_session_params_t params);
// Any thread but the GUI thread (it joins). Ends the session and puts the buttons back.
void tcp_session_stop();
// Whether a connect thread or a handler is still at work.
bool tcp_session_busy();

void tcp_connect_thread_func(tcp_connect_request_t request, std::string password);
void tcp_handler_thread();

// For tests and fuzzing: a socket and a fresh wake-up taken as the open session's, without threads.
void tcp_session_attach(int socket);
// For tests and fuzzing: sends a request's first packet on the attached session as the handler
// does, so the answers of that request are the awaited ones. False when it could not go out.
bool tcp_session_request(int request);
