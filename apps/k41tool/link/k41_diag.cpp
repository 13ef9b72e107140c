/*
 * Calculates and parses for the link test, and sends nothing itself. The timing functions turn a
 * packet length and radio settings into a time-out. Incoming bytes are sorted by kind first, then
 * matched against the ledger, which tells a fresh answer from one owed to an earlier copy; the
 * text of a getstate answer can then be split into fields. The ledger needs an order of calls:
 * sent() for each transmission, check() for an answer, then answered() when the verdict is acts.
 */
#include "k41_diag.h"

#include "common/estring.h"
#include "config/k41_numbers.h"
#include "link/k41_packet.h"

#include <charconv>
#include <vector>

// For n = 100 the length grows to 102, then to 105, which is 8 blocks with remainder 9, so 8 + 1 +
// 2 = 11. At n = 2952 the sum is 253 + 0 + 2 = 255; 2953 leaves remainder 9 and gives 256, which
// would be 0 in 8 bits.
int64_t k41_rf_blocks_wide(int64_t n, int* remainder) {
  if (n > 0) n += 2;
  n += (n / 96) * 3;
  const int r = static_cast<int>(n % 12);
  if (remainder) *remainder = r;
  return n / 12 + (r >= 9 ? 1 : 0) + 2;
}

uint8_t k41_rf_blocks(int64_t n, int* remainder) { return static_cast<uint8_t>(k41_rf_blocks_wide(n, remainder)); }

std::optional<uint32_t> k41_rf_byterate(const k41_rf_inputs& in) {
  static const uint32_t k37_rates[5] = {0, 600, 1200, 2400, 4800};
  static const uint32_t rates[5] = {0, 600, 1562, 3125, 6250};
  // Rejecting 0 also keeps the zero entry of both tables from becoming the divisor in
  // k41_rf_timeout.
  if (in.chspace < 1 || in.chspace > 4) return std::nullopt;
  return in.k37 && in.model_id != 3 ? k37_rates[in.chspace] : rates[in.chspace];
}

std::optional<uint32_t> k41_rf_timeout(int reps_minus_one, int length, bool long_form, bool reply,
                                       const k41_rf_inputs& in, std::string* console) {
  const std::optional<uint32_t> rate = k41_rf_byterate(in);
  if (!rate) return std::nullopt;
  const uint64_t reps = static_cast<uint64_t>(reps_minus_one) + 1;
  // Rounded up to whole milliseconds: 100 bytes at rate 1562 take (100000 + 1561) / 1562 = 65.
  const uint64_t t = (static_cast<uint64_t>(length) * 1000 + *rate - 1) / *rate;
  const uint64_t a = (33000 + *rate - 1) / *rate + in.short_delay;
  // Delays, packet time and the optional reply time count once per repetition, the final 100 only
  // once.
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
  // -999.0 marks an unreadable value, which k41_diag_row_texts shows as NA.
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
    // This prefix must be tested before the plain rx one, which would match it too.
    s.kind = GETSTATE_RX_ERROR;
    s.counter = f.size() == 2 ? int_field(f[1]) : 0;
  } else if (begins("\r\nrx")) {
    s.kind = GETSTATE_RX;
  } else if (begins("\r\nacked")) {
    // An answer with too few fields keeps GETSTATE_NONE and the default values, and no missing
    // field is read.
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

// The cut to 8 bits carries the step over a counter wrap: last 250 and now 3 give -247, which
// becomes 9.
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
          orvane::str_format("%llu", static_cast<unsigned long long>(c.tx_bytes)),
          rssi(c.rssi_local),
          rssi(c.rssi_remote)};
}

std::string k41_diag_csv_line(const k41_diag_counts& c) {
  // The fields must stay in the order of k41_diag_csv_header. An unreadable RSSI is written as
  // -999 here, not as NA.
  return orvane::str_format("\"%s\",%i,%i,%i,%i,%.02f,%llu,%.0f,%.0f\n", c.connect_path.c_str(), c.connect_count,
                            c.iterations, c.acks, c.retries, k41_diag_percent(c),
                            static_cast<unsigned long long>(c.tx_bytes), c.rssi_local,
                            c.rssi_remote);
}

k41_answer_kind k41_classify_answer(const uint8_t* data, std::size_t length) {
  if (k41_is_script_done(data, length)) return k41_answer_kind::script_done;
  const std::string t = k41_answer_text(data, length);
  // The rx prefix covers rxerr as well; k41_parse_getstate separates them later.
  for (const char* state : {"\r\ntx", "\r\nrx", "\r\nacked", "\r\nidle"})
    if (t.rfind(state, 0) == 0) return k41_answer_kind::getstate;
  const std::optional<std::string> isconn = k41_isconn_text(data, length);
  if (isconn && isconn->find_first_of("012") != std::string::npos) return k41_answer_kind::isconn;
  return k41_answer_kind::none;
}

k41_answer_kind k41_step_answer_kind(int step) {
  switch (step) {
    case UDP_JOB_DIAGNOSTIC_INIT_SETCON:
    case UDP_JOB_DIAGNOSTIC_INIT_DISCONNECT:
    case UDP_JOB_DIAGNOSTIC_SETCON:
    case UDP_JOB_DIAGNOSTIC_CONNECT:
    case UDP_JOB_DIAGNOSTIC_SENDDIAG: return k41_answer_kind::script_done;
    case UDP_JOB_DIAGNOSTIC_SETCON_ISCONN:
    case UDP_JOB_DIAGNOSTIC_ISCONN: return k41_answer_kind::isconn;
    case UDP_JOB_DIAGNOSTIC_GETSTATE: return k41_answer_kind::getstate;
    default: return k41_answer_kind::none;
  }
}

void k41_diag_ledger::owe(k41_answer_kind kind, int count, int64_t now_us) {
  if (count <= 0) return;
  const auto k = static_cast<std::size_t>(kind);
  // All debts of one kind share one deadline, so a new debt also prolongs the older ones.
  owed_[k] += count;
  owed_until_[k] = now_us + expiry_us_;
}

void k41_diag_ledger::sent(int step, int row, bool resend, int64_t now_us, int64_t expiry_us) {
  if (resend && open_ && step == step_ && row == row_) {
    ++copies_;
    return;
  }
  // A request given up unanswered still has every copy's answer on the way.
  if (open_) owe(kind_, copies_, now_us);
  // The old request's debt is booked before these fields change, because owe() reads the old kind,
  // copies and expiry.
  step_ = step;
  row_ = row;
  kind_ = k41_step_answer_kind(step);
  open_ = true;
  copies_ = 1;
  expiry_us_ = expiry_us;
}

// Expired debts go first, then owed answers are counted off, and only then is the open request
// compared. With three copies sent, the first answer acts, answered() books two, and the next two
// of that kind return owed. The request stays open until answered() is called.
k41_diag_ledger::verdict k41_diag_ledger::check(k41_answer_kind kind, int64_t now_us) {
  for (std::size_t k = 0; k < owed_.size(); ++k)
    if (owed_[k] > 0 && now_us >= owed_until_[k]) owed_[k] = 0;
  // An answer of a kind still owed pays that debt first, whatever step waits now.
  const auto k = static_cast<std::size_t>(kind);
  if (kind != k41_answer_kind::none && owed_[k] > 0) {
    --owed_[k];
    return owed;
  }
  if (!open_) return late;
  if (kind != kind_ || kind == k41_answer_kind::none) return other_kind;
  return acts;
}

void k41_diag_ledger::answered(int64_t now_us) {
  if (!open_) return;
  open_ = false;
  // With a single copy the count is 0 and owe() leaves the deadline alone.
  owe(kind_, copies_ - 1, now_us);
}
