// The job engine: one worker thread at a time opens the UDP socket, runs the chain of steps, waits
// for each answer with a time-out and bounded retries, waits out reboot pauses, and reports to the
// window through posted GUI sections.
#include "frm_main.h"
#include "link/k41_run_state.h"
#include "config/k41_file.h"

#include "common/eaddr.h"
#include "common/efile.h"
#include "common/estring.h"
#include "common/etime.h"
#include "controls/earrayctrl.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "shell/gui_post.h"
#include "shell/prompts.h"

#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>


namespace {

void print_errno(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
  std::fflush(stderr);
}

// A field left empty is refused just like one whose text does not scan.
bool ip_field_refused(const QVariant& scan) { return Upp::IsError(scan) || Upp::IsNull(scan); }

}  // namespace

// ---- GUI sections ----

bool frm_main::gui_section(std::function<void()> fn) {
  // Runs fn on the GUI thread while the job thread waits here, and returns true only when fn has
  // finished. The token is the state both threads share.
  auto token = std::make_shared<k41_section_token>(waker_);
  auto drop = std::make_shared<k41_section_drop>(token);
  orvane::shell::post_to_gui(this, [drop, fn = std::move(fn)] {
    if (!drop->token->begin()) return;
    fn();
    drop->token->finish();
  });
  // From here on only the posted closure keeps drop alive, so drop goes away together with the
  // closure, whether or not it ran.
  drop.reset();
  for (;;) {
    const int s = token->state.load();
    if (s == k41_section_token::done) return true;
    if (s == k41_section_token::dropped) return false;
    // A cancel gives up only a section that has not begun. Once fn is running, the loop waits for
    // its end even when the job is cancelled, so fn does not work on after its caller has left.
    if (s == k41_section_token::pending && read_cancel() != 0 && token->abandon()) return false;
    waker_->wait(-1);
  }
}

void frm_main::post(std::function<void()> fn) { orvane::shell::post_to_gui(this, std::move(fn)); }

void frm_main::post_status(const std::string& text, bool print) {
  if (print) {
    std::printf("Status: %s\n", text.c_str());
    std::fflush(stdout);
  }
  // The text is captured by value because the closure can run after this call has returned.
  post([this, text] { show_status(text); });
}

int frm_main::read_cancel() {
  std::lock_guard<std::mutex> lk(job_lock);
  return cancel_value;
}

bool frm_main::job_finished() {
  std::lock_guard<std::mutex> lk(job_lock);
  return finished;
}

// Leaves one step for the loop to start after a pause. There is a single slot, in which step 0
// means none, so a second request made before the loop looks replaces the first.
void frm_main::request_deferred(int step, int64_t pause_us) {
  {
    std::lock_guard<std::mutex> lk(deferred_lock);
    deferred_step = step;
    deferred_pause = pause_us;
  }
  // The loop may be in a poll without time limit, so it has to be woken to see the new step.
  waker_->signal();
}

// ---- starting a job ----

bool frm_main::udp_run(int job, bool retry, int retries, int64_t timeout_us) {
  setWindowTitle(QString::fromStdString(
      orvane::str_format("%s : %s", title.c_str(), edit_ip->text().toStdString().c_str())));
  if (ip_field_refused(edit_ip->GetData())) {
    show_status("ERROR: Invalid IP(1)");
    return false;
  }
  // One job at a time: the thread reaches the window's members.
  if (!job_finished()) {
    std::fprintf(stderr, "udp_run: a job is running; %s not started\n", udp_job_name(job));
    return false;
  }
  // finished is set before the old thread has cleaned up, and this join waits for the rest,
  // including the close of the socket on the shared port. After setting it that thread only posts
  // to the window, so waiting for it on the GUI thread does not deadlock.
  if (job_thread.joinable()) job_thread.join();
  {
    std::lock_guard<std::mutex> lk(job_lock);
    cancel_value = 0;
  }
  {
    std::lock_guard<std::mutex> lk(job_lock);
    // Cleared before the thread starts, so a second call cannot get past the check above in
    // between.
    finished = false;
  }
  {
    std::lock_guard<std::mutex> lk(deferred_lock);
    // A step left over from a cancelled job would otherwise be run by the new one.
    deferred_step = 0;
    deferred_pause = 0;
  }
  busy_state(job, true);
  try {
    job_thread = std::thread(&frm_main::job_body, this, job, retry, retries, timeout_us);
  } catch (const std::system_error&) {
    show_status("ERROR: Failed to start job.");
    busy_state(job, false);
    std::lock_guard<std::mutex> lk(job_lock);
    // No thread exists to set this, and without it each later job would be turned down as already
    // running.
    finished = true;
    return false;
  }
  return true;
}

// Takes the job's starting step, not the step in progress; values not listed change nothing.
void frm_main::busy_state(int job, bool on) {
  const bool e = !on;
  auto top_row = [&](bool state) {
    for (QWidget* w : {static_cast<QWidget*>(opt_local_ip), static_cast<QWidget*>(opt_remote),
                       static_cast<QWidget*>(opt_append_route), static_cast<QWidget*>(edit_ip),
                       static_cast<QWidget*>(edit_route)})
      w->setEnabled(state);
  };
  switch (job) {
    case UDP_JOB_READ_CONFIG_STAGE_1:
    case UDP_JOB_WRITE_CONFIG_STAGE_1:
    case UDP_JOB_RESET_RADIO_START:
    case UDP_JOB_FACTORY_RADIO_START:
    case UDP_JOB_UPDATE_FIRMWARE_START:
    case UDP_JOB_K37_COMPAT_ACTION_START:
    case UDP_JOB_K37_COMPAT_TRAINING_START_LOW:
      tab_main->setEnabled(e);
      top_row(e);
      btn_cancel->setEnabled(!e);
      break;
    case UDP_JOB_DIAGNOSTIC_INIT_SETCON:
      top_row(e);
      btn_cancel->setEnabled(e);
      // A diagnostic job keeps its own panel in use, so the tools page and the diagnostics tab
      // inside it are left alone while the other tabs follow e.
      for (int i = 0; i < tab_main->GetCount(); ++i)
        if (tab_main->GetItem(i).GetSlave() != tab_tools) tab_main->GetItem(i).Enable(e);
      for (int i = 0; i < tab_config->GetCount(); ++i) tab_config->GetItem(i).Enable(e);
      for (int i = 0; i < tab_tools->GetCount(); ++i)
        if (tab_tools->GetItem(i).GetSlave() != pnl_diagnostics) tab_tools->GetItem(i).Enable(e);
      for (QWidget* w : {static_cast<QWidget*>(btn_diag_add), static_cast<QWidget*>(btn_diag_remove),
                         static_cast<QWidget*>(btn_diag_clear_all), static_cast<QWidget*>(btn_diag_clear),
                         static_cast<QWidget*>(btn_diag_save), static_cast<QWidget*>(btn_diag_settings),
                         static_cast<QWidget*>(lbl_diag_bytes), static_cast<QWidget*>(edit_diag_bytes)})
        w->setEnabled(e);
      break;
    default:
      break;
  }
}

// Body of the job thread. The window is released and finished is set even when the socket could
// not be opened, so a refused address does not leave the controls disabled.
void frm_main::job_body(int job, bool retry, int retries, int64_t timeout_us) {
  std::printf("job: start\n");
  std::fflush(stdout);
  udp_send_t ctx{};
  if (udp_open(ctx) == 0) {
    unsigned waiting = 0;
    udp_run_loop(ctx, waiting, job, retry, retries, timeout_us);
    // The sender thread uses this job's socket. It has to be joined before the close, also after a
    // cancel, or it could send on a descriptor that is closed or already reused.
    if (job == UDP_JOB_UPDATE_FIRMWARE_START) fwup_free(fwup);
    ::close(ctx.socket);
  }
  post([this, job] { busy_state(job, false); });
  {
    std::lock_guard<std::mutex> lk(job_lock);
    finished = true;
  }
  std::printf("job: stop\n");
  std::fflush(stdout);
}

// ---- socket and requests ----

int frm_main::udp_open(udp_send_t& ctx) {
  // Widget values are copied in one GUI section, so the job thread touches no widget and the
  // address and route belong to the same moment.
  struct view_t {
    bool ip_refused = true;
    std::string ip_text;
    bool remote = false;
    bool route_refused = true;
    std::string route_text;
  };
  const std::optional<view_t> v = gui_value<view_t>([this] {
    view_t out;
    out.ip_refused = ip_field_refused(edit_ip->GetData());
    out.ip_text = edit_ip->text().toStdString();
    out.remote = opt_remote->Get() != 0;
    out.route_refused = ip_field_refused(edit_route->GetData());
    out.route_text = edit_route->text().toStdString();
    return out;
  });
  // No values means the section did not complete, so the job ends without an error message.
  if (!v) return -1;
  if (v->ip_refused) {
    post_status("ERROR: Invalid IP(1)");
    return -1;
  }
  ctx.socket = -1;
  ctx.address = orvane::ip_text_to_u32(v->ip_text);
  // Kept in network byte order, like the address; udp_send copies both into the socket address
  // unchanged.
  ctx.port = htons(k41_udp_port);
  if (v->remote) {
    if (v->route_refused) {
      post_status("ERROR: invalid Remote(1)");
      return -2;
    }
    orvane::route_rec_t rec{};
    if (!orvane::parse_route(v->route_text.c_str(), &rec)) {
      post_status("ERROR: invalid Remote(2)");
      return -3;
    }
    for (int i = 0; i < 4; ++i) ctx.route[i] = rec.hop[i];
    ctx.remote = true;
  } else {
    ctx.route[0] = ctx.route[1] = ctx.route[2] = 0;
    ctx.route[3] = static_cast<int32_t>((ctx.address >> 24) & 0xFF);
    ctx.remote = false;
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    print_errno("socket");
    return -4;
  }
  const int one = 1;
  // Has to be set before bind to have an effect on it.
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    print_errno("setsockopt(1)");
    ::close(s);
    return -5;
  }
  // Without this option the system refuses a sendto to a broadcast address.
  if (::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    print_errno("setsockopt(2)");
    ::close(s);
    return -6;
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(k41_udp_port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    print_errno("bind");
    ::close(s);
    return -7;
  }
  // Stored only after every call succeeded; the failure paths close s themselves, and job_body
  // closes the socket only on a return of 0.
  ctx.socket = s;
  return 0;
}

// Returns 0 when sent, -2 when the request does not fit one packet and -3 when sendto fails. The
// callers depend on the difference, as only the first failure is one that a repeat cannot cure.
int frm_main::udp_send(udp_send_t& ctx, const std::string& command, bool remote_form, bool route_form,
                       const uint8_t* payload, int length) {
  const auto pkt = k41_build_request(ctx, command, remote_form, route_form, payload,
                                     length > 0 ? static_cast<std::size_t>(length) : 0);
  if (!pkt) {
    post_status(orvane::str_format("ERROR: Request of %zu bytes does not fit one packet(1)",
                                   command.size() + 10 + static_cast<std::size_t>(length > 0 ? length : 0)));
    return -2;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = ctx.port;
  to.sin_addr.s_addr = ctx.address;
  std::size_t sent = 0;
  // A datagram goes out whole or not at all, so one pass is the normal case.
  while (sent < pkt->size()) {
    const ssize_t r = ::sendto(ctx.socket, pkt->data() + sent, pkt->size() - sent, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r <= 0) {
      post_status("ERROR: Failed to send packet(1)");
      return -3;
    }
    sent += static_cast<std::size_t>(r);
  }
  return 0;
}

// ---- steps ----

void frm_main::step_status(unsigned* waiting, int step, const std::string& prefix, const std::string& text) {
  *waiting = static_cast<unsigned>(step);
  post_status(prefix + text, true);
}

// Sends the request of one step and records in waiting which answer the loop should expect.
// Setting waiting to UDP_JOB_NONE ends the job. The same code serves first sends and retries; a
// retry only adds a prefix to the status text.
void frm_main::udp_job_step(udp_send_t& ctx, unsigned* waiting, int step, bool retry, int retry_count,
                            int retry_limit, int64_t retry_timeout_us) {
  const std::string prefix = retry ? udp_retry_prefix(retry_count, retry_limit, retry_timeout_us) : std::string();
  // A request that cannot go out ends the job rather than waiting for an answer that cannot come.
  auto send = [&](const std::string& cmd, bool remote_form, bool route_form, const uint8_t* payload, int len) {
    // After -3 waiting keeps its step, so that an enabled retry timer can send the request again.
    // The status is set before send is called; the other way round it would overwrite the NONE set
    // here.
    if (udp_send(ctx, cmd, remote_form, route_form, payload, len) == -2) *waiting = UDP_JOB_NONE;
  };
  switch (step) {
    case UDP_JOB_READ_CONFIG_STAGE_1:
      step_status(waiting, step, prefix, "Step 1 of 2: Read Route Table");
      send("ext_rt_app_r0064", true, false, nullptr, 0);
      break;
    case UDP_JOB_READ_CONFIG_STAGE_2:
      step_status(waiting, step, prefix, "Step 2 of 2: Read Radio Config");
      send("helpd all", true, false, nullptr, 0);
      break;
    case UDP_JOB_WRITE_CONFIG_STAGE_1: {
      const std::optional<k41_image_result> img = gui_value<k41_image_result>([this] {
        // In the simple view the edits are still in the form, so they are saved to the tables
        // before the image is built from them.
        if (routing_advanced == 0) route_form_save();
        return k41_image_from_rows(tables_read(), data_interface_index() == 5);
      });
      if (!img) {
        *waiting = UDP_JOB_NONE;
        break;
      }
      if (!img->error.empty()) {
        *waiting = UDP_JOB_NONE;
        post_status(img->error);
        break;
      }
      step_status(waiting, step, prefix, "Step 1 of 2: Write Route Table");
      send("ext_rt_app_w0064", true, false, img->image.data(), static_cast<int>(img->image.size()));
      break;
    }
    case UDP_JOB_WRITE_CONFIG_STAGE_2: {
      // The save and reset commands travel in the same request as the settings, so no further
      // request is needed to store them and restart the radio.
      const std::optional<std::string> script =
          gui_value<std::string>([this] { return config_script_save(false) + "save\n" + "reset\n"; });
      if (!script) {
        *waiting = UDP_JOB_NONE;
        break;
      }
      step_status(waiting, step, prefix, "Step 2 of 2: Write Radio Config");
      send(*script, true, true, nullptr, 0);
      break;
    }
    case UDP_JOB_RESET_RADIO_START:
      step_status(waiting, step, prefix, "Rebooting Radio");
      send("reset", true, true, nullptr, 0);
      break;
    case UDP_JOB_FACTORY_RADIO_START:
      step_status(waiting, step, prefix, "Factory Reset Radio");
      send("factory", true, true, nullptr, 0);
      break;
    case UDP_JOB_UPDATE_FIRMWARE_START:
      firmware_start(ctx, waiting);
      break;
    default:
      if (step >= UDP_JOB_K37_COMPAT_ACTION_START && step <= UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_HIGH)
        k37_step(ctx, waiting, step, prefix);
      else if (step >= UDP_JOB_DIAGNOSTIC_INIT_SETCON && step <= UDP_JOB_DIAGNOSTIC_GETSTATE)
        diag_step(ctx, waiting, step, retry, retry_timeout_us);
      break;
  }
}

// waiting is set to NONE early and becomes the update step only after all checks have passed, so
// each early return also ends the job.
void frm_main::firmware_start(udp_send_t& ctx, unsigned* waiting) {
  struct view_t {
    std::string path, address;
    int64_t fw_version = 0;
  };
  const std::optional<view_t> v = gui_value<view_t>([this] {
    return view_t{update_image_path, edit_ip->text().toStdString(), fw_version};
  });
  *waiting = UDP_JOB_NONE;
  if (!v) return;
  const orvane::unique_file fp = orvane::open_picked_file(v->path);
  if (!fp) {
    post_status("ERROR: Failed to open configuration file (2)");
    return;
  }
  // Sizes of 4 GiB or more are refused before anything is sent: in 32 bits they would install
  // the file's first bytes.
  const std::optional<uint32_t> size_32 = k41_file_size_32(fp.get());
  if (!size_32) {
    post_status("ERROR: Failed reading configuration file (1)");
    return;
  }
  const uint32_t size = *size_32;
  if (size == 0) {
    post_status("ERROR: Configuration file size is 0 (1)");
    return;
  }
  std::vector<uint8_t> image(size);
  const std::size_t got = std::fread(image.data(), 1, size, fp.get());
  // A short read is refused, since the rest of the buffer would be zeros sent as firmware.
  if (got < size) {
    post_status("ERROR: Failed reading configuration file (1)");
    return;
  }
  // Five numbers, the leading one and the four hops, which the transfer puts after "cmd,". An
  // empty string means the direct form.
  const std::string route =
      ctx.remote ? orvane::str_format("%i,%i,%i,%i,%i", ctx.leading, ctx.route[0], ctx.route[1], ctx.route[2],
                                      ctx.route[3])
                 : std::string();
  // A release flag left by an earlier transfer would free this one at its first answer.
  fwup_release = false;
  const std::string refused = fwup_init(fwup, ctx.socket, v->address, route, timing.firmware_try_us, std::move(image),
                                        [this](int type, int kind, double value) { fwup_event(type, kind, value); });
  if (!refused.empty()) {
    post_status(refused);
    return;
  }
  if (fwup_bootloader_flag(fwup) != 0 && v->fw_version <= k41_fw_warn_max) {
    // fwup_init has already taken the image and made the transfer active, so the refusal has to
    // undo that.
    fwup_free(fwup);
    post_status("ERROR: Bootloader updating only support on version 202201071036 and newer");
    return;
  }
  post_status(orvane::str_format("Sending Update: %012llX", static_cast<unsigned long long>(fwup_version(fwup))),
              true);
  *waiting = UDP_JOB_UPDATE_FIRMWARE_START;
  fwup_send_version(fwup);
}

// Called on the job thread from fwup_run and on the sender thread for send failures and time-outs.
// It therefore only posts, sets flags under their locks and wakes the loop, and leaves widgets and
// the transfer itself alone.
void frm_main::fwup_event(int type, int kind, double value) {
  // Ending the transfer: the job thread stops and frees it once the answer in hand is done.
  auto end_transfer = [this] {
    {
      std::lock_guard<std::mutex> lk(job_lock);
      // A cancel value already present is kept. The positive 1 stops the loop without the "Action
      // Canceled." text, which is for negative values.
      if (cancel_value == 0) cancel_value = 1;
    }
    waker_->signal();
  };
  // Folds the pair into one number: type 1 with kind 3 gives 13. Type 0 with kind 2, the erase
  // progress, gives 2 and falls to the default, as does 20 for a started sender.
  switch (type * 10 + kind) {
    case 0: post_status("ERROR: Failed to send packet(2)"); end_transfer(); break;
    case 1: post_status("ERROR: Failed packet send timed out"); end_transfer(); break;
    case 10: post_status("Update: Got Version"); break;
    case 11: post_status("Update: Radio Got Update"); break;
    case 12: post_status("ERROR: Radio Failed Update(1)"); end_transfer(); break;
    case 13:
      // Freeing here would destroy the event function while it is running, so handle_answer does
      // it after fwup_run has returned.
      fwup_release = true;
      post_status(orvane::str_format("Update: Radio Rebooting waiting %i seconds", 20));
      request_deferred(UDP_JOB_READ_CONFIG_STAGE_1, timing.firmware_pause_us);
      break;
    case 14: post_status("ERROR: Radio Failed Update(2)"); end_transfer(); break;
    case 21: post_status("ERROR: Failed to initialize thread"); break;
    case 22: post_status("ERROR: Failed to prep thread"); break;
    case 23: post_status("ERROR: Failed to create thread"); break;
    case 30: post_status(orvane::str_format("Update: %.2f", value)); break;
    default: break;
  }
}

// Starts a follow-up step at once with a fresh retry count. The time is taken after the send, so
// the step gets its full time-out.
void frm_main::run_step_now(udp_send_t& ctx, unsigned& waiting, run_state& st, int step) {
  st.retry_step = step;
  st.retry_count = 0;
  udp_job_step(ctx, &waiting, step, false, 0, st.retry_limit, st.retry_timeout);
  st.send_time = orvane::steady_us();
}

// Runs for each datagram from the addressed radio. One that does not belong to the step awaited
// returns without touching waiting or the send time, so stray answers do not put off a retry.
void frm_main::handle_answer(udp_send_t& ctx, unsigned& waiting, run_state& st, const uint8_t* data,
                             std::size_t length) {
  switch (waiting) {
    case UDP_JOB_READ_CONFIG_STAGE_1: {
      // A cut datagram lacks table rows. It is dropped like a foreign one, and the retry asks
      // again.
      if (st.cut || !k41_is_route_tables(data, length)) return;
      const k41_table_rows rows = k41_rows_from_image(data + 18);
      // The rows are copied into the closure, as the receive buffer is used again for the next
      // datagram.
      if (!gui_section([this, rows] {
            tables_fill(rows);
            route_index = 0;
            route_form_load(0);
            route_table->Layout();
            append_table->Layout();
          }))
        return;
      if (st.install_readback) {
        // The radio is back: the configuration read keeps the job's own limit.
        st.install_readback = false;
        // The loop raised the limit for the wait after an installation, and that value must not
        // carry over to the next step.
        st.retry_limit = st.job_retry_limit;
      }
      st.retry_timeout = timing.caller_timeout_us;
      // A direct link goes on at once, while a routed one gets a pause before the next request.
      if (st.direct) run_step_now(ctx, waiting, st, UDP_JOB_READ_CONFIG_STAGE_2);
      else request_deferred(UDP_JOB_READ_CONFIG_STAGE_2, timing.remote_pause_us);
      break;
    }
    case UDP_JOB_READ_CONFIG_STAGE_2: {
      // Late answers of other steps and text without a single key are no configuration.
      if (k41_is_route_tables(data, length) || k41_is_tables_written(data, length) ||
          k41_is_script_done(data, length))
        return;
      const std::string text = k41_answer_text(data, length);
      if (!config_text_has_entry(text)) return;
      if (st.cut || !k41_config_text_whole(text)) {
        // Part of the configuration is missing: the table keeps what it held, so no shortened
        // value can be written back.
        std::printf("DC: configuration answer of %zu bytes is cut: refused\n", length);
        std::fflush(stdout);
        post_status(udp_job_failure_message(UDP_JOB_READ_CONFIG_STAGE_2, std::string()));
        waiting = UDP_JOB_NONE;
        break;
      }
      gui_section([this, text] {
        config_parse(text);
        config_fill_wizard(-1);
        config_fill_list();
        route_index = 0;
        route_form_load(0);
        if (config_mode == 0) config_show_page(0);
        show_status("Read Config is done.");
        if (fw_version <= k41_fw_warn_max)
          orvane::shell::prompt(this, orvane::shell::prompt_icon::information, QStringLiteral("Version Warning!!!"),
                                "[= The firmware version in the radio is not fully compatible with this utility.]&"
                                "[= Please update to 202203171222 or newer.]",
                                {QStringLiteral("OK")});
      });
      waiting = UDP_JOB_NONE;
      break;
    }
    case UDP_JOB_WRITE_CONFIG_STAGE_1:
      if (!k41_is_tables_written(data, length)) return;
      if (st.direct) run_step_now(ctx, waiting, st, UDP_JOB_WRITE_CONFIG_STAGE_2);
      else request_deferred(UDP_JOB_WRITE_CONFIG_STAGE_2, timing.remote_pause_us);
      break;
    case UDP_JOB_WRITE_CONFIG_STAGE_2: {
      if (!k41_is_script_done(data, length)) return;
      if (st.direct) {
        // Follow the radio to its new address, but only to one that is a host address.
        const std::optional<std::string> ip = gui_value<std::string>([this] {
          // The radio answers from its new address after the reboot, and the loop drops datagrams
          // from any address but ctx.address. With an unusable value the empty string leaves the
          // address as it was.
          const std::string a = config_find("ip_addr").value;
          if (!orvane::ip_text_is_valid(a, 0)) return std::string();
          edit_ip->setText(QString::fromStdString(a));
          return a;
        });
        if (ip && !ip->empty()) ctx.address = orvane::ip_text_to_u32(*ip);
      }
      post_status(orvane::str_format("Waiting %i Seconds for radio to fully reboot", 6));
      if (st.direct) st.retry_timeout = timing.readback_timeout_us;
      request_deferred(UDP_JOB_READ_CONFIG_STAGE_1, timing.write_pause_us);
      break;
    }
    case UDP_JOB_RESET_RADIO_START:
      // The content is not examined: any datagram from the radio counts as the answer to the
      // reset.
      post_status("Waiting 5 Seconds for radio to fully reboot");
      request_deferred(UDP_JOB_READ_CONFIG_STAGE_1, timing.reset_pause_us);
      break;
    case UDP_JOB_FACTORY_RADIO_START:
      // Goes straight to reading the tables, with the time-out and limit the job was started with.
      run_step_now(ctx, waiting, st, UDP_JOB_READ_CONFIG_STAGE_1);
      break;
    case UDP_JOB_UPDATE_FIRMWARE_START:
      fwup_run(fwup, data, length);
      // exchange reads and clears the flag in one step, so the transfer is freed once. Later
      // answers during the reboot pause find it inactive and are ignored by fwup_run.
      if (fwup_release.exchange(false)) fwup_free(fwup);
      break;
    default:
      if (waiting >= UDP_JOB_K37_COMPAT_ACTION_START && waiting <= UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_HIGH)
        k37_answer(ctx, waiting, st, data, length);
      else if (waiting >= UDP_JOB_DIAGNOSTIC_INIT_SETCON && waiting <= UDP_JOB_DIAGNOSTIC_GETSTATE)
        diag_answer(ctx, waiting, st, data, length);
      break;
  }
}

// ---- the loop ----

void frm_main::udp_run_loop(udp_send_t& ctx, unsigned& waiting, int job, bool retry, int retries,
                            int64_t timeout_us) {
  run_state st;
  st.direct = !ctx.remote;
  st.retry_step = job;
  // The firmware transfer repeats its requests on its own sender thread, so a retry from this loop
  // would start it over.
  st.retry_enabled = retry && job != UDP_JOB_UPDATE_FIRMWARE_START;
  st.retry_limit = retries;
  st.job_retry_limit = retries;
  st.retry_timeout = timeout_us;
  st.send_time = job == UDP_JOB_UPDATE_FIRMWARE_START ? 0 : orvane::steady_us();
  st.pause_length = timing.initial_pause_us;

  udp_job_step(ctx, &waiting, job, false, 0, retries, timeout_us);
  std::vector<uint8_t> buf(k41_receive_size);
  while (waiting != UDP_JOB_NONE) {
    // Looked at on each pass, before any new send, so a cancel also takes effect during a pause or
    // between retries.
    if (read_cancel() != 0) break;
    {
      std::lock_guard<std::mutex> lk(deferred_lock);
      if (deferred_step != 0) {
        // The timed-out step must be the new one, otherwise a retry after the pause would repeat
        // the request that was already answered.
        st.retry_step = deferred_step;
        st.retry_count = 0;
        // A radio reached directly is read back after its reboot with the read-back time-out
        // instead of the one the job was given.
        if (st.direct && deferred_step == UDP_JOB_READ_CONFIG_STAGE_1) st.retry_timeout = timing.readback_timeout_us;
        if (job == UDP_JOB_UPDATE_FIRMWARE_START && deferred_step == UDP_JOB_READ_CONFIG_STAGE_1) {
          // A radio installing an image can take long to come back: the read-back is tried at
          // the read period until the bound, then fails with the read's own message.
          const int64_t period = st.retry_timeout > 0 ? st.retry_timeout : 1;
          st.install_readback = true;
          st.retry_enabled = true;
          // Turns the time bound into a number of retries, rounded up: a bound of 10 s and a
          // period of 3 s give 4. The period is at least 1, so the division cannot be by zero.
          st.retry_limit = static_cast<int>((timing.firmware_readback_us + period - 1) / period);
        }
        st.pause_length = deferred_pause;
        deferred_step = 0;
        deferred_pause = 0;
        st.pausing = true;
        st.pause_start = orvane::steady_us();
      }
    }
    const int64_t now = orvane::steady_us();
    int64_t wait_us = -1;
    if (st.pausing) {
      // While pausing, the retry check below is skipped, so a long reboot does not use up retries.
      // The step then starts as a first send, and its time-out counts from that moment.
      if (now - st.pause_start >= st.pause_length) {
        udp_job_step(ctx, &waiting, st.retry_step, false, 0, st.retry_limit, st.retry_timeout);
        st.pausing = false;
        st.send_time = orvane::steady_us();
        continue;
      }
      wait_us = st.pause_start + st.pause_length - now;
    } else if (st.retry_enabled) {
      if (now - st.send_time >= st.retry_timeout) {
        std::printf("DC: Retry : %s : retry_timeout = %li\n", udp_job_name(st.retry_step),
                    static_cast<long>(st.retry_timeout));
        std::fflush(stdout);
        // The first send is not counted: a limit of 3 allows four sends and fails after the fourth
        // time-out. A limit of 0 means no repeat, and -1 repeats until an answer or a cancel.
        if (st.retry_limit != -1 && st.retry_count >= st.retry_limit) {
          const int step = st.retry_step;
          // Only this step's message depends on the setting, so the other steps do without a trip
          // to the GUI thread.
          const std::optional<std::string> k37 =
              step == UDP_JOB_K37_COMPAT_ACTION_START
                  ? gui_value<std::string>([this] { return config_find("k37compat").value; })
                  : std::optional<std::string>(std::string());
          const std::string msg = udp_job_failure_message(step, k37.value_or(std::string()));
          if (!msg.empty()) post_status(msg, step == UDP_JOB_K37_COMPAT_ACTION_START);
          break;
        }
        ++st.retry_count;
        udp_job_step(ctx, &waiting, st.retry_step, true, st.retry_count, st.retry_limit, st.retry_timeout);
        st.send_time = orvane::steady_us();
        continue;
      }
      wait_us = st.send_time + st.retry_timeout - now;
    }
    pollfd fds[2] = {{ctx.socket, POLLIN, 0}, {waker_->fd(), POLLIN, 0}};
    // Rounded up, so 1500 microseconds wait 2 ms. Rounding down would wake too early and spin with
    // a time-out of 0 through the last part of a millisecond. With no deadline, -1 waits for a
    // datagram or the waker.
    const int timeout_ms = wait_us < 0 ? -1 : static_cast<int>((wait_us + 999) / 1000);
    const int r = ::poll(fds, 2, timeout_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      print_errno("select");
      break;
    }
    // Drained before the next pass reads the cancel value and the deferred step. A signal that
    // comes after this leaves the descriptor readable, so the next poll returns at once and the
    // request is not lost.
    if (fds[1].revents & POLLIN) waker_->drain();
    if (!(fds[0].revents & POLLIN)) continue;
    // Clears what a longer earlier answer left behind the end of the new one.
    std::fill(buf.begin(), buf.end(), 0);
    sockaddr_in from{};
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // poll can report a datagram that the kernel then discards, for example for a bad checksum. A
    // blocking read would hang there and miss a cancel, so the call returns EAGAIN and the loop
    // goes on.
    const ssize_t n = ::recvmsg(ctx.socket, &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      print_errno("recvfrom");
      break;
    }
    if (n == 0) continue;
    // Only the radio being addressed answers; anything else on the port is not its answer.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != ctx.address) continue;
    // recvmsg sets MSG_TRUNC when the datagram was larger than the buffer; the read steps use this
    // to refuse incomplete data.
    st.cut = (msg.msg_flags & MSG_TRUNC) != 0;
    handle_answer(ctx, waiting, st, buf.data(), static_cast<std::size_t>(n));
  }
  int cancel = 0;
  {
    std::lock_guard<std::mutex> lk(job_lock);
    // Set together with reading the cancel value under one lock. The job thread still has its
    // cleanup to do, which is why udp_run joins it before starting another job.
    finished = true;
    cancel = cancel_value;
  }
  // A positive value comes from a failed transfer, which has already posted its own message.
  if (cancel < 0) post_status("Action Canceled.");
}
