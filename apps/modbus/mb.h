#pragma once
// Compact Modbus client of the monitors: a transport-neutral context that builds requests and
// parses replies through two callbacks, a TCP transport whose read and write are those callbacks,
// RTU framing with its CRC-16, and a server role. No Qt.
//
// Result codes: 0 success, 1 to 4 the server's exception code, negative a failure (mb_strerror).

#include <cstdint>

inline constexpr int32_t MB_OK = 0;
inline constexpr int32_t MB_ERROR_INVALID_ARGUMENT = -1;
inline constexpr int32_t MB_ERROR_INVALID_RESPONSE = -2;
inline constexpr int32_t MB_ERROR_TIMEOUT = -3;
inline constexpr int32_t MB_ERROR_TRANSPORT = -4;
inline constexpr int32_t MB_ERROR_INVALID_CRC = -5;
inline constexpr int32_t MB_ERROR_INVALID_TCP_MBAP = -6;
inline constexpr int32_t MB_ERROR_INVALID_UNIT_ID = -7;

inline constexpr int32_t MB_TRANSPORT_RTU = 1;
inline constexpr int32_t MB_TRANSPORT_TCP = 2;

inline constexpr int MB_BUFFER_SIZE = 260;

struct mb_platform_t {
  int32_t transport = 0;
  // Reads up to count bytes; count on success, fewer on time-out, negative on error.
  int32_t (*read)(uint8_t* buf, uint16_t count, int32_t timeout_ms, void* arg) = nullptr;
  // Writes count bytes; count on success, 0 on time-out, negative on error.
  int32_t (*write)(const uint8_t* buf, uint16_t count, int32_t timeout_ms, void* arg) = nullptr;
  void* arg = nullptr;
};

// Server role: one handler per function code. A handler returns 0, or an exception code 1 to 4
// that goes back to the client; a missing handler answers exception 1.
struct mb_server_handlers_t {
  int32_t (*read_coils)(uint16_t address, uint16_t quantity, uint8_t* bits, void* arg) = nullptr;
  int32_t (*read_discrete_inputs)(uint16_t address, uint16_t quantity, uint8_t* bits, void* arg) = nullptr;
  int32_t (*read_holding_registers)(uint16_t address, uint16_t quantity, uint16_t* regs, void* arg) = nullptr;
  int32_t (*read_input_registers)(uint16_t address, uint16_t quantity, uint16_t* regs, void* arg) = nullptr;
  int32_t (*write_single_coil)(uint16_t address, bool value, void* arg) = nullptr;
  int32_t (*write_single_register)(uint16_t address, uint16_t value, void* arg) = nullptr;
  int32_t (*write_multiple_coils)(uint16_t address, uint16_t quantity, const uint8_t* bits, void* arg) = nullptr;
  int32_t (*write_multiple_registers)(uint16_t address, uint16_t quantity, const uint16_t* regs, void* arg) = nullptr;
  void* reserved = nullptr;
};

struct mb_t {
  uint8_t msg_buf[MB_BUFFER_SIZE];
  uint16_t msg_buf_idx;
  uint8_t msg_unit_id;
  uint8_t msg_fc;
  uint16_t msg_transaction_id;
  bool msg_broadcast;
  bool msg_ignored;
  mb_server_handlers_t server_handlers;
  int32_t byte_timeout_ms;
  int32_t response_timeout_ms;
  mb_platform_t platform;
  uint8_t own_address;
  uint8_t dest_unit_id;
  uint16_t current_tid;
};

int32_t mb_create(mb_t* mb, const mb_platform_t* platform);
int32_t mb_client_create(mb_t* mb, const mb_platform_t* platform);
void mb_set_read_timeout(mb_t* mb, int32_t timeout_ms);
void mb_set_byte_timeout(mb_t* mb, int32_t timeout_ms);
void mb_set_destination(mb_t* mb, uint8_t unit_id);
void mb_set_platform_arg(mb_t* mb, void* arg);

int32_t mb_read_coils(mb_t* mb, uint16_t address, uint16_t quantity, uint8_t* bits);
int32_t mb_read_discrete_inputs(mb_t* mb, uint16_t address, uint16_t quantity, uint8_t* bits);
int32_t mb_read_holding_registers(mb_t* mb, uint16_t address, uint16_t quantity, uint16_t* regs);
int32_t mb_read_input_registers(mb_t* mb, uint16_t address, uint16_t quantity, uint16_t* regs);
int32_t mb_write_single_coil(mb_t* mb, uint16_t address, bool value);
int32_t mb_write_single_register(mb_t* mb, uint16_t address, uint16_t value);
int32_t mb_write_multiple_coils(mb_t* mb, uint16_t address, uint16_t quantity, const uint8_t* bits);
int32_t mb_write_multiple_registers(mb_t* mb, uint16_t address, uint16_t quantity, const uint16_t* regs);
int32_t mb_send_raw_pdu(mb_t* mb, uint8_t fc, const uint8_t* data, uint16_t length);
int32_t mb_recv_raw_pdu_response(mb_t* mb, uint8_t* data, uint16_t length);

// Never null.
const char* mb_strerror(int32_t code);

// CRC-16 of RTU frames: reflected 0xA001, start 0xFFFF; sent low byte first.
uint16_t mb_crc16(const uint8_t* data, uint16_t length);

// Server role: own address is the RTU address (not 0 for RTU); handlers are copied.
int32_t mb_server_create(mb_t* mb, uint8_t own_address, const mb_platform_t* platform,
                         const mb_server_handlers_t* handlers);
// Receives one request (waiting the response time-out for its first byte) and answers it.
int32_t mb_server_poll(mb_t* mb);

// TCP transport. One process-wide client socket: mb_tcp_connect returns a pointer to it.
int32_t mb_tcp_startup();
void mb_tcp_cleanup();
int* mb_tcp_connect(const char* host, const char* port);
// The same with a bound on the connect (negative: none).
int* mb_tcp_connect(const char* host, const char* port, int32_t timeout_ms);
int32_t mb_tcp_read(uint8_t* buf, uint16_t count, int32_t timeout_ms, void* arg);
int32_t mb_tcp_write(const uint8_t* buf, uint16_t count, int32_t timeout_ms, void* arg);
void mb_tcp_close(int* sock);
// Wakes every wait of the transport (connect, read, write) at once; they fail until mb_tcp_rearm.
// A monitor's Stop must not sit out a slow radio.
void mb_tcp_interrupt();
void mb_tcp_rearm();

// TCP server side: listening socket on the port (reuse-address, backlog 1), up to 64 clients.
int32_t mb_tcp_server_create(const char* port);
// Waits up to timeout_ms for a new client or a request and serves it with mb_server_poll; the
// context's platform argument is pointed at the client's socket for the call.
int32_t mb_tcp_server_poll(mb_t* mb, int32_t timeout_ms);
// Closes the listening socket and every client.
void mb_tcp_disconnect();
