/*
 * Sends a firmware image to a radio over UDP as a chain of requests, each one issued when the
 * answer to the one before arrives. fwup_init parses the image and fills the transfer,
 * fwup_send_version starts it, and fwup_run matches each answer, stops the current sender and
 * sends what comes next. A request lives on its own thread, which repeats it, so fwup_send joins
 * the previous thread first. The mutex guards the sender's flags, tries and request bytes;
 * fwup_run moves the progress fields on without it, so calls on one transfer must not overlap.
 */
#include "k41_fwup.h"

#include "k41_packet.h"

#include "common/eaddr.h"
#include "common/estring.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }

void put_le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

bool send_request(int socket, const std::string& address, const std::vector<uint8_t>& req) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(k41_udp_port);
  to.sin_addr.s_addr = orvane::ip_text_to_u32(address);
  const ssize_t r = ::sendto(socket, req.data(), req.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to);
  return r == static_cast<ssize_t>(req.size());
}

// Runs the handler on the calling thread, which is the sender itself for its send failure and
// time-out. Callers release mu first, so the handler is free to take other locks.
void report(const k41_fwup_t& f, int type, int kind, double value = 0) {
  if (f.event) f.event(type, kind, value);
}

// One request, repeated every try time until an answer stops it or the tries run out.
void sender_main(k41_fwup_t* f) {
  std::unique_lock<std::mutex> lk(f->mu);
  const std::vector<uint8_t> req = f->request;
  const auto period = std::chrono::microseconds(f->try_time_us);
  const int socket = f->socket;
  const std::string address = f->address_text;
  auto finish = [&] {
    f->running = false;
    f->stop = true;
  };
  lk.unlock();
  bool ok = send_request(socket, address, req);
  lk.lock();
  if (!ok) {
    finish();
    lk.unlock();
    report(*f, 0, 0);
    return;
  }
  for (;;) {
    // The predicate sends a spurious wake-up back to waiting, and it also sees a stop that was set
    // while the lock was released for a send.
    if (f->cv.wait_for(lk, period, [f] { return f->stop; })) {
      finish();
      return;
    }
    lk.unlock();
    ok = send_request(socket, address, req);
    lk.lock();
    if (!ok) {
      finish();
      lk.unlock();
      report(*f, 0, 0);
      return;
    }
    // The first send above is not counted: with 5 tries the request goes out six times, one period
    // apart. The wait after the loop adds two periods, so the time-out is reported about seven
    // periods after the first send.
    if (f->tries_left > 0) --f->tries_left;
    if (f->tries_left <= 0) break;
  }
  const bool stopped = f->cv.wait_for(lk, 2 * period, [f] { return f->stop; });
  finish();
  lk.unlock();
  if (!stopped) report(*f, 0, 1);
}

// Takes the next 512 data bytes or what is left, so 1000 bytes go as 512 and 488. The answer to
// expect is stored before the sender starts.
void send_block(k41_fwup_t& f, bool first) {
  const int left = f.data_length - f.bytes_sent;
  const int n = left < 512 ? left : 512;
  const uint8_t* data = f.image.data() + f.data_offset + f.bytes_sent;
  const uint32_t number = first ? 0 : static_cast<uint32_t>(f.block_number);
  const std::vector<uint8_t> req = k41_fwup_block(f, number, first ? 0 : static_cast<uint32_t>(n), data,
                                                  static_cast<std::size_t>(n));
  f.expected = orvane::str_format("\r\nwsec,%i,okay", static_cast<int>(number));
  if (!first) ++f.block_number;
  f.bytes_sent += n;
  // Counts the block now going out: with four blocks the first reports 25 and the second, after
  // the increment above, 2 / 4 or 50.
  const double progress = (first ? 1.0 : static_cast<double>(f.block_number + 1)) / f.block_count * 100.0;
  fwup_send(f, req.data(), req.size(), 100);
  report(f, 3, 0, progress);
}

}  // namespace

// The file size picks the header form, then the first word. A 1040-byte file divides by 16, so 16
// header bytes leave 1024 of data; a 1048-byte file starting with big-endian 1 has 24 and also
// leaves 1024. Other files of at least 4 bytes keep header_length, crc and version at 0.
k41_fwup_header k41_fwup_parse_header(const uint8_t* image, std::size_t size) {
  k41_fwup_header h;
  if (size > static_cast<std::size_t>(INT_MAX)) {
    h.error = "ERROR: Update image is too large";
    return h;
  }
  if (size % 16 == 0) {
    h.header_length = 16;
    // An empty file comes here too, as 0 % 16 is 0, and is refused before image is read.
    if (size < 16) {
      h.error = "ERROR: Update image is shorter than its header";
      return h;
    }
    h.crc = be32(image + 4);
    h.version = be64(image + 8);
  } else if (size < 4) {
    h.error = "ERROR: Update image is shorter than its header";
    return h;
  } else if (be32(image) == 1) {
    h.header_length = 24;
    if (size < 24) {
      h.error = "ERROR: Update image is shorter than its header";
      return h;
    }
    h.crc = be32(image + 8);
    h.version = be64(image + 12);
    h.bootloader_flag = be32(image + 20);
  }
  if (size <= h.header_length) h.error = "ERROR: Update image holds no data after its header";
  return h;
}

k41_fwup_t::~k41_fwup_t() { fwup_stop(*this); }

std::vector<uint8_t> k41_fwup_command(const k41_fwup_t& f, const std::string& command) {
  const std::string text = f.route_text.empty() ? command : "cmd," + f.route_text + "," + command;
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// A length of 512 is written as 00 02 00 00. Without a route a full block makes 4 + 4 + 4 + 512 =
// 524 bytes.
std::vector<uint8_t> k41_fwup_block(const k41_fwup_t& f, uint32_t number, uint32_t length_field, const uint8_t* data,
                                    std::size_t length) {
  const std::string prefix = f.route_text.empty() ? std::string() : "cmd," + f.route_text + ",";
  std::vector<uint8_t> out(prefix.begin(), prefix.end());
  out.insert(out.end(), {'w', 's', 'e', 'c'});
  put_le32(out, number);
  put_le32(out, length_field);
  out.insert(out.end(), data, data + length);
  return out;
}

std::string fwup_init(k41_fwup_t& f, int socket, const std::string& address_text, const std::string& route_text,
                      int64_t try_time_us, std::vector<uint8_t> image, k41_fwup_event event) {
  // The old sender has to end before its fields are replaced. If the new image is then refused, f
  // stays freed and inactive.
  fwup_free(f);
  const k41_fwup_header h = k41_fwup_parse_header(image.data(), image.size());
  if (!h.error.empty()) return h.error;
  f.socket = socket;
  f.address_text = address_text;
  f.route_text = route_text;
  f.try_time_us = try_time_us;
  f.event = std::move(event);
  f.image = std::move(image);
  f.data_offset = h.header_length;
  f.data_length = static_cast<int>(f.image.size() - h.header_length);
  f.block_count = (f.data_length + 511) / 512;
  f.crc = h.crc;
  f.version = h.version;
  f.bootloader_flag = h.bootloader_flag;
  f.active = true;
  return {};
}

void fwup_stop(k41_fwup_t& f) {
  {
    std::lock_guard<std::mutex> lk(f.mu);
    // Set under the mutex, so the sender cannot check the flag and then fall asleep past the
    // notify.
    if (f.running && !f.stop) f.stop = true;
  }
  f.cv.notify_all();
  // A sender that ended by itself is still joinable and is joined here too. The id check keeps an
  // event handler running on the sender from joining its own thread.
  if (f.sender.joinable() && f.sender.get_id() != std::this_thread::get_id()) f.sender.join();
}

void fwup_free(k41_fwup_t& f) {
  fwup_stop(f);
  std::lock_guard<std::mutex> lk(f.mu);
  f.socket = -1;
  f.route_text.clear();
  f.address_text.clear();
  f.event = nullptr;
  f.image.clear();
  f.image.shrink_to_fit();
  f.data_offset = 0;
  f.data_length = 0;
  f.bytes_sent = 0;
  f.expected.clear();
  f.block_count = 0;
  f.erase_answers = 0;
  f.block_number = 0;
  f.version_seen = f.erase_done = f.all_sent = false;
  f.crc = 0;
  f.version = 0;
  f.bootloader_flag = 0;
  f.running = false;
  f.stop = false;
  f.tries_left = 0;
  f.request.clear();
  f.active = false;
}

uint64_t fwup_version(const k41_fwup_t& f) { return f.version; }

uint32_t fwup_bootloader_flag(const k41_fwup_t& f) { return f.bootloader_flag; }

void fwup_send(k41_fwup_t& f, const uint8_t* request, std::size_t length, int tries) {
  // The old sender must be gone before stop is cleared, or it would carry on; assigning to a
  // joinable std::thread would also end the program.
  fwup_stop(f);
  {
    std::lock_guard<std::mutex> lk(f.mu);
    f.running = true;
    f.stop = false;
    f.tries_left = tries;
    f.request.assign(request, request + length);
  }
  try {
    f.sender = std::thread(sender_main, &f);
  } catch (const std::system_error& e) {
    {
      std::lock_guard<std::mutex> lk(f.mu);
      f.running = false;
      f.stop = true;
    }
    std::fprintf(stderr, "error pthread_create %i\n", e.code().value());
    report(f, 2, 3);
    return;
  }
  report(f, 2, 0);
}

void fwup_send_version(k41_fwup_t& f) {
  f.version_seen = false;
  const std::vector<uint8_t> req = k41_fwup_command(f, "version");
  fwup_send(f, req.data(), req.size(), 5);
}

// An answer that fits no branch leaves the current sender repeating its request. version_seen,
// erase_done and all_sent close their steps, so a late duplicate does not start them again.
void fwup_run(k41_fwup_t& f, const uint8_t* data, std::size_t length) {
  if (!f.active) return;
  const std::string a = k41_answer_text(data, length);
  auto send_command = [&f](const std::string& c, int tries) {
    const std::vector<uint8_t> req = k41_fwup_command(f, c);
    fwup_send(f, req.data(), req.size(), tries);
  };
  if (!f.version_seen && contains(a, "version")) {
    fwup_stop(f);
    report(f, 1, 0);
    f.version_seen = true;
    report(f, 0, 2, f.erase_answers);
    send_command("erase_ext_flash", 5);
    return;
  }
  if (!f.erase_done && contains(a, "erasing external flash")) {
    ++f.erase_answers;
    fwup_stop(f);
    // Answers 1 and 2 each send another erase request; answer 3 starts the blocks.
    if (f.erase_answers < 3) {
      report(f, 0, 2, f.erase_answers);
      send_command("erase_ext_flash", 5);
      return;
    }
    f.block_number = 0;
    f.erase_done = true;
    send_block(f, true);
    return;
  }
  // Block answers count only once the flash is erased: before, the empty expected answer would
  // take any answer (a repeated "version") and write into flash that was never erased.
  if (f.erase_done && !f.all_sent && a.compare(0, f.expected.size(), f.expected) == 0) {
    fwup_stop(f);
    f.expected.clear();
    if (f.bytes_sent < f.data_length) {
      send_block(f, false);
    } else {
      f.all_sent = true;
      send_command("get_ext_flash_crc", 100);
    }
    return;
  }
  if (contains(a, "ext_app_crc:")) {
    fwup_stop(f);
    // The CRC is searched for as eight lower-case hex digits, so 0xAB12 has to appear as 0000ab12.
    if (contains(a, orvane::str_format("%08x", f.crc).c_str())) {
      // Drops 14 characters, the length of CR, LF and "ext_app_crc:", and hands the rest back as
      // the argument. The size check keeps substr from throwing on a shorter answer.
      send_command("bootload " + (a.size() > 14 ? a.substr(14) : std::string()), 100);
      report(f, 1, 1);
    } else {
      report(f, 1, 2);
    }
    return;
  }
  if (contains(a, "bootloading")) {
    fwup_stop(f);
    report(f, 1, 3);
    return;
  }
  if (contains(a, "bootload_error")) {
    fwup_stop(f);
    report(f, 1, 4);
  }
}
