// Job steps 21 to 28: the link test of every listed radio in turn.
#include "frm_main.h"
#include "link/k41_run_state.h"

#include "common/estring.h"
#include "common/etime.h"
#include "controls/earrayctrl.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void print(const std::string& line) {
  // The line carries its own newline; the flush makes it appear at once even when stdout is
  // buffered.
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

const char* state_name(k41_getstate_kind k) {
  switch (k) {
    case GETSTATE_TX: return "GETSTATE_TX";
    case GETSTATE_RX: return "GETSTATE_RX";
    case GETSTATE_RX_ERROR: return "GETSTATE_RX_ERROR";
    case GETSTATE_ACKED: return "GETSTATE_ACKED";
    case GETSTATE_IDLE: return "GETSTATE_IDLE";
    default: return "GETSTATE_NONE";
  }
}

}  // namespace

// Enters the request in the ledger before anything is sent. The step is marked as waiting up front
// and taken back to UDP_JOB_NONE when a needed GUI value cannot be had, or when a command sent
// through send_r returns -2.
void frm_main::diag_step(udp_send_t& ctx, unsigned* waiting, int step, bool retry, int64_t retry_timeout_us) {
  *waiting = static_cast<unsigned>(step);
  // Answers act only for the request that asked: its step and the row it was sent for.
  diag_ledger.sent(step, diag_row, retry, orvane::steady_us(), retry_timeout_us);
  auto send_r = [&](const std::string& cmd) {
    if (udp_send(ctx, cmd, false, true, nullptr, 0) == -2) *waiting = UDP_JOB_NONE;
  };
  switch (step) {
    case UDP_JOB_DIAGNOSTIC_INIT_SETCON:
    case UDP_JOB_DIAGNOSTIC_SETCON: {
      const auto path = gui_value<std::string>([this] {
        diagnostic_stats* s = diag_record(diag_row);
        return s ? s->connect_path : std::string();
      });
      if (!path) {
        *waiting = UDP_JOB_NONE;
        return;
      }
      send_r("active setcon " + *path);
      return;
    }
    case UDP_JOB_DIAGNOSTIC_INIT_DISCONNECT:
      send_r("disconnect");
      return;
    case UDP_JOB_DIAGNOSTIC_SETCON_ISCONN:
    case UDP_JOB_DIAGNOSTIC_ISCONN:
      udp_send(ctx, "isconn", false, false, nullptr, 0);
      return;
    case UDP_JOB_DIAGNOSTIC_CONNECT:
      send_r("connect");
      return;
    case UDP_JOB_DIAGNOSTIC_SENDDIAG: {
      const auto bytes = gui_value<int>([this] { return edit_diag_bytes->GetData().toInt(); });
      if (!bytes) {
        *waiting = UDP_JOB_NONE;
        return;
      }
      send_r(orvane::str_format("senddiag %i", *bytes));
      return;
    }
    case UDP_JOB_DIAGNOSTIC_GETSTATE:
      udp_send(ctx, "getstate", false, false, nullptr, 0);
      return;
    default:
      return;
  }
}

// Moves to the next row, or ends the run after the last pass. With 3 rows and diag_iterations = 2,
// leaving row 2 wraps to row 0 and makes diag_pass 1; the second wrap makes it 2 and ends the run.
// In infinite mode passes are not counted, so the run does not end here.
void frm_main::diag_advance(udp_send_t& ctx, unsigned& waiting, run_state& st) {
  (void)ctx;
  (void)st;
  const auto ended = gui_value<bool>([this] {
    diag_table->CancelCursor();
    diag_table->ClearSelection();
    bool end = false;
    if (++diag_row >= diag_table->GetCount()) {
      diag_row = 0;
      if (!diag_infinite) ++diag_pass;
      if (!diag_infinite && diag_pass >= diag_iterations) end = true;
    }
    if (!end) diag_table->Select(diag_row);
    return end;
  });
  if (!ended) return;
  if (*ended) {
    waiting = UDP_JOB_NONE;
    // The run ends through the panel's own stop path, as if "Stop Tests" were pressed.
    post([this] { QTimer::singleShot(1, this, [this] { diag_start_stop(); }); });
    return;
  }
  // From here on a row starts at SETCON; the two INIT steps belong to the opening round over all
  // rows.
  request_deferred(UDP_JOB_DIAGNOSTIC_SETCON, timing.pause_500ms_us);
}

// Drives the test as a state machine, one accepted answer per transition. The opening round sets
// and disconnects each row. After that a row goes from SETCON to SETCON_ISCONN, then straight to
// SENDDIAG if connected, otherwise through CONNECT and ISCONN first. SENDDIAG leads to GETSTATE,
// which is polled until the packet has an outcome, and diag_advance then picks the next row.
void frm_main::diag_answer(udp_send_t& ctx, unsigned& waiting, run_state& st, const uint8_t* data,
                           std::size_t length) {
  const int step = static_cast<int>(waiting);
  const k41_answer_kind answer_kind = k41_classify_answer(data, length);
  const int64_t arrived = orvane::steady_us();
  const k41_diag_ledger::verdict verdict = diag_ledger.check(answer_kind, arrived);
  // The step is compared as well, since the waiting step may differ from the one the ledger holds;
  // such an answer is printed as late.
  if (verdict != k41_diag_ledger::acts || diag_ledger.step() != step) {
    // A late or repeated answer, or one of another request: it belongs to no step that waits.
    std::string text = k41_answer_text(data, length);
    // Getstate answers begin with a line break, which would split the console line.
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    print(orvane::str_format("DC: %s answer ignored in %s (row %i): %s\n",
                             verdict == k41_diag_ledger::owed         ? "owed"
                             : verdict == k41_diag_ledger::other_kind ? "unasked"
                                                                      : "late",
                             udp_job_name(step), diag_ledger.row(), text.c_str()));
    return;
  }
  const bool done = answer_kind == k41_answer_kind::script_done;
  // Every answer below acts once: the request it answered is closed first.
  diag_ledger.answered(arrived);
  // Results go to the row the request was sent for, not to whatever diag_row holds now. The ledger
  // keeps this number after answered().
  const int row = diag_ledger.row();
  auto with_record = [this, row](std::function<void(diagnostic_stats&)> fn) {
    return gui_section([this, fn, row] {
      // If the row no longer has a record, the result is dropped without an error.
      if (diagnostic_stats* s = diag_record(row)) {
        fn(*s);
        diag_row_show(row, *s);
      }
    });
  };
  switch (step) {
    case UDP_JOB_DIAGNOSTIC_INIT_SETCON:
      if (done) run_step_now(ctx, waiting, st, UDP_JOB_DIAGNOSTIC_INIT_DISCONNECT);
      return;
    case UDP_JOB_DIAGNOSTIC_INIT_DISCONNECT: {
      if (!done) return;
      // Steps through the rows during the opening round: false means another row is left, true
      // means the last one is done and diag_row is back at 0 for the test proper.
      const auto last = gui_value<bool>([this] {
        if (++diag_row < diag_table->GetCount()) return false;
        diag_row = 0;
        return true;
      });
      if (!last) return;
      request_deferred(*last ? UDP_JOB_DIAGNOSTIC_SETCON : UDP_JOB_DIAGNOSTIC_INIT_SETCON, timing.pause_400ms_us);
      return;
    }
    case UDP_JOB_DIAGNOSTIC_SETCON:
      if (done) run_step_now(ctx, waiting, st, UDP_JOB_DIAGNOSTIC_SETCON_ISCONN);
      return;
    case UDP_JOB_DIAGNOSTIC_CONNECT:
      if (!done) return;
      with_record([](diagnostic_stats& s) { ++s.connect_count; });
      request_deferred(UDP_JOB_DIAGNOSTIC_ISCONN, timing.pause_1000ms_us);
      return;
    case UDP_JOB_DIAGNOSTIC_SENDDIAG:
      if (!done) return;
      // Counts an iteration when the send script is done, before its outcome is known; this is the
      // divisor of the retry percentage.
      with_record([](diagnostic_stats& s) { ++s.iterations; });
      run_step_now(ctx, waiting, st, UDP_JOB_DIAGNOSTIC_GETSTATE);
      return;
    default:
      break;
  }
  if (step == UDP_JOB_DIAGNOSTIC_SETCON_ISCONN || step == UDP_JOB_DIAGNOSTIC_ISCONN) {
    // Only a connection-state answer: a late script-done answer holds digits too.
    const std::optional<std::string> a = k41_isconn_text(data, length);
    if (!a) return;
    // The digits are looked for in the order 0, 1, 2 anywhere in the text, so a 0 wins over the
    // others.
    const int state = a->find('0') != std::string::npos   ? 0
                      : a->find('1') != std::string::npos ? 1
                      : a->find('2') != std::string::npos ? 2
                                                          : -1;
    if (state < 0) return;
    const auto was = gui_value<bool>([this, state, row] {
      diagnostic_stats* s = diag_record(row);
      if (!s) return false;
      const bool before = s->connected;
      // State 2, connecting, is stored as not connected.
      s->connected = state == 1;
      diag_row_show(row, *s);
      return before;
    });
    if (!was) return;
    if (step == UDP_JOB_DIAGNOSTIC_SETCON_ISCONN) {
      if (state == 0 && !*was) print("SETCON_ISCONN: Not Connected\n");
      if (state == 1 && !*was) print("SETCON_ISCONN: Connected\n");
      if (state == 2) print("SETCON_ISCONN: Connecting\n");
      // Before a connect was tried, connecting is treated like not connected and leads to CONNECT.
      run_step_now(ctx, waiting, st, state == 1 ? UDP_JOB_DIAGNOSTIC_SENDDIAG : UDP_JOB_DIAGNOSTIC_CONNECT);
      return;
    }
    // After the connect command, state 0 gives the row up for this pass, while connecting asks
    // again after a pause.
    if (state == 0) diag_advance(ctx, waiting, st);
    else if (state == 1) run_step_now(ctx, waiting, st, UDP_JOB_DIAGNOSTIC_SENDDIAG);
    else request_deferred(UDP_JOB_DIAGNOSTIC_ISCONN, timing.pause_1000ms_us);
    return;
  }
  if (step != UDP_JOB_DIAGNOSTIC_GETSTATE) return;
  const k41_getstate gs = k41_parse_getstate(k41_answer_text(data, length));
  const int64_t now = orvane::steady_us();
  struct outcome_t {
    bool timed_out = false;
    bool ok = false;
  };
  const auto out = gui_value<outcome_t>([this, gs, now, row] {
    outcome_t o;
    diagnostic_stats* s = diag_record(row);
    if (!s) return o;
    o.ok = true;
    // The first getstate answer for a packet starts the clock, and 0 means it is not running. Once
    // more than packet_timeout_us has passed, the answer's content is ignored, even an ack, and
    // the clock is cleared for the next packet.
    if (s->state_since_us == 0) {
      s->state_since_us = static_cast<uint64_t>(now);
    } else if (now - static_cast<int64_t>(s->state_since_us) > timing.packet_timeout_us) {
      s->state_since_us = 0;
      o.timed_out = true;
      return o;
    }
    // Tx and rx answers carry no counter and parse as 0. Counting them would invent retries: after
    // 250, a 0 would add 6.
    const bool counts = gs.kind == GETSTATE_RX_ERROR || gs.kind == GETSTATE_ACKED || gs.kind == GETSTATE_IDLE;
    if (gs.kind == GETSTATE_RX_ERROR) {
      s->state_since_us = 0;
      ++s->rx_errors;
    } else if (gs.kind == GETSTATE_ACKED) {
      s->state_since_us = 0;
      ++s->acks;
      s->rssi_local = gs.rssi_local;
      s->rssi_remote = gs.rssi_remote;
      s->connected = gs.link != 0;
      // The size is read from the edit field when the ack arrives; a negative number adds nothing.
      s->tx_bytes += static_cast<uint64_t>(std::max(0, edit_diag_bytes->GetData().toInt()));
    } else if (gs.kind == GETSTATE_IDLE) {
      s->state_since_us = 0;
      // An idle answer has no remote RSSI, so the row keeps its previous one.
      s->rssi_local = gs.rssi_local;
      s->connected = gs.link != 0;
    }
    if (counts) {
      const uint8_t c = static_cast<uint8_t>(gs.counter);
      // The first counted answer only sets the starting point and restarts the pass count. The
      // last counter is shared by all rows, so each step is credited to the row being answered:
      // from 250 to 3 adds 9 retries there.
      if (!diag_baseline) {
        diag_last_counter = diag_latest_counter = c;
        diag_pass = 0;
        diag_baseline = true;
      } else {
        diag_latest_counter = c;
        s->retries += k41_retry_step(diag_last_counter, c);
        diag_last_counter = c;
      }
    }
    diag_row_show(row, *s);
    return o;
  });
  if (!out || !out->ok) return;
  // A time-out overrides the parsed kind, so the checks below do not treat the late answer as a
  // result.
  const k41_getstate_kind kind = out->timed_out ? GETSTATE_NONE : gs.kind;
  int64_t pause = 0;
  if (kind == GETSTATE_TX || kind == GETSTATE_RX || (kind == GETSTATE_IDLE && gs.link != 0))
    pause = timing.pause_100ms_us;
  if (kind != GETSTATE_NONE || out->timed_out)
    print(orvane::str_format("%s : retry_timeout = %lli : wait_timeout = %lli\n",
                             out->timed_out ? "GETSTATE_TIMEOUT" : state_name(kind),
                             static_cast<long long>(st.retry_timeout), static_cast<long long>(pause)));
  // These outcomes finish the row's turn. Idle with the link still up does not; it is polled again
  // below, like tx and rx.
  if (out->timed_out || kind == GETSTATE_RX_ERROR || kind == GETSTATE_ACKED || (kind == GETSTATE_IDLE && gs.link == 0)) {
    diag_advance(ctx, waiting, st);
    return;
  }
  if (pause > 0) request_deferred(UDP_JOB_DIAGNOSTIC_GETSTATE, pause);
}
