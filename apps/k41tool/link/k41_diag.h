#pragma once
// Link diagnostics without a window: the RF timing of a test packet, the radio's link-state
// answers, the retry counting and the texts of a result row and of the results file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// RF block count of an n-byte packet, kept to its low 8 bits as the radio counts it.
uint8_t k41_rf_blocks(int64_t n, int* remainder = nullptr);
// The same count before the cut to 8 bits.
int64_t k41_rf_blocks_wide(int64_t n, int* remainder = nullptr);
// The largest packet whose block count fits 8 bits (255 blocks); a larger one would wrap the
// count and shrink the RF time-out.
inline constexpr int k41_diag_bytes_max = 2952;

struct k41_rf_inputs {
  uint32_t long_delay = 0, short_delay = 0, tx_delay = 0;
  int chspace = 0;
  bool k37 = false;
  int model_id = 0;
};
// Byte rate of the channel spacing; nothing for a "chspace" outside 1 to 4.
std::optional<uint32_t> k41_rf_byterate(const k41_rf_inputs& in);
// RF time-out in milliseconds; nothing without a byte rate. The console line goes to *console.
std::optional<uint32_t> k41_rf_timeout(int reps_minus_one, int length, bool long_form, bool reply,
                                       const k41_rf_inputs& in, std::string* console = nullptr);

enum k41_getstate_kind { GETSTATE_NONE, GETSTATE_TX, GETSTATE_RX, GETSTATE_RX_ERROR, GETSTATE_ACKED, GETSTATE_IDLE };
struct k41_getstate {
  k41_getstate_kind kind = GETSTATE_NONE;
  int counter = 0;
  int link = 0;
  double rssi_local = -999.0;
  double rssi_remote = -999.0;
};
k41_getstate k41_parse_getstate(const std::string& answer);

// A row's results.
struct k41_diag_counts {
  std::string connect_path;
  uint64_t state_since_us = 0;
  bool connected = false;
  uint64_t tx_bytes = 0;
  int acks = 0;
  int retries = 0;
  int iterations = 0;
  int connect_count = 0;
  int rx_errors = 0;
  double rssi_local = 0.0;
  double rssi_remote = 0.0;
  // Every field but the path back to 0.
  void clear_results();
};

// Retries of a row: the counter's step since the last counted answer, modulo 256.
int k41_retry_step(uint8_t last, uint8_t now);
// Columns 1 to 9 of a result row.
std::array<std::string, 9> k41_diag_row_texts(const k41_diag_counts& c);
// Percent of retries over iterations; 0 without iterations.
double k41_diag_percent(const k41_diag_counts& c);
inline constexpr const char* k41_diag_csv_header =
    "connect_path,connect_count,iterations,acks,retries,percent_retries,tx_bytes,rssi_local,rssi_remote\n";
std::string k41_diag_csv_line(const k41_diag_counts& c);

// The kind of a link-test answer: what request it can answer. Answers carry no request number.
enum class k41_answer_kind { none, script_done, isconn, getstate };
k41_answer_kind k41_classify_answer(const uint8_t* data, std::size_t length);
// The answer kind a link-test step waits for (steps 21 to 28); none for other steps.
k41_answer_kind k41_step_answer_kind(int step);

// The link test's request in flight: its step, the row it was sent for and its copies. An answer
// acts only in the step that asked for it, once; an answer that comes while nothing waits, or
// that may belong to an earlier copy of the same kind, is ignored (a resend asks again).
class k41_diag_ledger {
 public:
  enum verdict { acts, late, other_kind, owed };
  // A request went out; resend: the same step for the same row was sent again after its time-out.
  // Answers owed to earlier copies are forgotten expiry_us after their request was answered.
  void sent(int step, int row, bool resend, int64_t now_us, int64_t expiry_us);
  // What the answer does; an owed answer is counted off.
  verdict check(k41_answer_kind kind, int64_t now_us);
  // The request got its answer: later answers of its copies are owed.
  void answered(int64_t now_us);
  bool open() const { return open_; }
  int step() const { return step_; }
  int row() const { return row_; }
  int owed_of(k41_answer_kind kind) const { return owed_[static_cast<std::size_t>(kind)]; }
  void clear() { *this = k41_diag_ledger(); }

 private:
  int step_ = 0;
  int row_ = -1;
  k41_answer_kind kind_ = k41_answer_kind::none;
  bool open_ = false;
  int copies_ = 0;
  int64_t expiry_us_ = 0;
  std::array<int, 4> owed_{};
  std::array<int64_t, 4> owed_until_{};
  void owe(k41_answer_kind kind, int count, int64_t now_us);
};
