/*
 * Speaks Modbus as client and server over RTU or TCP, and brings a socket transport for TCP. A
 * client call builds its request in msg_buf, sends it and reads the reply into the same buffer,
 * checking it against the message fields that msg_start set. The server reads a request, runs the
 * matching handler and builds the reply over the request. Bytes move only through the platform's
 * read and write callbacks. The socket transport keeps process-wide state: one client connection,
 * one listener and a table of accepted clients. After mb_tcp_interrupt its socket waits fail until
 * mb_tcp_rearm.
 */
#include "mb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr uint16_t kTcpHead = 8;  // MBAP header and function code
constexpr uint16_t kRtuHead = 2;  // unit id and function code
constexpr uint16_t kCrcSize = 2;

bool is_tcp(const mb_t* mb) { return mb->platform.transport == MB_TRANSPORT_TCP; }
bool is_rtu(const mb_t* mb) { return mb->platform.transport == MB_TRANSPORT_RTU; }
uint16_t head_size(const mb_t* mb) { return is_tcp(mb) ? kTcpHead : kRtuHead; }
// Only RTU frames end in a CRC.
uint16_t tail_size(const mb_t* mb) { return is_rtu(mb) ? kCrcSize : 0; }

// The sum is the first address after the range, so 65536 is still allowed: address 65535 with
// quantity 1 passes and with quantity 2 fails.
bool range_ok(uint16_t address, uint16_t quantity, uint16_t max_quantity) {
  return quantity >= 1 && quantity <= max_quantity && uint32_t{address} + quantity <= 65536u;
}

// Modbus sends the high byte first: 0x12, 0x34 becomes 0x1234.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Has no bounds check. Callers limit the quantity or length before they start a message.
void put8(mb_t* mb, uint8_t v) { mb->msg_buf[mb->msg_buf_idx++] = v; }
void put16(mb_t* mb, uint16_t v) {
  put8(mb, static_cast<uint8_t>(v >> 8));
  put8(mb, static_cast<uint8_t>(v & 0xFF));
}

// Reads exactly n bytes at the buffer index.
int32_t recv_bytes(mb_t* mb, uint16_t n) {
  // Checked before the read, since n can be a count taken from a received frame.
  if (mb->msg_buf_idx + n > MB_BUFFER_SIZE) return MB_ERROR_INVALID_RESPONSE;
  const int32_t r = mb->platform.read(mb->msg_buf + mb->msg_buf_idx, n, mb->byte_timeout_ms, mb->platform.arg);
  // The index moves only after a full read. Fewer bytes mean a time-out, because mb_tcp_read
  // returns what it has so far when its wait runs out.
  if (r == n) {
    mb->msg_buf_idx = static_cast<uint16_t>(mb->msg_buf_idx + n);
    return MB_OK;
  }
  if (r < 0 || r > n) return MB_ERROR_TRANSPORT;
  return MB_ERROR_TIMEOUT;
}

// Appends the CRC for RTU, low byte first, unlike the other 16-bit values in the frame. The
// message must therefore leave tail_size bytes free in the buffer.
int32_t send_msg(mb_t* mb) {
  if (is_rtu(mb)) {
    const uint16_t crc = mb_crc16(mb->msg_buf, mb->msg_buf_idx);
    put8(mb, static_cast<uint8_t>(crc & 0xFF));
    put8(mb, static_cast<uint8_t>(crc >> 8));
  }
  const uint16_t n = mb->msg_buf_idx;
  const int32_t r = mb->platform.write(mb->msg_buf, n, mb->byte_timeout_ms, mb->platform.arg);
  if (r == n) return MB_OK;
  if (r < 0 || r > n) return MB_ERROR_TRANSPORT;
  return MB_ERROR_TIMEOUT;
}

// Header of the frame in the buffer, from the message fields.
void write_header(mb_t* mb, uint16_t data_length) {
  // Starting over at index 0 lets a server reply overwrite the request it answers.
  mb->msg_buf_idx = 0;
  if (is_tcp(mb)) {
    put16(mb, mb->msg_transaction_id);
    put16(mb, 0);
    // The length field also counts unit id and function code: a read request with 4 data bytes
    // gives 6. The zero before it is the protocol id.
    put16(mb, static_cast<uint16_t>(data_length + 2));
  }
  put8(mb, mb->msg_unit_id);
  put8(mb, mb->msg_fc);
}

// Opens a request and stores the fields that recv_reply_head later compares with the reply.
// Transaction ids run from 1 to 65535 and then start at 1 again, so 0 is not used.
void msg_start(mb_t* mb, uint8_t fc, uint16_t data_length) {
  mb->current_tid = mb->current_tid == 65535 ? 1 : static_cast<uint16_t>(mb->current_tid + 1);
  mb->msg_buf_idx = 0;
  mb->msg_unit_id = mb->dest_unit_id;
  mb->msg_fc = fc;
  mb->msg_transaction_id = mb->current_tid;
  // Unit 0 is a broadcast only on a serial line. finish_write then expects no reply.
  mb->msg_broadcast = is_rtu(mb) && mb->msg_unit_id == 0;
  mb->msg_ignored = false;
  write_header(mb, data_length);
}

// Call it when the index stands right after the frame's last body byte. It reads the two CRC bytes
// itself and computes the sum over everything before them.
int32_t check_crc(mb_t* mb) {
  const uint16_t body = mb->msg_buf_idx;
  if (const int32_t r = recv_bytes(mb, kCrcSize); r != MB_OK) return r;
  const uint16_t crc = mb_crc16(mb->msg_buf, body);
  if (mb->msg_buf[body] != (crc & 0xFF) || mb->msg_buf[body + 1] != (crc >> 8)) return MB_ERROR_INVALID_CRC;
  return MB_OK;
}

// An RTU frame carries no transaction id or length, so both stay 0 there.
struct frame_head {
  uint16_t tid = 0;
  uint8_t unit = 0;
  uint8_t fc = 0;
  uint16_t length = 0;
};

// First byte with the response time-out, the rest with the byte time-out.
int32_t recv_head(mb_t* mb, frame_head& h) {
  mb->msg_buf_idx = 0;
  // recv_bytes waits with byte_timeout_ms, so the response time-out is put in its place for one
  // byte. The old value returns before the result is tested, so a failure can't leave the wrong
  // one behind.
  const int32_t saved = mb->byte_timeout_ms;
  mb->byte_timeout_ms = mb->response_timeout_ms;
  int32_t r = recv_bytes(mb, 1);
  mb->byte_timeout_ms = saved;
  if (r != MB_OK) return r;
  if (is_tcp(mb)) {
    if ((r = recv_bytes(mb, kTcpHead - 1)) != MB_OK) return r;
    const uint8_t* b = mb->msg_buf;
    h.tid = get16(b);
    h.length = get16(b + 4);
    h.unit = b[6];
    h.fc = b[7];
    // A protocol id other than 0 is not Modbus. The length is limited here, before anything is
    // read on the strength of it.
    if (get16(b + 2) != 0 || h.length > 255) return MB_ERROR_INVALID_TCP_MBAP;
  } else {
    if ((r = recv_bytes(mb, kRtuHead - 1)) != MB_OK) return r;
    h.unit = mb->msg_buf[0];
    h.fc = mb->msg_buf[1];
  }
  return MB_OK;
}

// Reads the reply's head and checks it against the request; exceptions give their code.
int32_t recv_reply_head(mb_t* mb) {
  const uint16_t req_tid = mb->msg_transaction_id;
  const uint8_t req_unit = mb->msg_unit_id;
  const uint8_t req_fc = mb->msg_fc;
  frame_head h;
  if (const int32_t r = recv_head(mb, h); r != MB_OK) return r;
  if (is_tcp(mb) && h.tid != req_tid) return MB_ERROR_INVALID_TCP_MBAP;
  if (h.unit != req_unit) return MB_ERROR_INVALID_UNIT_ID;
  if (h.fc == req_fc) return MB_OK;
  // An exception reply sets the top bit of the function code: 3 comes back as 131, followed by one
  // code byte. On RTU the CRC is checked before the code is returned. Codes 1 to 4 are passed on
  // as positive results.
  if (h.fc == static_cast<uint8_t>(req_fc + 128)) {
    if (const int32_t r = recv_bytes(mb, 1); r != MB_OK) return r;
    const uint8_t code = mb->msg_buf[mb->msg_buf_idx - 1];
    if (is_rtu(mb))
      if (const int32_t r = check_crc(mb); r != MB_OK) return r;
    return code >= 1 && code <= 4 ? code : MB_ERROR_INVALID_RESPONSE;
  }
  return MB_ERROR_INVALID_RESPONSE;
}

// Sends a read request and receives its reply's byte count and data; the data start at *start.
// accept(count) decides whether the count fits the request.
template <class Accept>
int32_t read_request(mb_t* mb, uint8_t fc, uint16_t address, uint16_t quantity, uint16_t* start, Accept accept) {
  msg_start(mb, fc, 4);
  put16(mb, address);
  put16(mb, quantity);
  if (int32_t r = send_msg(mb); r != MB_OK) return r;
  if (int32_t r = recv_reply_head(mb); r != MB_OK) return r;
  if (int32_t r = recv_bytes(mb, 1); r != MB_OK) return r;
  const uint8_t count = mb->msg_buf[mb->msg_buf_idx - 1];
  // At this point the index stands just behind the count byte. The test in read_bits relies on
  // that when it works out the space left.
  if (!accept(count)) return MB_ERROR_INVALID_RESPONSE;
  *start = mb->msg_buf_idx;
  if (int32_t r = recv_bytes(mb, count); r != MB_OK) return r;
  if (is_rtu(mb))
    if (int32_t r = check_crc(mb); r != MB_OK) return r;
  return MB_OK;
}

// 125 registers make 250 bytes, which still fits the one-byte count. The count must match exactly,
// so 10 registers need 20. regs is written only after the whole reply has passed.
int32_t read_registers(mb_t* mb, uint8_t fc, uint16_t address, uint16_t quantity, uint16_t* regs) {
  if (!mb || !regs || !range_ok(address, quantity, 125)) return MB_ERROR_INVALID_ARGUMENT;
  uint16_t start = 0;
  const int32_t r = read_request(mb, fc, address, quantity, &start, [&](uint8_t n) { return n == 2 * quantity; });
  if (r != MB_OK) return r;
  for (uint16_t i = 0; i < quantity; ++i) regs[i] = get16(mb->msg_buf + start + 2 * i);
  return MB_OK;
}

int32_t read_bits(mb_t* mb, uint8_t fc, uint16_t address, uint16_t quantity, uint8_t* bits) {
  if (!mb || !bits || !range_ok(address, quantity, 2000)) return MB_ERROR_INVALID_ARGUMENT;
  uint16_t start = 0;
  // A count that cannot fit the message buffer is no reply of ours.
  const int32_t r = read_request(mb, fc, address, quantity, &start,
                                 [&](uint8_t n) { return mb->msg_buf_idx + n + tail_size(mb) <= MB_BUFFER_SIZE; });
  if (r != MB_OK) return r;
  const uint8_t count = mb->msg_buf[start - 1];
  // Rounds up to whole bytes: 10 bits need 2. The copy takes no more than this and no more than
  // the reply held.
  const uint16_t wanted = static_cast<uint16_t>((quantity + 7) / 8);
  std::memcpy(bits, mb->msg_buf + start, count < wanted ? count : wanted);
  return MB_OK;
}

// Writes answer with an echo of the request's first four data bytes.
int32_t finish_write(mb_t* mb, uint16_t first, uint16_t second) {
  if (int32_t r = send_msg(mb); r != MB_OK) return r;
  // No unit answers a broadcast, so waiting would only end in a time-out.
  if (mb->msg_broadcast) return MB_OK;
  if (int32_t r = recv_reply_head(mb); r != MB_OK) return r;
  const uint16_t start = mb->msg_buf_idx;
  if (int32_t r = recv_bytes(mb, 4); r != MB_OK) return r;
  if (is_rtu(mb))
    if (int32_t r = check_crc(mb); r != MB_OK) return r;
  // first is the address; second is the value written, or the quantity for the multiple writes.
  if (get16(mb->msg_buf + start) != first || get16(mb->msg_buf + start + 2) != second)
    return MB_ERROR_INVALID_RESPONSE;
  return MB_OK;
}

}  // namespace

// The struct is reset before the platform is checked, so after a failure it holds no callbacks
// from before. Both time-outs start at -1, which wait_fd takes as no limit.
int32_t mb_create(mb_t* mb, const mb_platform_t* platform) {
  if (!mb) return MB_ERROR_INVALID_ARGUMENT;
  std::memset(static_cast<void*>(mb), 0, sizeof(*mb));
  mb->server_handlers = mb_server_handlers_t{};
  mb->platform = mb_platform_t{};
  mb->byte_timeout_ms = -1;
  mb->response_timeout_ms = -1;
  if (!platform) return MB_ERROR_INVALID_ARGUMENT;
  if (platform->transport != MB_TRANSPORT_RTU && platform->transport != MB_TRANSPORT_TCP) return MB_ERROR_INVALID_ARGUMENT;
  if (!platform->read || !platform->write) return MB_ERROR_INVALID_ARGUMENT;
  mb->platform = *platform;
  return MB_OK;
}

int32_t mb_client_create(mb_t* mb, const mb_platform_t* platform) { return mb_create(mb, platform); }

// Applies only to the first byte of a frame. The rest of the frame, and sending, use the byte
// time-out.
void mb_set_read_timeout(mb_t* mb, int32_t timeout_ms) {
  if (mb) mb->response_timeout_ms = timeout_ms;
}
void mb_set_byte_timeout(mb_t* mb, int32_t timeout_ms) {
  if (mb) mb->byte_timeout_ms = timeout_ms;
}
// Takes effect with the next request, as msg_start copies it. On RTU, 0 makes the request a
// broadcast.
void mb_set_destination(mb_t* mb, uint8_t unit_id) {
  if (mb) mb->dest_unit_id = unit_id;
}
// The argument is passed to the callbacks and to the server handlers. For mb_tcp_read and
// mb_tcp_write it must point to an int that holds the socket.
void mb_set_platform_arg(mb_t* mb, void* arg) {
  if (mb) mb->platform.arg = arg;
}

int32_t mb_read_coils(mb_t* mb, uint16_t address, uint16_t quantity, uint8_t* bits) {
  return read_bits(mb, 1, address, quantity, bits);
}
int32_t mb_read_discrete_inputs(mb_t* mb, uint16_t address, uint16_t quantity, uint8_t* bits) {
  return read_bits(mb, 2, address, quantity, bits);
}
int32_t mb_read_holding_registers(mb_t* mb, uint16_t address, uint16_t quantity, uint16_t* regs) {
  return read_registers(mb, 3, address, quantity, regs);
}
int32_t mb_read_input_registers(mb_t* mb, uint16_t address, uint16_t quantity, uint16_t* regs) {
  return read_registers(mb, 4, address, quantity, regs);
}

int32_t mb_write_single_coil(mb_t* mb, uint16_t address, bool value) {
  if (!mb) return MB_ERROR_INVALID_ARGUMENT;
  // Modbus has just these two values for a single coil; serve_request answers any other with
  // exception 3.
  const uint16_t v = value ? 0xFF00 : 0x0000;
  msg_start(mb, 5, 4);
  put16(mb, address);
  put16(mb, v);
  return finish_write(mb, address, v);
}

int32_t mb_write_single_register(mb_t* mb, uint16_t address, uint16_t value) {
  if (!mb) return MB_ERROR_INVALID_ARGUMENT;
  msg_start(mb, 6, 4);
  put16(mb, address);
  put16(mb, value);
  return finish_write(mb, address, value);
}

int32_t mb_write_multiple_coils(mb_t* mb, uint16_t address, uint16_t quantity, const uint8_t* bits) {
  if (!mb || !bits || !range_ok(address, quantity, 1968)) return MB_ERROR_INVALID_ARGUMENT;
  const auto count = static_cast<uint8_t>((quantity + 7) / 8);
  // The 5 stands for address, quantity and the count byte: 10 coils take 2 bytes, so the data
  // length is 7.
  msg_start(mb, 15, static_cast<uint16_t>(5 + count));
  put16(mb, address);
  put16(mb, quantity);
  put8(mb, count);
  for (uint8_t i = 0; i < count; ++i) put8(mb, bits[i]);
  return finish_write(mb, address, quantity);
}

int32_t mb_write_multiple_registers(mb_t* mb, uint16_t address, uint16_t quantity, const uint16_t* regs) {
  // 123 registers make 246 bytes of values, so the byte count below fits in 8 bits.
  if (!mb || !regs || !range_ok(address, quantity, 123)) return MB_ERROR_INVALID_ARGUMENT;
  msg_start(mb, 16, static_cast<uint16_t>(5 + 2 * quantity));
  put16(mb, address);
  put16(mb, quantity);
  put8(mb, static_cast<uint8_t>(2 * quantity));
  for (uint16_t i = 0; i < quantity; ++i) put16(mb, regs[i]);
  return finish_write(mb, address, quantity);
}

// Sends without waiting for an answer. mb_recv_raw_pdu_response fetches it and compares it with
// the fields this call leaves in mb, so no other request may come between them.
int32_t mb_send_raw_pdu(mb_t* mb, uint8_t fc, const uint8_t* data, uint16_t length) {
  if (!mb || (!data && length > 0)) return MB_ERROR_INVALID_ARGUMENT;
  if (head_size(mb) + length + tail_size(mb) > MB_BUFFER_SIZE) return MB_ERROR_INVALID_ARGUMENT;
  msg_start(mb, fc, length);
  if (length > 0) std::memcpy(mb->msg_buf + mb->msg_buf_idx, data, length);
  mb->msg_buf_idx = static_cast<uint16_t>(mb->msg_buf_idx + length);
  return send_msg(mb);
}

// The caller must know the exact length of the reply's data. If it asks for more than the device
// sends, the read ends in a time-out.
int32_t mb_recv_raw_pdu_response(mb_t* mb, uint8_t* data, uint16_t length) {
  if (!mb || (!data && length > 0)) return MB_ERROR_INVALID_ARGUMENT;
  if (head_size(mb) + length + tail_size(mb) > MB_BUFFER_SIZE) return MB_ERROR_INVALID_ARGUMENT;
  if (int32_t r = recv_reply_head(mb); r != MB_OK) return r;
  const uint16_t start = mb->msg_buf_idx;
  if (int32_t r = recv_bytes(mb, length); r != MB_OK) return r;
  if (is_rtu(mb))
    if (int32_t r = check_crc(mb); r != MB_OK) return r;
  // data is touched only once the whole reply, with its CRC on RTU, has passed.
  if (length > 0) std::memcpy(data, mb->msg_buf + start, length);
  return MB_OK;
}

const char* mb_strerror(int32_t code) {
  switch (code) {
    case MB_OK: return "no error";
    case 1: return "modbus exception 1: illegal function";
    case 2: return "modbus exception 2: illegal data address";
    case 3: return "modbus exception 3: data value";
    case 4: return "modbus exception 4: server device failure";
    case MB_ERROR_INVALID_ARGUMENT: return "invalid argument provided";
    case MB_ERROR_INVALID_RESPONSE: return "invalid response received";
    case MB_ERROR_TIMEOUT: return "timeout";
    case MB_ERROR_TRANSPORT: return "transport error";
    case MB_ERROR_INVALID_CRC: return "invalid CRC received";
    case MB_ERROR_INVALID_TCP_MBAP: return "invalid TCP MBAP received";
    default: return "unknown error";
  }
}

// The bitwise form of the Modbus CRC-16, with start value 0xFFFF and the reflected polynomial
// 0xA001. For each bit the sum moves right, and the polynomial is mixed in when a 1 drops out.
uint16_t mb_crc16(const uint8_t* data, uint16_t length) {
  uint16_t crc = 0xFFFF;
  for (uint16_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// ---- server role

int32_t mb_server_create(mb_t* mb, uint8_t own_address, const mb_platform_t* platform,
                         const mb_server_handlers_t* handlers) {
  if (const int32_t r = mb_create(mb, platform); r != MB_OK) return r;
  if (is_rtu(mb) && own_address == 0) return MB_ERROR_INVALID_ARGUMENT;
  mb->own_address = own_address;
  // Without handlers all callbacks stay null, and requests for them get exception 1.
  if (handlers) mb->server_handlers = *handlers;
  return MB_OK;
}

namespace {

// Runs one request's handler; 0 with the reply data in the buffer, else an exception code.
int32_t serve_request(mb_t* mb, const uint8_t* req, uint16_t req_len) {
  const mb_server_handlers_t& h = mb->server_handlers;
  void* arg = mb->platform.arg;
  // Reads four bytes without a test; mb_server_poll calls this only when at least that many
  // arrived, and five for functions 15 and 16.
  const uint16_t address = get16(req);
  const uint16_t second = get16(req + 2);
  uint8_t data[256];
  uint16_t regs[125];
  int32_t r = 1;
  switch (mb->msg_fc) {
    case 1:
    case 2: {
      // The checks here run in a fixed order: quantity (3), address range (2), then missing
      // handler (1).
      if (second < 1 || second > 2000) return 3;
      if (uint32_t{address} + second > 65536u) return 2;
      auto* fn = mb->msg_fc == 1 ? h.read_coils : h.read_discrete_inputs;
      if (!fn) return 1;
      const auto count = static_cast<uint8_t>((second + 7) / 8);
      // Cleared first, so bits that the handler doesn't set are sent as 0.
      std::memset(data, 0, count);
      if ((r = fn(address, second, data, arg)) != 0) return r;
      // Written only after the handler succeeded, since it resets the buffer to hold the reply.
      write_header(mb, static_cast<uint16_t>(1 + count));
      put8(mb, count);
      for (uint8_t i = 0; i < count; ++i) put8(mb, data[i]);
      return 0;
    }
    case 3:
    case 4: {
      if (second < 1 || second > 125) return 3;
      if (uint32_t{address} + second > 65536u) return 2;
      auto* fn = mb->msg_fc == 3 ? h.read_holding_registers : h.read_input_registers;
      if (!fn) return 1;
      std::memset(regs, 0, sizeof(regs));
      if ((r = fn(address, second, regs, arg)) != 0) return r;
      // The data length is the count byte plus the values: 10 registers give 20 bytes and a length
      // of 21.
      write_header(mb, static_cast<uint16_t>(1 + 2 * second));
      put8(mb, static_cast<uint8_t>(2 * second));
      for (uint16_t i = 0; i < second; ++i) put16(mb, regs[i]);
      return 0;
    }
    case 5:
      if (second != 0xFF00 && second != 0x0000) return 3;
      if (!h.write_single_coil) return 1;
      if ((r = h.write_single_coil(address, second == 0xFF00, arg)) != 0) return r;
      break;
    case 6:
      if (!h.write_single_register) return 1;
      if ((r = h.write_single_register(address, second, arg)) != 0) return r;
      break;
    case 15: {
      // Quantity, count byte and received length must all agree: 10 coils need a count of 2 and 7
      // bytes in total. Otherwise the handler could read beyond the request's data.
      if (second < 1 || second > 1968 || req[4] != (second + 7) / 8 || req_len != 5 + req[4]) return 3;
      if (uint32_t{address} + second > 65536u) return 2;
      if (!h.write_multiple_coils) return 1;
      if ((r = h.write_multiple_coils(address, second, req + 5, arg)) != 0) return r;
      break;
    }
    case 16: {
      if (second < 1 || second > 123 || req[4] != 2 * second || req_len != 5 + req[4]) return 3;
      if (uint32_t{address} + second > 65536u) return 2;
      if (!h.write_multiple_registers) return 1;
      // Turns the values into host byte order. At most 123 go into an array of 125.
      for (uint16_t i = 0; i < second; ++i) regs[i] = get16(req + 5 + 2 * i);
      if ((r = h.write_multiple_registers(address, second, regs, arg)) != 0) return r;
      break;
    }
    default:
      return 1;
  }
  // Reached by the four write functions, whose reply repeats the address and the value or
  // quantity. finish_write checks the same echo.
  write_header(mb, 4);
  put16(mb, address);
  put16(mb, second);
  return 0;
}

}  // namespace

// Handles one request and returns. A request answered with an exception still counts as success if
// the reply was sent.
int32_t mb_server_poll(mb_t* mb) {
  if (!mb) return MB_ERROR_INVALID_ARGUMENT;
  frame_head h;
  if (const int32_t r = recv_head(mb, h); r != MB_OK) return r;
  // The length must at least cover the unit id and function code already read.
  if (is_tcp(mb) && h.length < 2) return MB_ERROR_INVALID_TCP_MBAP;
  mb->msg_transaction_id = h.tid;
  mb->msg_unit_id = h.unit;
  mb->msg_fc = h.fc;
  mb->msg_broadcast = is_rtu(mb) && h.unit == 0;
  // A request for another unit is still read to its end and its CRC checked, so that its bytes
  // don't get taken for the start of the next frame. Then it is dropped without a reply.
  mb->msg_ignored = is_rtu(mb) && h.unit != 0 && h.unit != mb->own_address;
  const uint16_t start = mb->msg_buf_idx;
  switch (h.fc) {
    case 1: case 2: case 3: case 4: case 5: case 6:
      if (const int32_t r = recv_bytes(mb, 4); r != MB_OK) return r;
      break;
    case 15: case 16: {
      // Address, quantity and the byte count, which is the last of the five and tells how much
      // follows.
      if (const int32_t r = recv_bytes(mb, 5); r != MB_OK) return r;
      const uint8_t count = mb->msg_buf[mb->msg_buf_idx - 1];
      // The count comes from the sender and can be up to 255, so it is tested together with room
      // for the CRC.
      if (mb->msg_buf_idx + count + tail_size(mb) > MB_BUFFER_SIZE) return MB_ERROR_INVALID_RESPONSE;
      if (const int32_t r = recv_bytes(mb, count); r != MB_OK) return r;
      break;
    }
    default:
      // Over TCP the header tells the body's length, so the stream stays in step.
      if (is_tcp(mb) && h.length > 2) {
        const auto rest = static_cast<uint16_t>(h.length - 2);
        if (mb->msg_buf_idx + rest > MB_BUFFER_SIZE) return MB_ERROR_INVALID_RESPONSE;
        if (const int32_t r = recv_bytes(mb, rest); r != MB_OK) return r;
      }
      break;
  }
  const auto req_len = static_cast<uint16_t>(mb->msg_buf_idx - start);
  if (is_rtu(mb))
    if (const int32_t r = check_crc(mb); r != MB_OK) return r;
  if (mb->msg_ignored) return MB_OK;
  // The reply is built in msg_buf, so the request data must be copied out before the handler and
  // write_header use them.
  uint8_t req[MB_BUFFER_SIZE];
  std::memcpy(req, mb->msg_buf + start, req_len);
  // Requests too short for their function code are data errors.
  const uint16_t need = (h.fc == 15 || h.fc == 16) ? 5 : 4;
  int32_t code = (h.fc >= 1 && h.fc <= 6) || h.fc == 15 || h.fc == 16 ? (req_len < need ? 3 : serve_request(mb, req, req_len)) : 1;
  if (code != 0) {
    // Handler results outside 1 to 4, negative ones included, are reported as a device failure.
    if (code < 1 || code > 4) code = 4;
    // Sets the top bit, so function 3 answers as 0x83, the form recv_reply_head looks for.
    mb->msg_fc = static_cast<uint8_t>(h.fc | 0x80);
    write_header(mb, 1);
    put8(mb, static_cast<uint8_t>(code));
  }
  // A broadcast is carried out like any other request, but gets neither a reply nor an exception.
  if (mb->msg_broadcast) return MB_OK;
  return send_msg(mb);
}

// ---- TCP transport

namespace {

// mb_tcp_connect hands out the address of this variable, so there is one client connection per
// process.
int g_sock = -1;
int g_listen = -1;
constexpr int kMaxClients = 64;
// -1 marks a free slot. It has to be spelled out, since 0 is a valid descriptor.
int g_clients[kMaxClients] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<bool> g_interrupted{false};

// Gives the one event descriptor that wakes waiting calls, made on first use even if several
// threads ask at once. If that fails it stays -1, and wait_fd polls the socket alone. Being
// non-blocking, it lets the loop in mb_tcp_rearm end.
int wake_fd() {
  static int fd = -1;
  static std::once_flag once;
  std::call_once(once, [] { fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
  return fd;
}

using steady = std::chrono::steady_clock;

// 1 ready, 0 time-out, -1 error or interrupted.
int wait_fd(int fd, short events, int32_t timeout_ms) {
  // Fixed once before the loop, so a wait restarted after a signal gets only the time that is
  // left. A negative time-out doesn't use it and waits without limit.
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (g_interrupted.load()) return -1;
    pollfd p[2] = {{fd, events, 0}, {wake_fd(), POLLIN, 0}};
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // An interrupt wins even when the socket is ready too. The event is not read here, so later
    // waits fail as well until mb_tcp_rearm.
    if (g_interrupted.load() || (p[1].revents & POLLIN)) return -1;
    if (r == 0) return 0;
    return 1;
  }
}

// Sets the variable to -1 after closing, so a second call does nothing and can't close a
// descriptor number that has been reused.
void close_sock(int* s) {
  if (s && *s >= 0) {
    ::close(*s);
    *s = -1;
  }
}

int connect_one(const addrinfo* ai, int32_t timeout_ms) {
  // Non-blocking, so that connect returns at once and wait_fd can apply the time-out.
  const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (s < 0) return -1;
  if (::connect(s, ai->ai_addr, ai->ai_addrlen) == 0) return s;
  if (errno == EINPROGRESS && wait_fd(s, POLLOUT, timeout_ms) == 1) {
    // A failed connect also makes the socket writable; only SO_ERROR tells the two cases apart.
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return s;
  }
  ::close(s);
  return -1;
}

}  // namespace

int32_t mb_tcp_startup() {
  // By default, writing to a connection the peer has closed would end the process. This setting
  // holds for the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  wake_fd();
  return 0;
}

void mb_tcp_cleanup() {}

int* mb_tcp_connect(const char* host, const char* port) { return mb_tcp_connect(host, port, -1); }

int* mb_tcp_connect(const char* host, const char* port, int32_t timeout_ms) {
  if (!host || !port) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // The lookup comes before the old socket is closed, so a failed lookup leaves an existing
  // connection alone. timeout_ms doesn't cover the lookup.
  if (::getaddrinfo(host, port, &hints, &list) != 0 || !list) return nullptr;
  close_sock(&g_sock);
  int s = -1;
  // Takes the first address that answers. Each attempt gets the full time-out, so three addresses
  // with 1000 ms can take about 3 seconds.
  for (const addrinfo* ai = list; ai && s < 0; ai = ai->ai_next) s = connect_one(ai, timeout_ms);
  ::freeaddrinfo(list);
  if (s < 0) return nullptr;
  g_sock = s;
  // Points to a static variable: pass it on as the platform argument, but don't free it.
  return &g_sock;
}

namespace {

// Moves count bytes through io (recv or send) with waits for events; a wait that times out
// returns on_timeout(bytes so far), a peer that closed (0 bytes moved) closes the socket.
template <class Io, class OnTimeout>
int32_t move_bytes(int* s, uint16_t count, int32_t timeout_ms, short events, Io io, OnTimeout on_timeout) {
  if (!s || *s < 0) return -1;
  uint16_t n = 0;
  while (n < count) {
    // The time-out counts for each wait and starts again after every piece that arrives, so a
    // whole transfer may take longer than timeout_ms.
    const int w = wait_fd(*s, events, timeout_ms);
    if (w == 0) return on_timeout(n);
    if (w < 0) return -1;
    const ssize_t r = io(*s, n);
    if (r == 0) {
      close_sock(s);
      return -1;
    }
    if (r < 0) {
      // The socket had nothing to give or take after all, or a signal came in; wait again.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return -1;
    }
    n = static_cast<uint16_t>(n + r);
  }
  return count;
}

}  // namespace

// On a time-out the bytes read so far are returned, which recv_bytes reports as a time-out since
// the count is short.
int32_t mb_tcp_read(uint8_t* buf, uint16_t count, int32_t timeout_ms, void* arg) {
  return move_bytes(
      static_cast<int*>(arg), count, timeout_ms, POLLIN,
      [&](int s, uint16_t n) { return ::recv(s, buf + n, count - n, MSG_DONTWAIT); },
      [](uint16_t n) { return static_cast<int32_t>(n); });
}

// On a time-out this returns 0, even if part of the data has gone out; send_msg reports that as a
// time-out.
int32_t mb_tcp_write(const uint8_t* buf, uint16_t count, int32_t timeout_ms, void* arg) {
  return move_bytes(
      static_cast<int*>(arg), count, timeout_ms, POLLOUT,
      [&](int s, uint16_t n) { return ::send(s, buf + n, count - n, MSG_NOSIGNAL | MSG_DONTWAIT); },
      [](uint16_t) { return int32_t{0}; });
}

void mb_tcp_close(int* sock) { close_sock(sock); }

// Meant to be called while another thread waits. The flag is set before the event is written, so a
// woken wait_fd finds it set.
void mb_tcp_interrupt() {
  g_interrupted.store(true);
  const uint64_t one = 1;
  if (wake_fd() >= 0) [[maybe_unused]] auto r = ::write(wake_fd(), &one, sizeof(one));
}

// Reading an eventfd resets its counter, so the loop ends on the following read. Without draining
// it, the next wait_fd would fail again although the flag is cleared.
void mb_tcp_rearm() {
  uint64_t v = 0;
  if (wake_fd() >= 0)
    while (::read(wake_fd(), &v, sizeof(v)) > 0) {
    }
  g_interrupted.store(false);
}

int32_t mb_tcp_server_create(const char* port) {
  if (!port) return -1;
  // Closes an earlier listener and its clients first, so calling this again starts afresh.
  mb_tcp_disconnect();
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Lets the port be bound again while old connections on it are still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  char* end = nullptr;
  const long p = std::strtol(port, &end, 10);
  // The text must be a number to its end, so "502x" is refused. Port 0 passes, and the system then
  // picks a free port.
  if (!end || *end || p < 0 || p > 65535) {
    ::close(s);
    return -1;
  }
  a.sin_port = htons(static_cast<uint16_t>(p));
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(s, 1) != 0) {
    ::close(s);
    return -1;
  }
  g_listen = s;
  return 0;
}

// Does one round: accepts at most one new client and serves one request from each client that has
// data. Call it in a loop.
int32_t mb_tcp_server_poll(mb_t* mb, int32_t timeout_ms) {
  if (!mb || g_listen < 0) return -1;
  pollfd p[1 + kMaxClients];
  // Maps a poll entry back to its client slot, as free slots are skipped. With clients in slots 0
  // and 3, p[2] belongs to slot 3. Entry 0 is the listener and has no slot.
  int slot[1 + kMaxClients];
  nfds_t n = 0;
  p[n++] = {g_listen, POLLIN, 0};
  for (int i = 0; i < kMaxClients; ++i)
    if (g_clients[i] >= 0) {
      slot[n] = i;
      p[n++] = {g_clients[i], POLLIN, 0};
    }
  const int r = ::poll(p, n, timeout_ms < 0 ? -1 : timeout_ms);
  // A signal counts as an empty round, not as an error.
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (p[0].revents & POLLIN) {
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    // The poll list is already built, so a client accepted now is first served in the next round.
    const int c = ::accept4(g_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    char ip[INET_ADDRSTRLEN] = "";
    if (c >= 0) {
      ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof(ip));
      int i = 0;
      while (i < kMaxClients && g_clients[i] >= 0) ++i;
      // With all slots taken the new connection is closed at once, and the existing ones go on.
      if (i == kMaxClients) {
        ::close(c);
      } else {
        g_clients[i] = c;
        std::printf("Accepted connection %d from %s\n", c, ip);
      }
    } else {
      std::printf("Error accepting client connection from %s - %s\n", ip, std::strerror(errno));
    }
    std::fflush(stdout);
  }
  for (nfds_t k = 1; k < n; ++k) {
    // Hang-ups and errors are let through too, so that the read fails and the slot is freed below.
    if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    int* c = &g_clients[slot[k]];
    // Points the callbacks at this client's slot, so when move_bytes closes the socket the slot
    // becomes free directly. The time-outs set on mb limit how long one client can hold up the
    // round.
    mb_set_platform_arg(mb, c);
    // After a failed request the position in the stream is unknown, so the connection is dropped.
    if (mb_server_poll(mb) < 0) close_sock(c);
  }
  return 0;
}

// Ends the server side only; the client connection in g_sock stays open.
void mb_tcp_disconnect() {
  close_sock(&g_listen);
  for (int& c : g_clients) close_sock(&c);
}
