/*
 * Turns ping sessions into text and reads such text back. One side writes a session's settings as
 * an IP list line and parses such lines into entries; the other formats counters and request
 * history as CSV. To load a list, the steps are ping_read_file, then iplist_lines, then
 * iplist_line_parse on each line. A summary report needs one duplicates decision, from
 * report_has_duplicates, passed to both report_header and report_summary_line, or the columns do
 * not line up.
 */
#include "ping_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/eaddr.h"
#include "common/efile.h"
#include "common/estring.h"

using orvane::str_format;

// The column order is a contract: iplist_line writes its 13 values in this order and
// iplist_line_parse picks them by index.
const char* const IPLIST_HEADER =
    "target_ip,source_ip,count,timeout,size,interval,inner_delay_micros,ttl,continuous,rand_data,"
    "wait_ping_reply_timeo,ping_adaptive,enabled\n";
const char* const REPORT_HEADER = "Target,Source,Lost,Total,Percent Lost\n";
const char* const REPORT_SEPARATOR = ",,,\n";
const char* const REPORT_DETAIL_HEADER =
    "Target,Source,Status,Size,Time (Milliseconds),Timeout,TTL,Sent Timestamp,Timestamp(Received/Lost)\n";

namespace {
const char* flag(bool v) { return v ? "true" : "false"; }

// strtoul with a 32-bit unsigned long: above 4294967295 (or negative) reads as 4294967295.
uint64_t read_u32(const std::string& text) {
  // strtoull sets errno on failure but does not clear it, so a stale ERANGE would turn a good
  // number into the cap. Text without digits reads as 0, and "-1" wraps to the 64-bit maximum,
  // which the second test caps.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v > 4294967295ULL) return 4294967295ULL;
  return v;
}
}  // namespace

std::string iplist_line(const session_t& s) {
  const ping_settings_t& st = s.settings;
  return str_format("%s,%s,%llu,%llu,%llu,%llu,%llu,%llu,%s,%s,%s,%s,%s\n", orvane::ip_u32_to_text(s.target).c_str(),
                    orvane::ip_u32_to_text(s.source).c_str(), static_cast<unsigned long long>(st.count),
                    static_cast<unsigned long long>(st.timeout), static_cast<unsigned long long>(st.size),
                    static_cast<unsigned long long>(st.interval), static_cast<unsigned long long>(st.inner_delay),
                    static_cast<unsigned long long>(st.ttl), flag(st.continuous), flag(st.rand_data),
                    flag(st.wait_reply), flag(st.adaptive), flag(st.enabled));
}

std::vector<std::string> iplist_lines(const std::string& data) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    // "a\r\n\nb" gives "a", "" and "b". Blank lines are kept, so an index in the result matches
    // the position in the file.
    std::size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

// Writes *out only after the last check, so a rejected line leaves the caller's entry as it was.
// The source address in f[1] is not read back.
bool iplist_line_parse(const std::string& line, iplist_entry_t* out) {
  const std::vector<std::string> f = orvane::str_split(line, ",", 0);
  if (f.size() < 12) return false;
  if (!ping_engine::ipv4_text_valid(f[0], false)) return false;
  ping_settings_t st;
  st.count = read_u32(f[2]);
  st.timeout = read_u32(f[3]);
  st.size = read_u32(f[4]);
  st.interval = read_u32(f[5]);
  st.inner_delay = read_u32(f[6]);
  st.ttl = read_u32(f[7]);
  st.continuous = f[8] == "true";
  st.rand_data = f[9] == "true";
  st.wait_reply = f[10] == "true";
  st.adaptive = f[11] == "true";
  // The thirteenth field is optional: a line with 12 fields counts as enabled.
  st.enabled = f.size() < 13 || f[12] == "true";
  // A count without digits was read as 0 and fails here. Timeout, interval and inner delay have no
  // range beyond the 32-bit cap.
  if (st.count < 1 || st.size < 4 || st.size > 1450 || st.ttl > 255) return false;
  out->target = f[0];
  out->settings = st;
  return true;
}

bool report_has_duplicates(const std::vector<std::unique_ptr<session_t>>& sessions) {
  for (const auto& s : sessions)
    if (s && s->duplicates) return true;
  return false;
}

std::string report_header(bool duplicates) {
  std::string h = REPORT_HEADER;
  // The header ends in "\n", so the new column goes in just before that last character.
  if (duplicates) h.insert(h.size() - 1, ",Duplicates");
  return h;
}

std::string report_summary_line(const session_t& s, bool duplicates) {
  const std::string target = csv_field(orvane::ip_u32_to_text(s.target));
  const std::string source = csv_field(orvane::ip_u32_to_text(s.source));
  const unsigned long long lost = s.lost, received = s.received;
  // The text carries its own leading comma, so leaving it empty adds no column.
  const std::string copies = duplicates ? str_format(",%llu", static_cast<unsigned long long>(s.duplicates)) : "";
  // Nothing finished yet: the percentage field stays empty instead of showing a loss rate for zero
  // requests.
  if (lost + received == 0)
    return str_format("%s,%s,%llu,%llu,%s\n", target.c_str(), source.c_str(), lost, lost + received, copies.c_str());
  double percent;
  {
    // Both counters are read under one lock so that they belong together; the const_cast is there
    // because locking changes the mutex of a const session.
    std::lock_guard g(const_cast<session_t&>(s).last.lock);
    const uint64_t total = s.last.received + s.last.lost;
    // The percentage comes from the counters in last, not from the session totals printed beside
    // it: 1 lost of 4 gives 25.00. They can be zero while the totals are not, hence the guard.
    percent = total ? static_cast<double>(s.last.lost) / static_cast<double>(total) * 100.0 : 0.0;
  }
  return str_format("%s,%s,%llu,%llu,%.2lf%s\n", target.c_str(), source.c_str(), lost, lost + received, percent,
                    copies.c_str());
}

std::string report_detail_lines(const session_t& s) {
  const std::string target = csv_field(orvane::ip_u32_to_text(s.target));
  const std::string source = csv_field(orvane::ip_u32_to_text(s.source));
  std::string out;
  // A status other than 1 is reported as lost and takes its final timestamp from lost_us. Size,
  // timeout and TTL come from the session's settings, so they repeat on each line.
  for (const ping_request_t& r : s.history) {
    const bool received = r.status == 1;
    out += str_format("%s,%s,%s,%lli,%lf,%lli,%lli,%s,%s\n", target.c_str(), source.c_str(),
                      received ? "Recieved" : "Lost", static_cast<long long>(s.settings.size),
                      static_cast<double>(r.rtt_us) / 1000.0, static_cast<long long>(s.settings.timeout),
                      static_cast<long long>(s.settings.ttl), csv_field(ping_time_text_us(r.sent_us)).c_str(),
                      csv_field(ping_time_text_us(received ? r.received_us : r.lost_us)).c_str());
  }
  return out;
}

std::string ping_default_file_name(const char* extension) {
  const time_t now = std::time(nullptr);
  tm t{};
  ::localtime_r(&now, &t);
  return str_format("%04d.%02d.%02d_%02d.%02d.%02d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                    t.tm_sec, extension);
}

int ping_read_file(const std::string& path, std::string* data) {
  const orvane::unique_file f = orvane::open_picked_file(path);
  if (!f) return 1;
  struct stat st{};
  // A failed fstat also returns 2. Up to here *data is untouched; a later return of 3 leaves it
  // partly filled.
  if (::fstat(fileno(f.get()), &st) != 0 || st.st_size == 0) return 2;
  data->clear();
  char buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    data->append(buf, n);
    // A short block means end of file or an error, which ferror tells apart after the loop.
    if (n < sizeof buf) break;
    if (data->size() > (64u << 20)) return 3;  // far beyond any list of 65,536 targets
  }
  return std::ferror(f.get()) != 0 ? 3 : 0;
}
