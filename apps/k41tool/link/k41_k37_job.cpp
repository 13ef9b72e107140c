// Job steps 8 to 20: the K37 compatibility setting and the deviation training against a remote.
#include "frm_main.h"
#include "link/k41_run_state.h"

#include "common/estring.h"

#include <QPlainTextEdit>

#include <cstdio>

namespace {

// Distance the tried deviation moves on each attempt: the low search starts from 800 and first
// sends 850, the high search starts from 4490 and first sends 4440.
constexpr int kStep = 50;

// Inserts at the end with no line break, so the dots and bounds of one training run on in a single
// line. The cursor is a copy, so the widget follows the new text only once it is set back.
void log_append(QPlainTextEdit* log, const std::string& text) {
  QTextCursor c = log->textCursor();
  c.movePosition(QTextCursor::End);
  c.insertText(QString::fromStdString(text));
  log->setTextCursor(c);
}

// Flushed at once, so a line shows without waiting for the stdout buffer to fill.
void print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

// Sends the command of one step and leaves its id in waiting, by which k37_answer later picks the
// transition. Status comes before the send in each case, because status sets waiting and a send
// that returns -2 must be able to clear it again; the other way round, the job would wait for an
// answer to a request that never left.
void frm_main::k37_step(udp_send_t& ctx, unsigned* waiting, int step, const std::string& prefix) {
  // Route form, never the remote form, for the training's console commands.
  auto send_r = [&](const std::string& cmd, bool remote_form = false) {
    if (udp_send(ctx, cmd, remote_form, true, nullptr, 0) == -2) *waiting = UDP_JOB_NONE;
  };
  auto send_bare = [&](const std::string& cmd) {
    if (udp_send(ctx, cmd, false, false, nullptr, 0) == -2) *waiting = UDP_JOB_NONE;
  };
  auto status = [&](const std::string& text, bool console = true) {
    *waiting = static_cast<unsigned>(step);
    post_status(prefix + text, console);
  };
  switch (step) {
    case UDP_JOB_K37_COMPAT_ACTION_START: {
      // The settings are collected in one GUI call and come back as a finished script, so the send
      // needs no widget. An empty result ends the job with nothing sent.
      const auto v = gui_value<std::pair<std::string, std::string>>([this] {
        static const char* const names[6] = {"k37compat", "chspace", "deviation", "long_packet_delay",
                                             "short_packet_delay", "tx_delay"};
        std::string script;
        for (const char* n : names) script += orvane::str_format("active %s %s\n", n, config_find(n).value.c_str());
        return std::make_pair(script, config_find("deviation").value + "|" + config_find("k37compat").value);
      });
      if (!v) {
        *waiting = UDP_JOB_NONE;
        return;
      }
      // Splits the packed pair at the first bar: "2000.000000|1" gives deviation 2000.000000 and
      // k37compat 1.
      const std::string dev = v->second.substr(0, v->second.find('|'));
      const std::string k37 = v->second.substr(v->second.find('|') + 1);
      status("Set K37 Compatibility " + k37 + ".");
      print(orvane::str_format("active deviation %s\n", dev.c_str()));
      send_r(v->first, true);
      return;
    }
    case UDP_JOB_K37_COMPAT_TRAINING_START_LOW: {
      const auto script = gui_value<std::string>([this] {
        // Every training starts from the full range, whatever an earlier run left in these fields.
        // They are also the search's only memory: later steps read and move the bounds here.
        edit_k37_low->SetData(800);
        edit_k37_high->SetData(4490);
        edit_k37_final->SetData(0);
        print(orvane::str_format("active deviation %s\n", config_find("deviation").value.c_str()));
        std::string s;
        for (const char* n : {"k37compat", "chspace", "deviation", "long_packet_delay", "short_packet_delay",
                              "tx_delay"})
          s += orvane::str_format("active %s %s\n", n, config_find(n).value.c_str());
        s += "active setcon " + edit_k37_remote->text().toStdString() + "\n";
        // The script ends with disconnect, so its answer leads straight to the connection check
        // without a separate disconnect step.
        s += "active conn_retry 0\nactive retry 0\ndisconnect\n";
        return s;
      });
      if (!script) {
        *waiting = UDP_JOB_NONE;
        return;
      }
      status("Start K37 Compatibility Training Low.");
      send_r(*script);
      return;
    }
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_HIGH:
      status(step == UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_LOW ? "Training Disconnect Low."
                                                                 : "Training Disconnect High.");
      send_r("disconnect");
      return;
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_HIGH:
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_HIGH: {
      // Relies on the order of the enum: the low steps are ids 9 to 14, and the high part begins
      // at 15.
      const bool low = step < UDP_JOB_K37_COMPAT_TRAINING_START_HIGH;
      const bool first = step == UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_LOW ||
                         step == UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_HIGH;
      status(std::string("Training Check Connection ") + (low ? "Low" : "High") + (first ? "(1)." : "(2)."));
      send_bare("isconn");
      return;
    }
    case UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_HIGH: {
      const bool low = step == UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_LOW;
      // The search moves one step; it has failed once the two ends cross.
      const auto dev = gui_value<int>([this, low] {
        // The moved bound is stored before it is compared, so each call uses up a value, even a
        // repeated one. With high at 4490 the last low try is 4450; the next call stores 4500 and
        // returns -1. With low settled at 1500, the high search goes down to 1540 and fails at
        // 1490.
        int lo = edit_k37_low->GetData().toInt(), hi = edit_k37_high->GetData().toInt();
        if (low) edit_k37_low->SetData(lo += kStep);
        else edit_k37_high->SetData(hi -= kStep);
        if (lo > hi) return -1;
        return low ? lo : hi;
      });
      // No value ends the job silently, while -1 also reports which of the two searches ran out of
      // range.
      if (!dev || *dev < 0) {
        *waiting = UDP_JOB_NONE;
        if (dev) post_status(prefix + (low ? "Training Failed(1)." : "Training Failed(2)."));
        return;
      }
      print(orvane::str_format("active deviation %i\n", *dev));
      status(orvane::str_format(low ? "Training Deviation Low (%i)." : "Training Deviation High (%i).", *dev), false);
      send_r(orvane::str_format("active deviation %i\n", *dev));
      return;
    }
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_HIGH:
      status(step == UDP_JOB_K37_COMPAT_TRAINING_CONNECT_LOW ? "Training Connect Low." : "Training Connect High.");
      send_r("connect");
      return;
    case UDP_JOB_K37_COMPAT_TRAINING_START_HIGH: {
      // Sends the upper bound as it stands; the first step down is taken later, by the
      // set-deviation step.
      const auto high = gui_value<int>([this] { return edit_k37_high->GetData().toInt(); });
      if (!high) {
        *waiting = UDP_JOB_NONE;
        return;
      }
      status("Start K37 Compatibility Training High.");
      print(orvane::str_format("active deviation %i\n", *high));
      send_r(orvane::str_format("active deviation %i\ndisconnect\n", *high));
      return;
    }
    default:
      return;
  }
}

// Moves the job on from the step held in waiting. An answer of the wrong kind returns without
// touching waiting, so the step goes on waiting for its own.
void frm_main::k37_answer(udp_send_t& ctx, unsigned& waiting, run_state& st, const uint8_t* data,
                          std::size_t length) {
  const int step = static_cast<int>(waiting);
  const bool done = k41_is_script_done(data, length);
  auto next = [&](int s) { run_step_now(ctx, waiting, st, s); };
  auto log = [this](std::string text) { gui_section([this, text] { log_append(k37_log, text); }); };
  switch (step) {
    case UDP_JOB_K37_COMPAT_ACTION_START: {
      // Other datagrams may arrive first; only the script-done answer completes the setting.
      if (!done) return;
      const auto text = gui_value<std::string>([this] {
        return "Setting K37 compatibility " + config_find("k37compat").value +
               (opt_k37_on->Get() ? ". Please train and then Write config" : ". Please click Write config");
      });
      if (text) post_status(*text, true);
      waiting = UDP_JOB_NONE;
      return;
    }
    case UDP_JOB_K37_COMPAT_TRAINING_START_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_LOW:
      if (done) next(UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_LOW);
      return;
    case UDP_JOB_K37_COMPAT_TRAINING_START_HIGH:
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_HIGH:
      if (done) next(UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_HIGH);
      return;
    case UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_HIGH:
      // The connect step directly follows set-deviation in the enum, 12 to 13 and 18 to 19, so the
      // ids must stay adjacent.
      if (done) next(step + 1);
      return;
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_HIGH:
      // Script-done only says that the connect command was processed, so the check of the link
      // itself is put off by a pause instead of run at once.
      if (done) request_deferred(step + 1, timing.pause_400ms_us);
      return;
    default:
      break;
  }
  // The connection checks: only a connection-state answer counts.
  const std::optional<std::string> state = k41_isconn_text(data, length);
  if (!state) return;
  // The digits are looked for anywhere in the text. An answer with neither counts as not
  // disconnected in the first check and as not connected in the second.
  const bool has0 = state->find('0') != std::string::npos, has1 = state->find('1') != std::string::npos;
  switch (step) {
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_LOW:
    case UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_HIGH:
      if (has0) {
        post_status("Disconnected.");
        next(step + 1);
      } else {
        // Still connected: goes back one id, 11 to 10 or 17 to 16, and sends disconnect again, so
        // no new deviation is set on a live link.
        next(step - 1);
      }
      return;
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_LOW: {
      // This deviation gave no link. Going through disconnect and its check leads back to
      // set-deviation, which moves the bound by another 50.
      if (!has1) {
        log(".");
        next(UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_LOW);
        return;
      }
      post_status("Connected.");
      const auto lo = gui_value<int>([this] { return edit_k37_low->GetData().toInt(); });
      if (!lo) return;
      log(orvane::str_format(" Low (%i) ", *lo));
      // The low bound stays in its field as the result, where the high search uses it as its limit
      // and the final step as one end of the range.
      next(UDP_JOB_K37_COMPAT_TRAINING_START_HIGH);
      return;
    }
    case UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_HIGH: {
      if (!has1) {
        log(".");
        next(UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_HIGH);
        return;
      }
      gui_section([this] {
        const char* done_text = "Training Done. Click Write Config to make permanent";
        show_status(done_text);
        const int lo = edit_k37_low->GetData().toInt(), hi = edit_k37_high->GetData().toInt();
        log_append(k37_log, orvane::str_format(" High (%i) ", hi));
        // The result is the middle of the two bounds that connected: 1500 and 3040 give 1500 + 770
        // = 2270, stored below as "2270.000000".
        const int fin = lo + (hi - lo) / 2;
        edit_k37_final->SetData(fin);
        log_append(k37_log, orvane::str_format(" Final (%i) ", fin));
        // Only the entry in keys changes and no command goes out, hence the text asking for Write
        // Config.
        for (config_entry_t& e : keys)
          if (e.key == "deviation") {
            e.value = orvane::str_format("%.6f", static_cast<double>(fin));
            break;
          }
        log_append(k37_log, std::string("\n") + done_text);
      });
      waiting = UDP_JOB_NONE;
      return;
    }
    default:
      return;
  }
}
