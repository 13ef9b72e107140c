/*
 * Builds request datagrams and recognises answers by their text, working only on its arguments and
 * keeping no state. The table tests compare leading bytes, while the script-done test looks at the
 * text that k41_answer_text cuts out. A connection-state answer is found by exclusion, so
 * k41_isconn_text depends on the other tests to turn their answers away. The remaining functions
 * turn job ids and retry counts into text for display.
 */
#include "k41_packet.h"

#include "common/estring.h"

#include <cstring>

namespace {

// A null pointer never matches. min_length lets a caller demand more bytes than the marker itself,
// and the check against n keeps memcmp inside the datagram.
bool starts_exactly(const uint8_t* data, std::size_t length, const char* text, std::size_t min_length) {
  const std::size_t n = std::strlen(text);
  return data && length >= min_length && length >= n && std::memcmp(data, text, n) == 0;
}

}  // namespace

// route_form wins when both flags are set, and remote_form without ctx.remote falls back to the
// bare command. "isconn" takes 7 bytes bare with its NUL, and 16 in route form: "bcmd,", four
// route bytes, the command and the NUL. Each route number keeps only its low 8 bits there.
std::optional<std::vector<uint8_t>> k41_build_request(const k41_udp_send_t& ctx, std::string_view command,
                                                      bool remote_form, bool route_form, const uint8_t* payload,
                                                      std::size_t payload_length) {
  std::vector<uint8_t> out;
  std::string text;
  if (route_form) {
    out = {'b', 'c', 'm', 'd', ','};
    for (int32_t r : ctx.route) out.push_back(static_cast<uint8_t>(r));
    text.assign(command);
  } else if (remote_form && ctx.remote) {
    text = orvane::str_format("cmd,%i,%i,%i,%i,%i,", ctx.leading, ctx.route[0], ctx.route[1], ctx.route[2],
                              ctx.route[3]);
    text.append(command);
  } else {
    text.assign(command);
  }
  if (!payload) payload_length = 0;
  // The terminating NUL counts towards the limit, so a bare command without payload may have 1499
  // characters.
  if (out.size() + text.size() + 1 + payload_length > k41_packet_size) return std::nullopt;
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  if (payload_length > 0) out.insert(out.end(), payload, payload + payload_length);
  return out;
}

bool k41_is_route_tables(const uint8_t* data, std::size_t length) {
  // The image must be there whole: a shorter answer would be read as zeros and written back.
  return starts_exactly(data, length, "ext_rt_app_r64_ok", k41_route_answer_size);
}

bool k41_is_tables_written(const uint8_t* data, std::size_t length) {
  return starts_exactly(data, length, "ext_rt_app_w64_ok", 17);
}

std::string k41_answer_text(const uint8_t* data, std::size_t length) {
  if (!data) return {};
  const void* nul = std::memchr(data, 0, length);
  // Without a NUL the whole datagram is text, so the result never reads past length.
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data) : length;
  return std::string(reinterpret_cast<const char*>(data), n);
}

bool k41_config_text_whole(std::string_view text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

// The number between the two parts is not compared with the commands sent, so a late answer to
// another script matches too.
bool k41_is_script_done(const uint8_t* data, std::size_t length) {
  const std::string t = k41_answer_text(data, length);
  return orvane::cstr_istarts_with(t.c_str(), "\r\nprocessed ") && orvane::cstr_iends_with(t.c_str(), " commands.");
}

std::optional<std::string> k41_isconn_text(const uint8_t* data, std::size_t length) {
  if (k41_is_script_done(data, length) || k41_is_route_tables(data, length) || k41_is_tables_written(data, length))
    return std::nullopt;
  std::string t = k41_answer_text(data, length);
  // Catches what the full tests let through, such as a table answer shorter than 530 bytes.
  if (starts_exactly(data, length, "ext_rt_app_", 11)) return std::nullopt;
  for (const char* state : {"\r\ntx", "\r\nrx", "\r\nacked", "\r\nidle"})
    if (t.rfind(state, 0) == 0) return std::nullopt;
  // An empty datagram arrives here as an empty string, not as nullopt, so callers must expect text
  // without digits.
  return t;
}

const char* udp_job_name(int id) {
  // Indexed by id, so the order must match udp_job_t entry for entry.
  static const char* const names[] = {
      "UDP_JOB_NONE",
      "UDP_JOB_READ_CONFIG_STAGE_1",
      "UDP_JOB_READ_CONFIG_STAGE_2",
      "UDP_JOB_WRITE_CONFIG_STAGE_1",
      "UDP_JOB_WRITE_CONFIG_STAGE_2",
      "UDP_JOB_RESET_RADIO_START",
      "UDP_JOB_FACTORY_RADIO_START",
      "UDP_JOB_UPDATE_FIRMWARE_START",
      "UDP_JOB_K37_COMPAT_ACTION_START",
      "UDP_JOB_K37_COMPAT_TRAINING_START_LOW",
      "UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_LOW",
      "UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_LOW",
      "UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_LOW",
      "UDP_JOB_K37_COMPAT_TRAINING_CONNECT_LOW",
      "UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_LOW",
      "UDP_JOB_K37_COMPAT_TRAINING_START_HIGH",
      "UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_HIGH",
      "UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_HIGH",
      "UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_HIGH",
      "UDP_JOB_K37_COMPAT_TRAINING_CONNECT_HIGH",
      "UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_HIGH",
      "UDP_JOB_DIAGNOSTIC_INIT_SETCON",
      "UDP_JOB_DIAGNOSTIC_INIT_DISCONNECT",
      "UDP_JOB_DIAGNOSTIC_SETCON",
      "UDP_JOB_DIAGNOSTIC_SETCON_ISCONN",
      "UDP_JOB_DIAGNOSTIC_CONNECT",
      "UDP_JOB_DIAGNOSTIC_ISCONN",
      "UDP_JOB_DIAGNOSTIC_SENDDIAG",
      "UDP_JOB_DIAGNOSTIC_GETSTATE",
  };
  if (id < 0 || id > UDP_JOB_DIAGNOSTIC_GETSTATE) return "UNKNOWN";
  return names[id];
}

std::string udp_job_failure_message(int step, const std::string& k37compat) {
  switch (step) {
    case UDP_JOB_READ_CONFIG_STAGE_1: return "ERROR: Failed to Read Config(1).";
    case UDP_JOB_READ_CONFIG_STAGE_2: return "ERROR: Failed to Read Config(2).";
    case UDP_JOB_WRITE_CONFIG_STAGE_1: return "ERROR: Failed to Write Config(1).";
    case UDP_JOB_WRITE_CONFIG_STAGE_2: return "ERROR: Failed to Write Config(2).";
    case UDP_JOB_RESET_RADIO_START: return "ERROR: Failed to Reboot Radio.";
    case UDP_JOB_FACTORY_RADIO_START: return "ERROR: Failed to Factory Reset Radio.";
    case UDP_JOB_UPDATE_FIRMWARE_START: return "ERROR: Failed to Update Firmware.";
    case UDP_JOB_K37_COMPAT_ACTION_START: return "ERROR: Failed to set K37 compatibility " + k37compat + ".";
    // Training and diagnostic steps have no message of their own and give an empty string.
    default: return {};
  }
}

std::string udp_retry_prefix(int count, int limit, int64_t timeout_us) {
  // Whole seconds, cut and not rounded: 2500000 shows as 2.
  return orvane::str_format("Retry(%i of %i wait %i): ", count, limit, static_cast<int>(timeout_us / 1000000));
}
