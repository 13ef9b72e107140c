/*
 * Runs an encrypted client session with a radio over TCP. A connect thread opens the socket,
 * starts a handler thread, waits for the radio's hello and then leaves a request for the handler,
 * which sends it and reacts to each answer until the transfer ends or fails. Flags shared between
 * the threads sit under one mutex with a condition variable, while an eventfd wakes waits on the
 * socket. The transfer state has no lock: it is filled before the threads start and belongs to the
 * handler afterwards. Progress and results leave through the registered sink callbacks.
 */
#include "tcp_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "common/echecksum.h"
#include "vexa_bytes.h"
#include "common/estring.h"

// Atomic because tcp_session_start looks at it while another thread may close the socket; -1 means
// that no socket is open.
std::atomic<int> session_socket{-1};
// Guards the plain flags below, pending_request and radio_serial, as well as stop_requested and
// handler_turns. It is not recursive, so locked_get and locked_set must not be called while it is
// held.
std::mutex thread_lock;
bool session_run = false;
bool handler_running = false;
// Starts out true so that a stop without any earlier session does not wait for a handler that was
// never started.
bool handler_done = true;
bool logged_in = false;
int pending_request = 0;
uint32_t radio_serial = 0;
// Keyed by the connect thread before the handler exists and cleared by tcp_session_stop after both
// threads are joined, so it needs no lock.
orvane::ecrypt_t session_cipher;
tcp_connect_request_t connect_request;
tcp_read_state_t tcp_read_state;
tcp_write_state_t tcp_write_state;
tcp_firmware_state_t tcp_firmware_state;
tcp_session_limits_t tcp_session_limits;

namespace {

using namespace vexa_bytes;

// Signalled with thread_lock whenever a flag changes; the connect thread waits on it.
std::condition_variable session_cv;
// Set by tcp_session_stop until the next start; the connect thread looks at it at every wait.
bool stop_requested = false;
// Turns the handler has made in this session: its start is seen even when it ended at once.
uint64_t handler_turns = 0;
// Serialises start and stop; the two thread objects are guarded by threads_lock.
std::mutex control_lock;
// Held only while a thread object is assigned or moved out, never during a join, because the
// connect thread takes it too.
std::mutex threads_lock;
// Finished threads are joined at the latest when the process ends.
struct session_thread {
  std::thread t;
  // Destroying a std::thread that is still joinable calls std::terminate, hence the join.
  ~session_thread() {
    if (t.joinable()) t.join();
  }
};
session_thread connect_thread;
session_thread handler_thread_obj;
std::atomic<bool> connect_busy{false};
// What a read decodes into: the window's record as it was when the session started.
std::optional<tcp_config_snapshot_t> read_base;

// The answer the session waits for; the handler thread alone moves it.
enum class tcp_step : uint8_t {
  hello,
  idle,
  read_size,
  read_chunks,
  write_accept,
  write_burst,
  write_burst_done,
  write_done,
  firmware_accept,
  firmware_burst,
  firmware_burst_done,
  firmware_done,
  reboot,
};
// Moves forward only after the matching packet was sent. The same thread sends and receives, so an
// answer cannot be looked at before the step is set.
tcp_step awaited = tcp_step::hello;

// Which answer acts in which step. An answer of another step is a repeat or a stray: it is taken
// off the wire and ignored, so it can neither advance a count nor send a burst again.
struct answer_step_t {
  uint8_t type;
  tcp_step step;
  const char* name;
};
constexpr answer_step_t kAnswerSteps[] = {
    {0, tcp_step::hello, "hello"},
    {1, tcp_step::read_size, "read size"},
    {2, tcp_step::read_chunks, "read chunks"},
    {4, tcp_step::write_accept, "write request"},
    {7, tcp_step::write_burst, "write burst start"},
    {6, tcp_step::write_burst_done, "write burst end"},
    {8, tcp_step::write_done, "write end"},
    {9, tcp_step::firmware_accept, "firmware request"},
    {10, tcp_step::firmware_burst, "firmware burst start"},
    {12, tcp_step::firmware_burst_done, "firmware burst end"},
    {13, tcp_step::firmware_done, "firmware end"},
    {254, tcp_step::reboot, "reboot"},
};

// Types without a row, such as 3, 5 and 11, give null and are left for the switch in
// tcp_packet_dispatch to judge.
const answer_step_t* answer_row(uint8_t type) {
  for (const auto& row : kAnswerSteps)
    if (row.type == type) return &row;
  return nullptr;
}

const char* step_name(tcp_step step) {
  // The idle step has no row in the table because no answer belongs to it.
  if (step == tcp_step::idle) return "no request";
  for (const auto& row : kAnswerSteps)
    if (row.step == step) return row.name;
  return "?";
}

// Held while a callback runs, so a callback must not call the tcp_set_ functions or
// tcp_session_set_sink on its own thread: that would lock the mutex twice.
std::mutex sink_lock;
tcp_session_sink_t sink;

// The packet's status byte is the index into this table, so the order is part of the protocol and
// a name put in the middle would shift all those after it.
const char* const kResultNames[] = {
    "TCP_ERR_SUCCESS",
    "TCP_ERR_CHUNK_NOT_READ_FROM_FILE",
    "TCP_ERR_INVALID_BURST_SEND_VERSION",
    "TCP_ERR_INVALID_BURST_ACK_VERSION",
    "TCP_ERR_FAILED_TO_ALLOC_BURST_BUFFER",
    "TCP_ERR_FAILED_TO_ALLOC_BURST_FLAGS",
    "TCP_ERR_FILE_NOT_OPENED_FOR_WRITING",
    "TCP_ERR_INVALID_PUT_INIT_VERSION",
    "TCP_ERR_FILE_TOO_LARGE",
    "TCP_ERR_INVALID_BURST_DONE_VERSION",
    "TCP_ERR_NOT_RECEIVING",
    "TCP_ERR_INVALID_SWUPDATE_INIT_VERSION",
    "TCP_ERR_SWUPDATE_TOO_BIG",
    "TCP_ERR_INVALID_SWUPDATE_BURST_DONE_VERSION",
    "TCP_ERR_INVALID_SWUPDATE_TX_DONE_VERSION",
    "TCP_ERR_INVALID_SWUPDATE_BURST_INIT_VERSION",
    "TCP_ERR_ALREADY_ON_IT",
    "TCP_ERR_FAILED_TO_ALLOC_RCVD_BYTE_COUNT",
    "TCP_ERR_CORRUPT_FILE",
    "TCP_ERR_INVALID_BURST_INIT_VERSION",
    "TCP_ERR_INVALID_TX_DONE_VERSION",
    "TCP_ERR_ALREADY_CLEANED_UP",
    "TCP_ERR_LOCKED_DOWN",
    "TCP_ERR_DATA_ERROR",
    "TCP_ERR_RESET",
};

// Returns a copy made under the lock; the value may already have changed when the caller looks at
// it.
template <class T>
T locked_get(const T& item) {
  std::lock_guard<std::mutex> hold(thread_lock);
  return item;
}
// Both arguments must deduce the same T, which is why the call for handler_turns passes
// uint64_t{0} and not a bare 0. The notification follows every change, so wait_flag sees it
// without polling.
template <class T>
void locked_set(T& item, T value) {
  {
    std::lock_guard<std::mutex> hold(thread_lock);
    item = value;
  }
  session_cv.notify_all();
}

// One descriptor for the process: written on a new request and on stop, so every wait wakes.
int wake_fd() {
  static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}
// Callers change the flags first and wake afterwards, because the woken thread looks at the flags
// at once. A full eventfd counter refuses the write but is readable then, so the wake still
// arrives.
void wake_session() {
  const uint64_t one = 1;
  if (::write(wake_fd(), &one, sizeof one) < 0) {
  }
}
// One read sets the eventfd counter back to zero however many wakes had piled up. The next read
// fails because the descriptor is non-blocking, and that ends the loop.
void drain_wake() {
  uint64_t v;
  while (::read(wake_fd(), &v, sizeof v) > 0) {
  }
}

enum class io_wait { ready, woken, timeout, error };

// Waits for the socket or a wake, whichever comes first. A negative timeout waits without limit,
// and a negative fd is passed over by poll, leaving only the wake.
io_wait wait_socket(int fd, short events, int timeout_ms) {
  pollfd fds[2] = {{fd, events, 0}, {wake_fd(), POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_wait::error;
    }
    if (n == 0) return io_wait::timeout;
    // A wake wins over socket data that arrived together with it. The data stays in the socket and
    // is reported by the next wait.
    if (fds[1].revents & POLLIN) {
      drain_wake();
      return io_wait::woken;
    }
    // Also returned for POLLERR and POLLHUP, so that the send, recv or getsockopt that follows
    // learns the actual error.
    return io_wait::ready;
  }
}

bool running() { return locked_get(session_run); }

// 1 all read, 0 end of stream, -1 error, -2 the session was stopped.
int recv_exact(int fd, uint8_t* buf, std::size_t n, std::size_t* got) {
  while (*got < n) {
    const io_wait w = wait_socket(fd, POLLIN, -1);
    if (w == io_wait::error) return -1;
    // A wake may only announce a new request. While the session runs, reading goes on, since
    // leaving in the middle of a packet would lose the packet boundary.
    if (w == io_wait::woken || w == io_wait::timeout) {
      if (!running()) return -2;
      continue;
    }
    const ssize_t r = ::recv(fd, buf + *got, n - *got, 0);
    if (r > 0) {
      *got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      return 0;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return -1;
    }
  }
  return 1;
}

void wipe(void* p, std::size_t n) {
  // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
  // not read again.
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}
void wipe(std::string& s) {
  wipe(s.data(), s.size());
  s.clear();
}

// Returns -1 so that a caller can report the text and leave in one statement.
int fail(const std::string& text) {
  tcp_set_status(text);
  return -1;
}

// Chunks of the next burst: the smaller of the burst limit and what is left.
void plan_burst(uint32_t total, uint32_t sent, uint32_t chunk, uint32_t limit, uint32_t* chunks, uint32_t* bytes) {
  // Nothing left to send, or no chunk size, gives an empty burst and also avoids a division by
  // zero.
  if (chunk == 0 || sent >= total) {
    *chunks = *bytes = 0;
    return;
  }
  // With total 2500, chunk 1024 and limit 1, the first burst has 1 chunk of 1024 bytes. At sent
  // 2048 the division gives 0, the remainder adds 1, and the burst is 1 chunk of 452 bytes.
  // Testing total for the remainder is enough because sent is a multiple of chunk until the last
  // burst.
  uint32_t left = (total - sent) / chunk;
  if (total % chunk != 0) left += 1;
  *chunks = limit < left ? limit : left;
  // Computed in 64 bits because chunks times chunk size may pass the 32-bit range before it is cut
  // to what is left.
  const uint64_t span = uint64_t{*chunks} * chunk;
  *bytes = span < total - sent ? static_cast<uint32_t>(span) : total - sent;
}

void close_socket(int fd) {
  if (fd >= 0) ::close(fd);
  // tcp_session_start opens a new session only when this is negative and no connect thread is
  // busy.
  session_socket = -1;
}

}  // namespace

const char* tcp_result_name(int code) {
  // Code 16 gives TCP_ERR_ALREADY_ON_IT and 24 the last name; 25 and above, or a negative code,
  // give UNKNOWN.
  if (code >= 0 && code < static_cast<int>(sizeof kResultNames / sizeof kResultNames[0])) return kResultNames[code];
  return "UNKNOWN";
}

void tcp_session_set_sink(tcp_session_sink_t s) {
  std::lock_guard<std::mutex> hold(sink_lock);
  sink = std::move(s);
}

void tcp_set_status(const std::string& text) {
  std::lock_guard<std::mutex> hold(sink_lock);
  if (sink.status) sink.status(text);
}
void tcp_set_title(uint32_t serial) {
  std::lock_guard<std::mutex> hold(sink_lock);
  if (sink.title) sink.title(serial);
}
void tcp_set_version(uint64_t firmware_version) {
  std::lock_guard<std::mutex> hold(sink_lock);
  if (sink.version) sink.version(firmware_version);
}
void tcp_set_buttons(bool read, bool write, bool update, bool reboot, bool cancel) {
  std::lock_guard<std::mutex> hold(sink_lock);
  if (sink.buttons) sink.buttons(read, write, update, reboot, cancel);
}
void tcp_set_config(std::optional<tcp_config_snapshot_t> config) {
  std::lock_guard<std::mutex> hold(sink_lock);
  if (sink.config) sink.config(std::move(config));
}

uint32_t tcp_radio_serial() { return locked_get(radio_serial); }

void tcp_read_reset() {
  tcp_read_state.total = tcp_read_state.chunk = tcp_read_state.count = tcp_read_state.received = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint8_t>().swap(tcp_read_state.buffer);
  std::vector<uint32_t>().swap(tcp_read_state.lengths);
}

// With free_message false only the counters go back to zero. handler_request uses that form
// because the message was put in place by tcp_session_start and is about to be sent.
void tcp_write_reset(bool free_message) {
  auto& w = tcp_write_state;
  w.chunk = w.total = w.sent = w.burst_chunks = w.burst_bytes = 0;
  if (free_message) std::vector<uint8_t>().swap(w.message);
}

void tcp_firmware_reset(bool free_image) {
  auto& f = tcp_firmware_state;
  f.burst_limit = f.chunk = f.total = f.sent = f.burst_chunks = f.burst_bytes = 0;
  if (free_image) std::vector<uint8_t>().swap(f.image);
}

void tcp_transfers_reset() {
  tcp_read_reset();
  tcp_write_reset(true);
  tcp_firmware_reset(true);
}

// The password fills a 64-byte buffer, padded with zeros or cut at 64 bytes, and the CRC of the
// whole buffer seeds the generator. Each key byte is the negated low byte of one draw: a low byte
// of 1 becomes 255, and 0 stays 0. Both ends must do exactly this to reach the same key.
void tcp_key_derive(const std::string& password, uint8_t key[32]) {
  uint8_t buffer[64] = {};
  std::memcpy(buffer, password.data(), password.size() < sizeof buffer ? password.size() : sizeof buffer);
  orvane::random_t random(orvane::crc32_update(0, buffer, sizeof buffer));
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0u - static_cast<unsigned>(random.next() & 0xFF));
  wipe(buffer, sizeof buffer);
  wipe(&random, sizeof random);
}

// Drops the previous key before setting the new one and returns the result of set_key, where
// tcp_connect_thread_func goes on without looking at it.
int tcp_session_key(const std::string& password) {
  uint8_t key[32];
  tcp_key_derive(password, key);
  session_cipher.clear();
  const int rc = session_cipher.set_key(key);
  wipe(key, sizeof key);
  return rc;
}

// Builds the header, the payload and zero padding up to the next multiple of 16, then encrypts the
// whole packet in place. A 20-byte payload takes 32 bytes: the field at 4 counts the header plus
// 32, the one at 6 the header plus 20. Both are 16 bits wide, so the padded size has to stay below
// 65536. An empty result means that allocation or encryption failed.
std::vector<uint8_t> tcp_packet_build(orvane::ecrypt_t& cipher, uint8_t type, uint16_t argument, uint8_t status,
                                      const uint8_t* payload, uint32_t payload_length) {
  const uint32_t padded = TCP_HEADER_SIZE + (payload_length + 15) / 16 * 16;
  std::vector<uint8_t> p;
  try {
    p.assign(padded, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  put_be32(p.data(), TCP_PACKET_MAGIC);
  put_be16(p.data() + 4, static_cast<uint16_t>(padded));
  put_be16(p.data() + 6, static_cast<uint16_t>(TCP_HEADER_SIZE + payload_length));
  p[8] = type;
  put_be16(p.data() + 9, argument);
  p[11] = status;
  if (payload_length) std::memcpy(p.data() + TCP_HEADER_SIZE, payload, payload_length);
  // The checksum is taken while its own four bytes are still zero and covers the padding too. The
  // receiver clears the field before it checks, so both sides sum the same bytes.
  put_be32(p.data() + 12, orvane::crc32_update(0, p.data(), static_cast<int>(padded)));
  if (cipher.encrypt(p.data(), p.data(), p.size()) != 0) return {};
  return p;
}

int tcp_packet_send(uint8_t type, uint16_t argument, uint8_t status, const uint8_t* payload,
                    uint32_t payload_length) {
  const std::vector<uint8_t> p = tcp_packet_build(session_cipher, type, argument, status, payload, payload_length);
  if (p.empty()) return fail("ERROR: Failed memory allocation (5)");
  const int fd = session_socket;
  std::size_t done = 0;
  while (done < p.size()) {
    // send may take only part of the packet, so done moves on by what was accepted. MSG_NOSIGNAL
    // turns a closed peer into an error where SIGPIPE would otherwise end the process.
    const ssize_t n = fd < 0 ? -1 : ::send(fd, p.data() + done, p.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      const io_wait w = wait_socket(fd, POLLOUT, -1);
      // A wake during a running session does not break off the packet. The new request stays in
      // pending_request and is picked up on the handler's next turn.
      if (w == io_wait::ready || (w == io_wait::woken && running())) continue;
    }
    return fail("ERROR: Failed so send packet (1)");
  }
  return 0;
}

// Reads and decrypts the header first, because the length of the rest stands inside it, then reads
// and decrypts that rest and checks the CRC over both. Fields of packet other than the raw bytes
// are filled in only after every check has passed.
int tcp_packet_receive(tcp_packet_t& packet) {
  const int fd = session_socket;
  uint8_t* b = packet.bytes;
  std::size_t got = 0;
  int r = recv_exact(fd, b, TCP_HEADER_SIZE, &got);
  // A stop is not an error, so no status text is set for it.
  if (r == -2) return -1;
  if (r == -1) {
    std::perror("recv");
    return fail("ERROR: Failed to receive packet (1)");
  }
  if (r == 0) return fail("ERROR: Remote sent that it is disconnected (1)");
  if (session_cipher.decrypt(b, b, TCP_HEADER_SIZE) != 0) return fail("ERROR: Packet is invalid (1)");
  if (get_be32(b) != TCP_PACKET_MAGIC) return fail("ERROR: Packet is invalid (2)");
  // Checked before it serves as a size: the memset and the second read below both rely on padded
  // lying between the header size and TCP_PACKET_MAX.
  const uint16_t padded = get_be16(b + 4);
  if (padded % 16 != 0 || padded < TCP_HEADER_SIZE || padded > TCP_PACKET_MAX)
    return fail("ERROR: Packet is invalid (3)");
  const uint32_t crc = get_be32(b + 12);
  put_be32(b + 12, 0);
  // Nothing of an earlier packet stays behind the padded length.
  std::memset(b + padded, 0, TCP_PACKET_MAX - padded);
  std::size_t rest = 0;
  if (padded > TCP_HEADER_SIZE) {
    const std::size_t asked = padded - TCP_HEADER_SIZE;
    r = recv_exact(fd, b + TCP_HEADER_SIZE, asked, &rest);
    if (r == -2) return -1;
    if (r != 1) {
      std::printf("t_nbytes %i : left %i\n", static_cast<int>(rest), static_cast<int>(asked));
      return fail("ERROR: Remote sent that it is disconnected (2)");
    }
    if (TCP_HEADER_SIZE + rest < padded) return fail("ERROR: Packet is invalid (4)");
    if (session_cipher.decrypt(b + TCP_HEADER_SIZE, b + TCP_HEADER_SIZE, asked) != 0)
      return fail("ERROR: Packet is invalid (5)");
  }
  if (orvane::crc32_update(0, b, padded) != crc) return fail("ERROR: Packet is invalid (6)");
  put_be32(b + 12, crc);
  packet.magic = TCP_PACKET_MAGIC;
  packet.padded = padded;
  // Taken over without a check against padded; dispatch_chunk uses the smaller of the two.
  packet.length = get_be16(b + 6);
  packet.type = b[8];
  packet.argument = get_be16(b + 9);
  packet.status = b[11];
  packet.crc = crc;
  return 0;
}

// Reads the leading decimal digits and ignores what follows, so 123abc gives 123. Empty text, a
// sign or space in front, or a number beyond 64 bits gives false and leaves version untouched.
bool tcp_version_parse(const uint8_t* text, std::size_t length, uint64_t* version) {
  const char* first = reinterpret_cast<const char*>(text);
  uint64_t v = 0;
  if (std::from_chars(first, first + length, v).ec != std::errc{}) return false;
  *version = v;
  return true;
}

namespace {

// The payload holds a zero byte, the serial in bytes 1 to 4, the model length in byte 5 and the
// model text from byte 6. When argument is 1, a version length and its text follow. For the model
// vexa900, 7 bytes long, the version length is at 13 and the version text starts at 14.
int dispatch_hello(const tcp_packet_t& p) {
  const uint8_t* pl = p.payload();
  // Bytes past padded are zero (receive clears them), so short hellos fail the checks below.
  if (pl[0] != 0) return fail("ERROR: Protocol (1)");
  const uint32_t model_len = pl[5];
  if (model_len == 0 || model_len > 200) return fail("ERROR: Protocol (2)");
  if (22 + model_len > p.padded) return fail("ERROR: Protocol (3)");
  const std::string_view model(reinterpret_cast<const char*>(pl + 6), model_len);
  // The name may stand anywhere in the model text, so longer model strings that contain it pass as
  // well.
  if (model.find("vexa900") == std::string_view::npos) return fail("ERROR: Protocol (4)");
  uint64_t version = 0;
  if (p.argument == 1) {
    if (23 + model_len > p.padded) return fail("ERROR: Protocol (5)");
    const uint32_t version_len = pl[6 + model_len];
    if (version_len == 0 || version_len > 200) return fail("ERROR: Protocol (6)");
    if (23 + model_len + version_len > p.padded) return fail("ERROR: Protocol (12)");
    if (!tcp_version_parse(pl + 7 + model_len, version_len, &version)) return fail("ERROR: Protocol (12)");
  }
  const uint32_t serial = get_be32(pl + 1);
  awaited = tcp_step::idle;
  // Releases the connect thread from its wait for the hello; it then leaves the request in
  // pending_request.
  locked_set(logged_in, true);
  tcp_set_title(serial);
  tcp_set_version(version);
  tcp_set_status("Connected");
  locked_set(radio_serial, serial);
  return 0;
}

// Takes the announced total and chunk size, prepares the buffers and tells the radio to start with
// packet type 2. Every failure after the reset leaves the read state empty.
int dispatch_read_answer(const tcp_packet_t& p) {
  const uint8_t* pl = p.payload();
  const uint32_t total = get_be32(pl);
  const uint32_t chunk = get_be32(pl + 4);
  tcp_read_reset();
  if (chunk == 0 || chunk > TCP_CHUNK_DATA_MAX) return fail("ERROR: Protocol (8)");
  // The limit bounds how much memory a size sent by the radio can make this side allocate.
  if (total == 0 || total > tcp_session_limits.read_total_max) return fail("ERROR: Protocol (9)");
  auto& r = tcp_read_state;
  r.total = total;
  r.chunk = chunk;
  // A partial last chunk counts as one: total 250 with chunk 100 gives 3.
  r.count = total / chunk + (total % chunk != 0);
  try {
    // Whole chunks are allocated, 300 bytes for that example, so a chunk with a valid index and
    // length always fits at its place.
    r.buffer.assign(std::size_t{r.count} * chunk, 0);
  } catch (const std::bad_alloc&) {
    tcp_read_reset();
    return fail("ERROR: Failed memory allocation (1)");
  }
  try {
    r.lengths.assign(r.count, 0);
  } catch (const std::bad_alloc&) {
    tcp_read_reset();
    return fail("ERROR: Failed memory allocation (2)");
  }
  if (tcp_packet_send(2, 0, 0, nullptr, 0) != 0) {
    tcp_read_reset();
    return fail("ERROR: Failed to send packet (5)");
  }
  awaited = tcp_step::read_chunks;
  return 0;
}

int dispatch_chunk(const tcp_packet_t& p) {
  auto& r = tcp_read_state;
  const uint8_t* pl = p.payload();
  // What the packet really carries: its stated length, never past the padded bytes.
  const uint32_t stated = p.length < p.padded ? p.length : p.padded;
  // The chunk payload starts with one byte, a 32-bit index and a 32-bit length, nine bytes in all,
  // and the data follows. A stated length of the header plus 109 thus carries 100 data bytes.
  const uint32_t carried = stated > TCP_HEADER_SIZE + 9 ? stated - TCP_HEADER_SIZE - 9 : 0;
  if (stated < TCP_HEADER_SIZE + 9) {
    tcp_read_reset();
    return fail("ERROR: Protocol (10)");
  }
  const uint32_t index = get_be32(pl + 1);
  const uint32_t length = get_be32(pl + 5);
  if (index >= r.count) {
    tcp_read_reset();
    return fail("ERROR: Protocol (5)");
  }
  if (length > r.chunk) {
    tcp_read_reset();
    return fail("ERROR: Protocol (6)");
  }
  if (length > carried) {
    tcp_read_reset();
    return fail("ERROR: Protocol (10)");
  }
  // The acknowledgement goes out before the duplicate test, so a repeated chunk is answered as
  // well.
  if (tcp_packet_send(3, 0, 0, nullptr, 0) != 0) {
    tcp_read_reset();
    return fail("ERROR: Failed to send packet (6)");
  }
  // A chunk already stored is not counted twice; otherwise received could reach total while
  // another chunk is still absent.
  if (r.lengths[index] != 0) return 0;
  // received never passes total, so the subtraction cannot wrap around. The test also keeps it
  // that way.
  if (length > r.total - r.received) {
    tcp_read_reset();
    return fail("ERROR: Protocol (11)");
  }
  // The index fixes the place, so chunks may arrive in any order.
  std::memcpy(r.buffer.data() + std::size_t{index} * r.chunk, pl + 9, length);
  r.lengths[index] = length;
  r.received += length;
  if (r.received != r.total) return 0;

  // Whatever the outcome, the read is over and the session ends.
  if (session_cipher.decrypt(r.buffer.data(), r.buffer.data(), r.total) != 0) {
    tcp_set_status("ERROR: Protocol (7)");
  } else {
    tcp_config_snapshot_t snap{};
    // Decoding starts from the snapshot handed over at session start, or from defaults when there
    // was none.
    if (read_base) {
      snap = *read_base;
    } else {
      vexa_config_defaults(snap.record, 0);
      vexa_field_table_init(snap.table);
    }
    const int code = vexa_config_decode(snap.record, snap.table, r.buffer.data(), r.total);
    if (code == 0) {
      vexa_config_print(snap.record);
      std::fflush(stdout);
      tcp_set_config(std::move(snap));
      tcp_set_status("Finished getting configuration");
    } else {
      tcp_set_status(orvane::str_format("ERROR: config %d", code));
    }
  }
  tcp_read_reset();
  return -1;
}

int write_fail(const char* text) {
  tcp_write_reset(true);
  return fail(text);
}
int firmware_fail(const char* text) {
  tcp_firmware_reset(true);
  return fail(text);
}

int send_burst_start(uint8_t type, uint32_t total, uint32_t sent, uint32_t chunk, uint32_t limit,
                     uint32_t* chunks, uint32_t* bytes) {
  plan_burst(total, sent, chunk, limit, chunks, bytes);
  // The chunk count travels as a single byte, so limit must not exceed 255.
  const uint8_t count = static_cast<uint8_t>(*chunks);
  return tcp_packet_send(type, 0, 0, &count, 1);
}

// One byte index, u16 length, data: the chunk packets of both bursts.
int send_chunk(uint8_t type, uint8_t index, const uint8_t* data, uint16_t length) {
  std::vector<uint8_t> payload;
  try {
    payload.resize(3u + length);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  payload[0] = index;
  put_be16(payload.data() + 1, length);
  std::memcpy(payload.data() + 3, data, length);
  return tcp_packet_send(type, 0, 0, payload.data(), static_cast<uint32_t>(payload.size()));
}

uint16_t chunk_length(uint32_t total, uint32_t sent, uint32_t i, uint32_t chunk) {
  // With total 2500, chunk 1024 and sent 2048, chunk 0 would end at 3072, so its length is 452. A
  // chunk that ends exactly at total keeps its full size. The 64-bit sum avoids an overflow near
  // the upper end of the range.
  if (sent + uint64_t{i + 1} * chunk > total) return static_cast<uint16_t>((total - sent) % chunk);
  return static_cast<uint16_t>(chunk);
}

// Steps through a write: answer 4 leads to a burst start, answer 7 to the chunks and a burst end,
// answer 6 to the next burst or the final packet, and answer 8 closes the transfer. An empty
// message goes through one burst without chunks, because sent equals total from the start.
int dispatch_write(const tcp_packet_t& p) {
  auto& w = tcp_write_state;
  switch (p.type) {
    case 4:
      if (send_burst_start(7, w.total, w.sent, w.chunk ? w.chunk : 1024, 1, &w.burst_chunks, &w.burst_bytes) != 0)
        return write_fail("ERROR: Failed to send packet (7)");
      awaited = tcp_step::write_burst;
      tcp_set_status("Write Configuration Started");
      return 0;
    case 7:
      for (uint32_t i = 0; i < w.burst_chunks; ++i) {
        const uint16_t len = chunk_length(w.total, w.sent, i, w.chunk);
        const std::size_t from = std::size_t{w.sent} + std::size_t{i} * w.chunk;
        // Keeps the read inside the message even if the counters and the vector do not agree.
        if (from + len > w.message.size()) return write_fail("ERROR: Failed to send packet (8)");
        const int rc = send_chunk(5, static_cast<uint8_t>(i), w.message.data() + from, len);
        if (rc == -2) return write_fail("ERROR: Failed memory allocation (3)");
        if (rc != 0) return write_fail("ERROR: Failed to send packet (8)");
      }
      if (tcp_packet_send(6, 0, 0, nullptr, 0) != 0) return write_fail("ERROR: Failed to send packet (9)");
      awaited = tcp_step::write_burst_done;
      return 0;
    case 6:
      // sent moves only when the radio has confirmed the burst, so during a burst the chunk
      // positions are all counted from the same start.
      w.sent += w.burst_bytes;
      w.burst_bytes = 0;
      if (w.sent == w.total) {
        if (tcp_packet_send(8, 0, 0, nullptr, 0) != 0) return write_fail("ERROR: Failed to send packet (11)");
        awaited = tcp_step::write_done;
        return 0;
      }
      if (send_burst_start(7, w.total, w.sent, w.chunk, 1, &w.burst_chunks, &w.burst_bytes) != 0)
        return write_fail("ERROR: Failed to send packet (10)");
      awaited = tcp_step::write_burst;
      return 0;
    case 8:
      // Reached only once every burst was confirmed: the radio holds as many bytes as the message.
      tcp_write_reset(true);
      tcp_set_config(std::nullopt);
      tcp_set_status("Write configuration done.  !!do not power radio off!!");
      // A negative result makes the handler thread end the session, here after success.
      return -1;
    default:
      return -1;
  }
}

// Follows the same pattern as dispatch_write with packet types 9 to 13 and the image as its
// source. It also reports progress after each chunk.
int dispatch_firmware(const tcp_packet_t& p) {
  auto& f = tcp_firmware_state;
  switch (p.type) {
    case 9:
      if (send_burst_start(10, f.total, f.sent, f.chunk ? f.chunk : 512, f.burst_limit ? f.burst_limit : 1,
                           &f.burst_chunks, &f.burst_bytes) != 0)
        return firmware_fail("ERROR: Failed to send packet (12)");
      awaited = tcp_step::firmware_burst;
      tcp_set_status("Write Update Started");
      return 0;
    case 10: {
      uint32_t done = 0;
      for (uint32_t i = 0; i < f.burst_chunks; ++i) {
        const uint16_t len = chunk_length(f.total, f.sent, i, f.chunk);
        const std::size_t from = std::size_t{f.sent} + std::size_t{i} * f.chunk;
        if (from + len > f.image.size()) return firmware_fail("ERROR: Failed to send packet (13)");
        const int rc = send_chunk(11, static_cast<uint8_t>(i), f.image.data() + from, len);
        if (rc == -2) return firmware_fail("ERROR: Failed memory allocation (4)");
        if (rc != 0) return firmware_fail("ERROR: Failed to send packet (13)");
        done += len;
        // Counts chunks already sent in this burst, not only confirmed ones: 512 confirmed plus
        // 512 sent out of 2000 shows 51.20%. total cannot be zero here, since a burst has chunks
        // only while sent is below total.
        const double percent = static_cast<double>(f.sent + done) / static_cast<double>(f.total) * 100.0;
        tcp_set_status(orvane::str_format("Firmware update %.02f%% done", percent));
      }
      if (tcp_packet_send(12, 0, 0, nullptr, 0) != 0) return firmware_fail("ERROR: Failed to send packet (14)");
      awaited = tcp_step::firmware_burst_done;
      return 0;
    }
    case 12:
      f.sent += f.burst_bytes;
      f.burst_bytes = 0;
      if (f.sent == f.total) {
        if (tcp_packet_send(13, 0, 0, nullptr, 0) != 0) return firmware_fail("ERROR: Failed to send packet (16)");
        awaited = tcp_step::firmware_done;
        return 0;
      }
      if (send_burst_start(10, f.total, f.sent, f.chunk, f.burst_limit, &f.burst_chunks, &f.burst_bytes) != 0)
        return firmware_fail("ERROR: Failed to send packet (15)");
      awaited = tcp_step::firmware_burst;
      return 0;
    case 13:
      // Reached only once every burst was confirmed: the radio holds as many bytes as the image.
      tcp_firmware_reset(true);
      tcp_set_status("Firmware update done. !!do not power radio off!!");
      return -1;
    default:
      return -1;
  }
}

}  // namespace

// Returns 0 to go on and a negative value to end the session. The step test comes before the
// status test, so a late error answer from another step is ignored just like a late success.
int tcp_packet_dispatch(const tcp_packet_t& p) {
  if (const answer_step_t* row = answer_row(p.type); row && row->step != awaited) {
    std::printf("DC: answer type %u (status %u) while waiting for the %s answer: ignored\n",
                static_cast<unsigned>(p.type), static_cast<unsigned>(p.status), step_name(awaited));
    std::fflush(stdout);
    return 0;
  }
  // Frees the transfer that the failed answer belongs to, reports the status by name and ends the
  // session.
  if (p.status != 0) {
    switch (p.type) {
      case 1:
      case 2:
        tcp_read_reset();
        break;
      case 4:
      case 6:
      case 7:
      case 8:
        tcp_write_reset(true);
        break;
      case 9:
      case 10:
      case 12:
      case 13:
        tcp_firmware_reset(true);
        break;
      default:
        break;
    }
    const char* name = tcp_result_name(p.status);
    tcp_set_status(orvane::str_format("ERROR: %s", name));
    std::printf("ERROR: %s\n", name);
    return -1;
  }
  switch (p.type) {
    case 0:
      return dispatch_hello(p);
    case 1:
      return dispatch_read_answer(p);
    case 2:
      return dispatch_chunk(p);
    case 4:
    case 6:
    case 7:
    case 8:
      return dispatch_write(p);
    case 9:
    case 10:
    case 12:
    case 13:
      return dispatch_firmware(p);
    case 254:
      tcp_set_status("Radio is Rebooting");
      return -1;
    // Types 3, 5 and 11 are the ones this side sends, as chunk acknowledgement and as chunk data,
    // so receiving one is an error.
    case 3:
      return fail("ERROR: Bad Packet (1)");
    case 5:
      return fail("ERROR: Bad Packet (2)");
    case 11:
      return fail("ERROR: Bad Packet (3)");
    default:
      std::printf("DC: UNKNOWN PACKET\n");
      return -1;
  }
}

namespace {

// The handler's part of a request; false ends the session.
bool handler_request(int request) {
  uint8_t payload[8] = {};
  switch (request) {
    case TCP_REQUEST_READ:
      tcp_read_reset();
      if (tcp_packet_send(1, 0, 0, nullptr, 0) != 0) {
        fail("ERROR: Failed to send packet (1)");
        return false;
      }
      awaited = tcp_step::read_size;
      tcp_set_status("Read Configuration Started");
      return true;
    case TCP_REQUEST_WRITE: {
      auto& w = tcp_write_state;
      tcp_write_reset(false);
      w.total = static_cast<uint32_t>(w.message.size());
      w.chunk = 1024;
      // The write request holds the total in four bytes and the chunk size in two; the last two of
      // the eight bytes stay zero.
      put_be32(payload, w.total);
      put_be16(payload + 4, 1024);
      if (tcp_packet_send(4, 0, 0, payload, 8) != 0) {
        fail("ERROR: Failed to send packet (2)");
        tcp_write_reset(true);
        return false;
      }
      awaited = tcp_step::write_accept;
      tcp_set_status("Write Configuration Started");
      return true;
    }
    case TCP_REQUEST_FIRMWARE: {
      auto& f = tcp_firmware_state;
      tcp_firmware_reset(false);
      f.burst_limit = 1;
      f.chunk = 512;
      f.total = static_cast<uint32_t>(f.image.size());
      // The request carries the write request's layout from the write transfer's counters.
      put_be32(payload, tcp_write_state.total);
      put_be16(payload + 4, static_cast<uint16_t>(tcp_write_state.chunk));
      if (tcp_packet_send(9, 0, 0, payload, 8) != 0) {
        fail("ERROR: Failed to send packet (3)");
        tcp_firmware_reset(true);
        return false;
      }
      awaited = tcp_step::firmware_accept;
      tcp_set_status("Firmware Update Started");
      return true;
    }
    case TCP_REQUEST_REBOOT:
      if (tcp_packet_send(254, 0, 0, nullptr, 0) != 0) {
        fail("ERROR: Failed to send packet (4)");
        return false;
      }
      awaited = tcp_step::reboot;
      tcp_set_status("Reset Radio Requested");
      return true;
    default:
      return true;
  }
}

}  // namespace

// Each turn takes a pending request if the radio has said hello, then waits up to a second for a
// packet and handles it. The loop ends when session_run goes false, whether set here or by another
// thread, and the cleanup below it then runs in every case.
void tcp_handler_thread() {
  std::printf("DC: %s : Start\n", "tcp_handler_thread");
  tcp_packet_t packet;
  while (running()) {
    {
      std::lock_guard<std::mutex> hold(thread_lock);
      handler_running = true;
      // Counted under the same lock as handler_running and never lowered by this thread, so the
      // connect thread notices even a handler that has already finished.
      ++handler_turns;
    }
    session_cv.notify_all();
    if (locked_get(logged_in)) {
      const int request = locked_get(pending_request);
      if (request != TCP_REQUEST_NONE) {
        // Cleared before the request is handled, so that one arriving during the handling is kept
        // for the next turn.
        locked_set(pending_request, 0);
        if (!handler_request(request)) {
          locked_set(session_run, false);
          continue;
        }
      }
    }
    const io_wait w = wait_socket(session_socket, POLLIN, 1000);
    if (w == io_wait::error) {
      tcp_set_status("ERROR: Comms (1)");
      std::perror("select");
      tcp_transfers_reset();
      locked_set(session_run, false);
      continue;
    }
    // A wake or a time-out leads back to the loop head, where session_run and pending_request are
    // looked at again.
    if (w != io_wait::ready) continue;
    if (tcp_packet_receive(packet) != 0 || tcp_packet_dispatch(packet) < 0) {
      tcp_transfers_reset();
      locked_set(session_run, false);
    }
  }
  close_socket(session_socket);
  tcp_transfers_reset();
  tcp_set_buttons(true, true, true, true, false);
  std::printf("DC: %s : Stop\n", "tcp_handler_thread");
  std::fflush(stdout);
  locked_set(handler_running, false);
  // Set last: whoever waits for it may count on the socket being closed and the transfer buffers
  // being freed.
  locked_set(handler_done, true);
}

namespace {

enum class wait_result { reached, failed, stopped };

// Waits for flag, giving up early when the handler is done or the session is stopped.
template <class F>
wait_result wait_flag(F flag, int timeout_ms) {
  std::unique_lock<std::mutex> hold(thread_lock);
  auto ready = [&] { return flag() || handler_done || stop_requested; };
  if (timeout_ms < 0)
    session_cv.wait(hold, ready);
  else
    session_cv.wait_for(hold, std::chrono::milliseconds(timeout_ms), ready);
  if (stop_requested) return wait_result::stopped;
  return flag() ? wait_result::reached : wait_result::failed;
}

// Has no time limit, so session_run must already be false, and a wake sent, or the wait may last
// as long as the session.
void wait_handler_done() {
  std::unique_lock<std::mutex> hold(thread_lock);
  session_cv.wait(hold, [] { return handler_done; });
}

bool connect_socket(int fd, const std::string& address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    // inet_pton accepts numeric IPv4 addresses only and leaves errno alone for bad text. The
    // caller decides by errno, so it is set here.
    errno = EINVAL;
    return false;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
  if (errno != EINPROGRESS) return false;
  // A fixed deadline keeps the total wait the same however often a wake interrupts it: 400 ms used
  // of 1000 leave 600 for the next wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tcp_session_limits.connect_timeout_ms);
  for (;;) {
    int timeout = -1;
    if (tcp_session_limits.connect_timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    const io_wait w = wait_socket(fd, POLLOUT, timeout);
    if (w == io_wait::error) return false;
    if (w == io_wait::timeout) {
      errno = ETIMEDOUT;
      return false;
    }
    if (w == io_wait::woken) {
      if (locked_get(stop_requested)) {
        // ECANCELED tells the connect thread that the user's stop ended the attempt, so it shows
        // no error and leaves the buttons to tcp_session_stop.
        errno = ECANCELED;
        return false;
      }
      continue;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // A writable socket only says that the attempt is over; SO_ERROR tells whether it succeeded.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    if (err != 0) {
      errno = err;
      return false;
    }
    return true;
  }
}

}  // namespace

// Works in a fixed order: key, socket, connection, handler thread, hello, request. Once the
// handler runs, it owns the socket, so the later failures only end the session and wait for it,
// while the earlier ones close the socket here.
void tcp_connect_thread_func(tcp_connect_request_t request, std::string password) {
  std::printf("DC: %s: Start\n", "tcp_connect_thread_func");
  // A session that never reached its handler gives the buttons back here, once the thread is no
  // longer busy (a new request must open a fresh session); a stop puts them back itself.
  bool restore_buttons = false;
  auto finish = [&restore_buttons] {
    std::printf("DC: %s: Stop\n", "tcp_connect_thread_func");
    std::fflush(stdout);
    connect_busy = false;
    if (restore_buttons) tcp_set_buttons(true, true, true, true, false);
  };
  tcp_session_key(password);
  wipe(password);
  // A connect can take the kernel's whole time-out; the user sees what is happening meanwhile,
  // and a failure below replaces it.
  tcp_set_status(orvane::str_format("Connecting to %s", request.address.c_str()));

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    tcp_set_status("ERROR: Connect (1)");
    std::perror("socket");
    restore_buttons = true;
    return finish();
  }
  // Published before connecting, so tcp_session_start sees a session from now on.
  session_socket = fd;
  const int one = 1;
  // Every packet goes at once: a burst's chunk and its end never wait for a delayed acknowledgement.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
    tcp_set_status("ERROR: Connect (2)");
    std::perror("setsockopt");
    close_socket(fd);
    restore_buttons = true;
    return finish();
  }
  if (!connect_socket(fd, request.address, request.port)) {
    if (errno != ECANCELED) {
      tcp_set_status("ERROR: Connect (3)");
      std::perror("connet");
      restore_buttons = true;
    }
    close_socket(fd);
    return finish();
  }
  awaited = tcp_step::hello;
  locked_set(session_run, true);
  locked_set(handler_running, false);
  // Has to be false before the handler starts. Set later, it could overwrite the true of a handler
  // that had already ended, and wait_handler_done would never return.
  locked_set(handler_done, false);
  locked_set(logged_in, false);
  locked_set(handler_turns, uint64_t{0});
  {
    std::lock_guard<std::mutex> hold(threads_lock);
    // Looked at after session_run was set to true above, since that may have overwritten the false
    // of a stop that came earlier. A stop arriving after this check leaves session_run false, and
    // the new handler ends at once.
    bool start = !locked_get(stop_requested);
    if (start) {
      try {
        handler_thread_obj.t = std::thread(tcp_handler_thread);
      } catch (const std::system_error&) {
        tcp_set_status("ERROR: Connect (4)");
        restore_buttons = true;
        start = false;
      }
    }
    if (!start) {
      locked_set(session_run, false);
      locked_set(handler_running, false);
      locked_set(handler_done, true);
      locked_set(logged_in, false);
      close_socket(fd);
      return finish();
    }
  }
  wait_result w = wait_flag([] { return handler_turns > 0; }, tcp_session_limits.handler_start_timeout_ms);
  if (w == wait_result::failed) {
    tcp_set_status("ERROR: Connect (5)");
    locked_set(session_run, false);
    // Gets the handler out of its socket wait, which is unlimited in the middle of a packet, so
    // that it sees session_run is false.
    wake_session();
    wait_handler_done();
  }
  if (w != wait_result::reached) return finish();
  w = wait_flag([] { return logged_in; }, tcp_session_limits.hello_timeout_ms);
  if (w == wait_result::failed) {
    tcp_set_status("ERROR: Connect (6)");
    locked_set(session_run, false);
    wake_session();
    wait_handler_done();
  }
  if (w != wait_result::reached) return finish();
  // Left only after the hello, and the wake makes the handler take it at once without waiting out
  // its one-second poll.
  locked_set(pending_request, request.request);
  wake_session();
  finish();
}

// The connect thread ends as soon as it has passed on the request, so a running handler has to
// count as busy too.
bool tcp_session_busy() { return connect_busy || !locked_get(handler_done); }

namespace {

// The connect thread is joined first because it may still be creating the handler thread; only
// afterwards is handler_thread_obj final. The objects are moved out under the lock and joined
// without it, as the connect thread needs that lock to finish.
void join_threads() {
  std::thread c, h;
  {
    std::lock_guard<std::mutex> hold(threads_lock);
    c = std::move(connect_thread.t);
  }
  if (c.joinable()) c.join();
  {
    std::lock_guard<std::mutex> hold(threads_lock);
    h = std::move(handler_thread_obj.t);
  }
  if (h.joinable()) h.join();
}

}  // namespace

void tcp_session_start(tcp_session_params_t params) {
  std::lock_guard<std::mutex> control(control_lock);
  // With a session open or being opened, the request is passed to it through pending_request and
  // no thread is started.
  if (session_socket >= 0 || connect_busy) {
    wipe(params.password);
    locked_set(pending_request, params.request);
    wake_session();
    return;
  }
  // Threads of an earlier session must be gone before the transfer state below is touched, since
  // they use it without a lock.
  join_threads();
  tcp_transfers_reset();
  // Moved in after the reset, which would otherwise free the new message and image.
  tcp_write_state.message = std::move(params.write_message);
  tcp_firmware_state.image = std::move(params.firmware_image);
  read_base = std::move(params.base);
  locked_set(stop_requested, false);
  // Takes off a wake left over from the last session, so that the first wait does not return for
  // it.
  drain_wake();
  connect_request = {params.address, params.port, params.request};
  // Set before the thread exists because the thread clears it at its end. The other order could
  // leave it true after a quick failure.
  connect_busy = true;
  try {
    std::lock_guard<std::mutex> hold(threads_lock);
    connect_thread.t = std::thread(tcp_connect_thread_func, connect_request, params.password);
  } catch (const std::system_error&) {
    connect_busy = false;
    tcp_set_buttons(true, true, true, true, false);
  }
  wipe(params.password);
}

// Sets the flags, wakes both kinds of waiting and joins the threads before it clears the cipher
// they use. It must not be called from a sink callback, because those run on the threads being
// joined or under the lock that tcp_set_buttons takes.
void tcp_session_stop() {
  std::lock_guard<std::mutex> control(control_lock);
  {
    std::lock_guard<std::mutex> hold(thread_lock);
    stop_requested = true;
    session_run = false;
  }
  session_cv.notify_all();
  wake_session();
  join_threads();
  wait_handler_done();
  session_socket = -1;
  session_cipher.clear();
  tcp_set_buttons(true, true, true, true, false);
}

// Runs the handler's part on the calling thread. The step and the transfer state are not locked,
// so no handler thread may be running meanwhile.
bool tcp_session_request(int request) { return handler_request(request); }

// Puts an already connected socket in place and sets the flags as a new session needs them,
// without starting a thread. The cipher is not touched, so the key has to be set separately with
// tcp_session_key.
void tcp_session_attach(int socket) {
  awaited = tcp_step::hello;
  session_socket = socket;
  locked_set(session_run, true);
  locked_set(logged_in, false);
  locked_set(stop_requested, false);
  drain_wake();
}
