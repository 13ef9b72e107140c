#pragma once
// Configuration get: the radio announces the size and block size of its configuration, then sends
// every block in an answer of its own; the blocks are reassembled and handed to on_data.
// Besides the protocol's own error steps: (2, 3) a block size of 0, (2, 4) a block whose length is
// not its share of the body (the block size, the rest for the last block) or runs past its answer. Answers too short for their fields are
// ignored, so the resends recover.
#include <cstdint>
#include <functional>
#include <memory>

#include "link/transfer_common.h"

namespace orvane {

class discover_get_config : public transfer_base {
 public:
  transfer_timer_t start_timer;
  uint64_t start_resends = 0;
  int32_t start_period_ms = 5000;
  epacket_ptr start_request;
  transfer_timer_t burst_timer;
  uint64_t burst_resends = 0;
  int32_t burst_period_ms = 2000;
  epacket_ptr burst_request;
  transfer_timer_t gap_timer;
  uint64_t gap_timeout_ms = 5000;
  uint32_t block_size = 0;
  uint32_t received = 0;
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> data;
  std::unique_ptr<transfer_block_t[]> blocks;
  uint32_t block_count = 0;
  // Largest announced size that is accepted; a larger one is a local failure (1, 2).
  uint32_t max_size = 16u << 20;

  std::function<void(double)> on_progress;
  std::function<void(int kind, int step, const char* text)> on_error;
  std::function<void()> on_started;
  std::function<void()> on_cancelled;
  std::function<void(unsigned char* bytes, unsigned size)> on_data;

  explicit discover_get_config(const conninfo_t& connection);
  ~discover_get_config();

  void start();
  bool reply(const conninfo_t& from, const uint8_t* payload, uint32_t length);
  void cancel();
  void cleanup();

  static constexpr uint64_t MAX_RESENDS = 3;
  static constexpr int64_t START_ANSWER_PAUSE_US = 800;

 private:
  int start_tick();
  int burst_tick();
  int gap_tick();
  void on_start_answer(const conninfo_t& from, const transfer_answer& a);
  void on_block_answer(const conninfo_t& from, const transfer_answer& a);
  // Ends the run with an error; false when the caller must leave at once.
  bool fail(int kind, int step, const std::string& text = {});
  bool finish(const conninfo_t& from);

  uint32_t filled_ = 0;         // slots holding a block
  bool awaiting_start_ = false;  // only the first start answer of a run acts
};

}  // namespace orvane
