// A stand-in for the TCP side of a Vexa 900 radio, written from the wire format alone: it shares
// no code with the configurator (own CRC, own key derivation, libtomcrypt directly).
//
//   vexasim --config FILE --log FILE
// FILE holds key=value lines (see `opt` below). Prints READY once it listens; logs what it got.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <tomcrypt.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled by main before the first connection and only read after that. Everything runs on one
// thread, so there is no lock.
std::map<std::string, std::string> options;
FILE* logf = nullptr;

std::string opt(const std::string& key, const std::string& fallback = {}) {
  auto it = options.find(key);
  return it == options.end() ? fallback : it->second;
}
// Base 0 accepts 0x10 as well as 16, and reads a leading 0 as octal. The fallback is for a missing
// key only: a key with an empty value gives 0.
long long opt_int(const std::string& key, long long fallback) {
  auto it = options.find(key);
  return it == options.end() ? fallback : std::strtoll(it->second.c_str(), nullptr, 0);
}

// Flushed line by line, because the main loop has no way out: the process ends by being killed,
// and buffered lines would be lost.
void log_line(const std::string& s) {
  std::fprintf(logf, "%s\n", s.c_str());
  std::fflush(logf);
}

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Starts at 0 and does not invert the result, unlike the common CRC-32, so a buffer of zeros gives
// 0.
uint32_t crc32_plain(const uint8_t* p, size_t n) {
  uint32_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, which applies the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void wbe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
void wbe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// One context serves both directions and all connections. ECB carries nothing from block to block,
// which lets serve decipher the first 16 bytes of a packet before it knows how long the rest is.
symmetric_ECB ecb;

void make_key(const std::string& password) {
  uint8_t buf[64] = {};
  // A shorter password is padded with zeros to 64 bytes, and a longer one is cut there.
  std::memcpy(buf, password.data(), password.size() < 64 ? password.size() : 64);
  uint64_t state = crc32_plain(buf, 64);
  uint8_t key[32];
  for (auto& k : key) {
    // The state wraps modulo 2^64, and each step yields one of the 32 key bytes.
    state = state * 6364136223846793005ull + 1;
    const uint32_t value = uint32_t(state >> 32) & 0x7FFFFFFF;
    // This is the low byte negated modulo 256: 1 gives 255, and 0 gives 256, which the cast turns
    // back into 0.
    k = uint8_t(256 - (value & 0xFF));
  }
  // find_cipher only knows registered ciphers, so this has to come first.
  register_cipher(&aes_desc);
  if (ecb_start(find_cipher("aes"), key, 32, 0, &ecb) != CRYPT_OK) {
    std::fprintf(stderr, "vexasim: ecb_start failed\n");
    std::exit(2);
  }
}
// Works in place and drops the library's result, so n must be a multiple of 16; the callers see to
// that before they call.
void encipher(uint8_t* p, size_t n) { ecb_encrypt(p, p, static_cast<unsigned long>(n), &ecb); }
void decipher(uint8_t* p, size_t n) { ecb_decrypt(p, p, static_cast<unsigned long>(n), &ecb); }

bool send_all(int fd, const uint8_t* p, size_t n) {
  while (n) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error return instead of SIGPIPE.
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Builds a packet; padded_override (when not 0) is written into the header instead of the real one.
std::vector<uint8_t> packet(uint8_t type, uint16_t arg, uint8_t status, const std::vector<uint8_t>& payload,
                            uint16_t padded_override = 0, bool bad_crc = false) {
  // The header counts in the padded size: a payload of 17 bytes gives 16 + 32 = 48.
  uint16_t padded = uint16_t(16 + (payload.size() + 15) / 16 * 16);
  size_t bytes = padded;
  if (padded_override) {
    padded = padded_override;
    // A believable override is honoured with that many real bytes. Any other goes into the header
    // only, and the packet keeps the size its payload needs: with 50 for the default hello, the
    // header says 50 and 48 bytes are sent.
    bytes = padded_override % 16 == 0 && padded_override >= 16 && padded_override <= 1460 ? padded_override : 16;
    if (bytes < 16 + payload.size()) bytes = 16 + (payload.size() + 15) / 16 * 16;
  }
  std::vector<uint8_t> p(bytes, 0);
  wbe32(p.data(), 0xE57CF601);
  wbe16(p.data() + 4, padded);
  wbe16(p.data() + 6, uint16_t(16 + payload.size()));
  p[8] = type;
  wbe16(p.data() + 9, arg);
  p[11] = status;
  if (!payload.empty()) std::memcpy(p.data() + 16, payload.data(), payload.size() < bytes - 16 ? payload.size() : bytes - 16);
  // Computed while the checksum field is still zero and before enciphering, the order that the
  // receiving side reverses. bad_crc flips one bit of the result.
  uint32_t crc = crc32_plain(p.data(), p.size());
  if (bad_crc) crc ^= 1;
  wbe32(p.data() + 12, crc);
  encipher(p.data(), p.size());
  return p;
}

// Answers already sent per type, for "twice_<type>=1": the first answer of that type goes twice.
std::map<uint8_t, int> answers_sent;

bool reply(int fd, uint8_t type, const std::vector<uint8_t>& payload = {}) {
  const uint8_t status = uint8_t(opt_int("status_" + std::to_string(type), 0));
  const auto p = packet(type, 0, status, payload);
  // The count goes up with every answer, whether or not the option is set, so only the first of a
  // type can be doubled.
  const int copies = answers_sent[type]++ == 0 && opt_int("twice_" + std::to_string(type), 0) ? 2 : 1;
  for (int i = 0; i < copies; ++i)
    if (!send_all(fd, p.data(), p.size())) return false;
  return true;
}

// "early_<request type>=<answer type>": before its own answer to the first request of that type,
// the radio sends an answer of another step (empty payload, status 0).
std::map<uint8_t, bool> early_sent;

bool early_answer(int fd, uint8_t request_type) {
  const long long type = opt_int("early_" + std::to_string(request_type), -1);
  // Returns true when there is nothing to send; false is kept for a failed send.
  if (type < 0 || early_sent[request_type]) return true;
  early_sent[request_type] = true;
  log_line("early type=" + std::to_string(type));
  const auto p = packet(uint8_t(type), 0, 0, {});
  return send_all(fd, p.data(), p.size());
}

bool recv_all(int fd, uint8_t* p, size_t n) {
  while (n) {
    const ssize_t r = ::recv(fd, p, n, 0);
    // 0 means the peer closed and a negative value an error; both end the connection.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

std::vector<uint8_t> hello() {
  const std::string model = opt("model", "vexa900");
  const std::string version = opt("version", "202403260933");
  // Byte 0 stays zero, the serial follows in bytes 1 to 4 and the model's length in byte 5. With
  // the defaults the payload is 6 + 7 + 1 + 12 = 26 bytes, and the packet 48.
  std::vector<uint8_t> pl(6);
  wbe32(pl.data() + 1, uint32_t(opt_int("serial", 12345)));
  // model_len, like version_len below, changes only the stated length; the text sent stays the
  // same, so the two can be made to disagree.
  pl[5] = uint8_t(opt_int("model_len", static_cast<long long>(model.size())));
  pl.insert(pl.end(), model.begin(), model.end());
  // The argument tells whether a version follows. An empty version sets it to 0 and the version
  // part is left out.
  const uint16_t arg = uint16_t(opt_int("hello_arg", version.empty() ? 0 : 1));
  if (arg == 1) {
    pl.push_back(uint8_t(opt_int("version_len", static_cast<long long>(version.size()))));
    pl.insert(pl.end(), version.begin(), version.end());
  }
  return packet(0, arg, uint8_t(opt_int("status_0", 0)), pl, uint16_t(opt_int("hello_padded", 0)),
                opt_int("hello_bad_crc", 0) != 0);
}

// Expects the message already deciphered. It logs a summary line and then one line per record, so
// a test can check each field by id.
void log_records(const std::vector<uint8_t>& m) {
  if (m.size() < 45) {
    log_line("write_done short");
    return;
  }
  const bool crc_ok = crc32_plain(m.data() + 4, m.size() - 4) == be32(m.data());
  const uint32_t area = be32(m.data() + 4);
  log_line("write_done size=" + std::to_string(m.size()) + " area=" + std::to_string(area) +
           " crc_ok=" + std::to_string(crc_ok) + " tag=" + std::string(reinterpret_cast<const char*>(m.data() + 13), m[12] <= 32 ? m[12] : 0));
  size_t pos = 45;
  // The walk stops at the stated area or at the end of the message, whichever comes first, so an
  // area size that is too large cannot lead it outside.
  const size_t end = 45 + area <= m.size() ? 45 + area : m.size();
  while (pos + 6 <= end) {
    const uint16_t id = be16(&m[pos]), type = be16(&m[pos + 2]), len = be16(&m[pos + 4]);
    if (pos + 6 + len > end) break;
    log_line("write_field id=" + std::to_string(id) + " type=" + std::to_string(type) + " len=" +
             std::to_string(len) + " value=" + hex(&m[pos + 6], len));
    pos += 6 + len;
  }
}

void serve(int fd) {
  log_line("connect");
  // Reads and drops until the other side gives up, so the connection stays open but silent, which
  // is not the same as a refused or closed one.
  if (opt_int("no_hello", 0)) {
    uint8_t b[64];
    while (::recv(fd, b, sizeof b, 0) > 0) {
    }
    return;
  }
  const auto h = hello();
  const int segments = int(opt_int("hello_segments", 1));
  if (segments > 1) {
    // The same bytes in several TCP segments with pauses between them.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    size_t at = 0;
    for (int s = 0; s < segments; ++s) {
      // All but the last piece are three bytes under an equal share, and the last takes the rest:
      // a 48-byte hello in three segments goes as 13, 13 and 22.
      const size_t n = s == segments - 1 ? h.size() - at : std::max<size_t>(1, h.size() / segments - 3);
      if (!send_all(fd, h.data() + at, n)) return;
      at += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(opt_int("segment_pause_ms", 50)));
    }
  } else if (!send_all(fd, h.data(), h.size())) {
    return;
  }
  // Sends a packet nobody asked for right after the hello, when send_type is set.
  if (opt_int("send_type", -1) >= 0) {
    const auto p = packet(uint8_t(opt_int("send_type", 0)), 0, 0, {});
    send_all(fd, p.data(), p.size());
  }

  std::vector<uint8_t> message;
  if (!opt("read_message").empty()) {
    std::ifstream in(opt("read_message"), std::ios::binary);
    message.assign(std::istreambuf_iterator<char>(in), {});
    // The file holds the plain message; it is enciphered once as a whole and then cut into chunks.
    // One whose size is not a multiple of 16 is sent as it is.
    if (!message.empty() && message.size() % 16 == 0) encipher(message.data(), message.size());
  }
  std::vector<uint8_t> written, image;
  // These two maps outlive a connection, so they are cleared here to make "first answer" mean the
  // first on this connection.
  answers_sent.clear();
  early_sent.clear();
  uint8_t buf[2048];
  for (;;) {
    // The first block holds the whole header, and its padded size says how many more bytes to
    // read. The limit of 1460 below keeps that read inside buf.
    if (!recv_all(fd, buf, 16)) break;
    decipher(buf, 16);
    const uint16_t padded = be16(buf + 4);
    if (be32(buf) != 0xE57CF601 || padded < 16 || padded > 1460 || padded % 16) {
      log_line("bad header");
      break;
    }
    if (padded > 16) {
      if (!recv_all(fd, buf + 16, padded - 16u)) break;
      decipher(buf + 16, padded - 16u);
    }
    const uint32_t crc = be32(buf + 12);
    wbe32(buf + 12, 0);
    if (crc32_plain(buf, padded) != crc) {
      log_line("bad crc");
      break;
    }
    const uint8_t type = buf[8];
    const uint16_t length = be16(buf + 6);
    const uint8_t* pl = buf + 16;
    log_line("rx type=" + std::to_string(type) + " len=" + std::to_string(length) + " padded=" + std::to_string(padded));
    // The request is logged but not answered, so a test can see that it arrived while the other
    // side runs into its timeout.
    if (opt_int("silent", 0)) continue;
    bool ok = early_answer(fd, type);
    switch (type) {
      case 1: {
        std::vector<uint8_t> a(8);
        wbe32(a.data(), uint32_t(opt_int("read_total", static_cast<long long>(message.size()))));
        wbe32(a.data() + 4, uint32_t(opt_int("read_chunk", 512)));
        ok = reply(fd, 1, a);
        break;
      }
      case 2: {
        const uint32_t chunk = uint32_t(opt_int("read_chunk", 512));
        // Leaves the switch, not the loop: with a chunk size of 0 the request goes unanswered, and
        // the division below is not reached.
        if (chunk == 0) break;
        // Rounds up: 2016 bytes in chunks of 512 make 4, the last one holding 480.
        const uint32_t count = uint32_t((message.size() + chunk - 1) / chunk);
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < count; ++i) {
          order.push_back(i);
          if (i == 0 && opt_int("chunk_repeat", 0)) order.push_back(0);
        }
        int sent = 0;
        for (uint32_t i : order) {
          // Compares the chunks sent so far, a repeated one included, so 0 closes before the
          // first. A value not below the number to send does not trigger.
          if (opt_int("close_after_chunks", -1) == sent) {
            log_line("closing mid-transfer");
            // An orderly end: what the configurator still sends is read, so no reset is sent.
            ::shutdown(fd, SHUT_WR);
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            return;
          }
          const size_t from = size_t(i) * chunk;
          const uint32_t len = uint32_t(std::min<size_t>(chunk, message.size() - from));
          std::vector<uint8_t> c(9);
          // The answer is a zero byte, the index, the length and the data. The valid indexes end
          // at count - 1, so count itself is the nearest wrong one.
          wbe32(c.data() + 1, opt_int("chunk_bad_index", 0) ? count : i);
          const bool last = i + 1 == count;
          // The extra goes into the stated length only; the data that follows is unchanged.
          wbe32(c.data() + 5, len + uint32_t(last ? opt_int("chunk_len_extra_last", 0) : 0));
          c.insert(c.end(), message.begin() + long(from), message.begin() + long(from + len));
          ok = reply(fd, 2, c);
          ++sent;
          if (!ok) break;
        }
        break;
      }
      case 3:
        break;
      case 4:
        log_line("write_request total=" + std::to_string(be32(pl)) + " chunk=" + std::to_string(be16(pl + 4)) +
                 " payload=" + hex(pl, 8));
        // A new write request starts from nothing, so a second write on the same connection is not
        // appended to the first.
        written.clear();
        ok = reply(fd, 4);
        break;
      case 7:
        log_line("write_burst chunks=" + std::to_string(pl[0]));
        ok = reply(fd, 7);
        break;
      case 5:
      case 11: {
        // Chunks get no answer of their own. Their data is appended in order of arrival, to the
        // configuration for type 5 and to the firmware for type 11; the index is logged but not
        // used to place it.
        const uint16_t len = be16(pl + 1);
        log_line(std::string(type == 5 ? "write_chunk" : "fw_chunk") + " index=" + std::to_string(pl[0]) +
                 " len=" + std::to_string(len));
        auto& into = type == 5 ? written : image;
        into.insert(into.end(), pl + 3, pl + 3 + std::min<size_t>(len, padded - 19u));
        break;
      }
      case 6:
        ok = reply(fd, 6);
        break;
      case 8: {
        // Deciphered only now, as a whole, because a single chunk need not end on a 16-byte
        // boundary. What goes to the log and to write_out is therefore the plain message.
        if (!written.empty() && written.size() % 16 == 0) decipher(written.data(), written.size());
        log_records(written);
        if (!opt("write_out").empty()) {
          std::ofstream out(opt("write_out"), std::ios::binary);
          out.write(reinterpret_cast<const char*>(written.data()), long(written.size()));
        }
        ok = reply(fd, 8);
        break;
      }
      case 9:
        log_line("fw_request payload=" + hex(pl, 8));
        image.clear();
        ok = reply(fd, 9);
        break;
      case 10:
        log_line("fw_burst chunks=" + std::to_string(pl[0]));
        ok = reply(fd, 10);
        break;
      case 12:
        ok = reply(fd, 12);
        break;
      case 13:
        log_line("fw_done size=" + std::to_string(image.size()) + " data=" + hex(image.data(), std::min<size_t>(image.size(), 8)));
        // The file is written before the answer goes out, so it is complete by the time the other
        // side learns that the update was accepted. Unlike the configuration, the image has no
        // second layer of encryption to remove.
        if (!opt("fw_out").empty()) {
          std::ofstream out(opt("fw_out"), std::ios::binary);
          out.write(reinterpret_cast<const char*>(image.data()), long(image.size()));
        }
        ok = reply(fd, 13);
        break;
      case 254:
        // Nothing restarts: the request is logged and answered, and the connection stays open
        // until the other side closes it.
        log_line("reboot");
        ok = reply(fd, 254);
        break;
      default:
        // An unknown type gets no answer, but the connection goes on.
        log_line("unknown type");
        break;
    }
    if (!ok) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string config, log_path = "/dev/null";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--config")) config = argv[i + 1];
    if (!std::strcmp(argv[i], "--log")) log_path = argv[i + 1];
  }
  std::ifstream in(config);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    // Splits at the first '=', so a value may contain more of them. Lines without one are ignored,
    // and a repeated key keeps its last value.
    if (eq != std::string::npos) options[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // Opened for appending, so several runs can share one log.
  logf = std::fopen(log_path.c_str(), "a");
  if (!logf) return 2;
  std::signal(SIGPIPE, SIG_IGN);
  // Has to come before the first packet and before any message is deciphered, since both use the
  // context it sets up.
  make_key(opt("password", "brusk"));
  if (!opt("decode_file").empty()) {
    // A plain message from elsewhere (a saved file), through the same walk as a written one.
    std::ifstream msg(opt("decode_file"), std::ios::binary);
    log_records(std::vector<uint8_t>(std::istreambuf_iterator<char>(msg), {}));
  }

  const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(opt_int("port", 9990)));
  if (::bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(ls, 4) != 0) {
    std::perror("vexasim: bind");
    return 2;
  }
  // Printed only once the socket listens, so whoever waits for it can connect at once. The flush
  // matters because stdout to a pipe is buffered.
  std::printf("READY\n");
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // One connection at a time: another one waits in the listen queue until serve returns.
    serve(fd);
    ::close(fd);
    log_line("disconnect");
  }
}
