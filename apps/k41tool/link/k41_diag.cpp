#include "k41_diag.h"

#include "common/estring.h"
#include "config/k41_numbers.h"

#include <charconv>
#include <vector>

uint8_t k41_rf_blocks(int64_t n, int* remainder) {
  if (n > 0) n += 2;
  n += (n / 96) * 3;
  const int r = static_cast<int>(n % 12);
  if (remainder) *remainder = r;
  return static_cast<uint8_t>(n / 12 + (r >= 9 ? 1 : 0) + 2);
}

std::optional<uint32_t> k41_rf_byterate(const k41_rf_inputs& in) {
  static const uint32_t k37_rates[5] = {0, 600, 1200, 2400, 4800};
  static const uint32_t rates[5] = {0, 600, 1562, 3125, 6250};
  if (in.chspace < 1 || in.chspace > 4) return std::nullopt;
  return in.k37 && in.model_id != 3 ? k37_rates[in.chspace] : rates[in.chspace];
}

std::optional<uint32_t> k41_rf_timeout(int reps_minus_one, int length, bool long_form, bool reply,
                                       const k41_rf_inputs& in, std::string* console) {
  const std::optional<uint32_t> rate = k41_rf_byterate(in);
  if (!rate) return std::nullopt;
  const uint64_t reps = static_cast<uint64_t>(reps_minus_one) + 1;
  const uint64_t t = (static_cast<uint64_t>(length) * 1000 + *rate - 1) / *rate;
  const uint64_t a = (33000 + *rate - 1) / *rate + in.short_delay;
  const uint64_t result = reps * ((long_form ? in.long_delay : in.short_delay) + in.tx_delay + t) +
                          (reply ? reps * a : 0) + 100;
  const uint32_t out = static_cast<uint32_t>(result);
  if (console)
    *console = orvane::str_format(
        "rf_byterate = %u : len = %i : _timeout %u : _ttimeout %u : reps %u : ldly %u : sdly %u : tdly %u : ack %i\n",
        *rate, length, out, static_cast<unsigned>(t), static_cast<unsigned>(reps), in.long_delay, in.short_delay,
        in.tx_delay, reply ? 1 : 0);
  return out;
}

namespace {

int int_field(const std::string& f) {
  int32_t v = 0;
  return k41_read_int32(f, v) ? v : 0;
}

double real_field(const std::string& f) {
  double v = 0;
  if (!k41_read_double(f, v)) return -999.0;
  return static_cast<double>(static_cast<float>(v));  // read in single precision
}

}  // namespace

k41_getstate k41_parse_getstate(const std::string& a) {
  k41_getstate s;
  const std::vector<std::string> f = orvane::str_split(a, ",", 0xFFFFFFFFu);
  auto begins = [&a](const char* p) { return a.rfind(p, 0) == 0; };
  if (begins("\r\ntx")) {
    s.kind = GETSTATE_TX;
  } else if (begins("\r\nrxerr")) {
    s.kind = GETSTATE_RX_ERROR;
    s.counter = f.size() == 2 ? int_field(f[1]) : 0;
  } else if (begins("\r\nrx")) {
    s.kind = GETSTATE_RX;
  } else if (begins("\r\nacked")) {
    if (f.size() >= 6) {
      s.kind = GETSTATE_ACKED;
      s.counter = int_field(f[1]);
      s.link = int_field(f[2]);
      s.rssi_local = real_field(f[4]);
      s.rssi_remote = real_field(f[5]);
    }
  } else if (begins("\r\nidle")) {
    if (f.size() >= 4) {
      s.kind = GETSTATE_IDLE;
      s.counter = int_field(f[1]);
      s.link = int_field(f[2]);
      s.rssi_local = real_field(f[3]);
    }
  }
  return s;
}

void k41_diag_counts::clear_results() {
  const std::string path = connect_path;
  *this = k41_diag_counts{};
  connect_path = path;
}

int k41_retry_step(uint8_t last, uint8_t now) { return static_cast<uint8_t>(now - last); }

double k41_diag_percent(const k41_diag_counts& c) {
  // No iterations yet: nothing to divide, so no retries in percent.
  return c.iterations == 0 ? 0.0 : static_cast<double>(c.retries) / c.iterations * 100.0;
}

std::array<std::string, 9> k41_diag_row_texts(const k41_diag_counts& c) {
  auto rssi = [](double v) { return v > -999.0 ? orvane::str_format("%.0f", v) : std::string("NA"); };
  return {c.connected ? "Connected" : "Not Connected",
          orvane::str_format("%i", c.connect_count),
          orvane::str_format("%i", c.iterations),
          orvane::str_format("%i", c.acks),
          orvane::str_format("%i", c.retries),
          orvane::str_format("%% %.2f", k41_diag_percent(c)),
          orvane::str_format("%i", c.tx_bytes),
          rssi(c.rssi_local),
          rssi(c.rssi_remote)};
}

std::string k41_diag_csv_line(const k41_diag_counts& c) {
  return orvane::str_format("\"%s\",%i,%i,%i,%i,%.02f,%i,%.0f,%.0f\n", c.connect_path.c_str(), c.connect_count,
                            c.iterations, c.acks, c.retries, k41_diag_percent(c), c.tx_bytes, c.rssi_local,
                            c.rssi_remote);
}
