#pragma once
// Link diagnostics without a window: the RF timing of a test packet, the radio's link-state
// answers, the retry counting and the texts of a result row and of the results file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// RF block count of an n-byte packet (64-bit arithmetic: the field takes up to 2147483647).
uint8_t k41_rf_blocks(int64_t n, int* remainder = nullptr);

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
  int tx_bytes = 0;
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
