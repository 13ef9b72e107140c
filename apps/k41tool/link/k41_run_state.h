#pragma once
// The job loop's state of one run, shared by the step files of the engine.
#include "frm_main.h"

struct frm_main::run_state {
  bool direct = true;
  int retry_step = 0;
  bool retry_enabled = false;
  int retry_count = 0;
  int retry_limit = 0;
  int64_t retry_timeout = 0;
  int64_t send_time = 0;
  bool pausing = false;
  int64_t pause_length = 0;
  int64_t pause_start = 0;
  // The datagram in hand did not fit the receive buffer.
  bool cut = false;
  // The job's own retry limit, while the read-back after an install runs with its own.
  int job_retry_limit = 0;
  bool install_readback = false;
};
