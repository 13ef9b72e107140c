#pragma once
// The K41 UDP command protocol (port 8889 at both ends): the send context, the three request forms
// and the answer tests. No Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t k41_udp_port = 8889;
inline constexpr std::size_t k41_packet_size = 1500;
// Answers are received into a buffer of the largest UDP payload, so none is cut unseen.
inline constexpr std::size_t k41_receive_size = 65536;
inline constexpr std::size_t k41_image_size = 512;
// "ext_rt_app_r64_ok", a separator byte, then the image.
inline constexpr std::size_t k41_route_answer_size = 18 + k41_image_size;

// The send context of one job.
struct k41_udp_send_t {
  int socket = -1;
  uint32_t address = 0;  // network byte order
  uint16_t port = 0;     // network byte order
  int32_t leading = 0;   // first number of the remote form; always 0
  int32_t route[4] = {0, 0, 0, 0};
  bool remote = false;
};

// The datagram for a request, or nothing when it would not fit the 1500-byte packet.
std::optional<std::vector<uint8_t>> k41_build_request(const k41_udp_send_t& ctx, std::string_view command,
                                                      bool remote_form, bool route_form, const uint8_t* payload,
                                                      std::size_t payload_length);

// Answer tests over a received datagram of the given length.
bool k41_is_route_tables(const uint8_t* data, std::size_t length);
bool k41_is_tables_written(const uint8_t* data, std::size_t length);
bool k41_is_script_done(const uint8_t* data, std::size_t length);
// The text of a connection-state ("isconn") answer; nothing for answers of the other forms (a
// late script-done, table or link-state answer holds digits too, but says nothing of the link).
std::optional<std::string> k41_isconn_text(const uint8_t* data, std::size_t length);
// The answer's text: up to the first NUL or the end of the datagram.
std::string k41_answer_text(const uint8_t* data, std::size_t length);
// Whether a configuration answer's text came whole: its last line ends in CR LF. A text cut
// inside a line would otherwise hand its last value over shortened ("-8" of "-80.000000").
bool k41_config_text_whole(std::string_view text);

// The job and step ids.
enum udp_job_t : int {
  UDP_JOB_NONE = 0,
  UDP_JOB_READ_CONFIG_STAGE_1,
  UDP_JOB_READ_CONFIG_STAGE_2,
  UDP_JOB_WRITE_CONFIG_STAGE_1,
  UDP_JOB_WRITE_CONFIG_STAGE_2,
  UDP_JOB_RESET_RADIO_START,
  UDP_JOB_FACTORY_RADIO_START,
  UDP_JOB_UPDATE_FIRMWARE_START,
  UDP_JOB_K37_COMPAT_ACTION_START,
  UDP_JOB_K37_COMPAT_TRAINING_START_LOW,
  UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_LOW,
  UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_LOW,
  UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_LOW,
  UDP_JOB_K37_COMPAT_TRAINING_CONNECT_LOW,
  UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_LOW,
  UDP_JOB_K37_COMPAT_TRAINING_START_HIGH,
  UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_HIGH,
  UDP_JOB_K37_COMPAT_TRAINING_DISCONNECT_ISCONN_HIGH,
  UDP_JOB_K37_COMPAT_TRAINING_SET_DEVIATION_HIGH,
  UDP_JOB_K37_COMPAT_TRAINING_CONNECT_HIGH,
  UDP_JOB_K37_COMPAT_TRAINING_CONNECT_ISCONN_HIGH,
  UDP_JOB_DIAGNOSTIC_INIT_SETCON,
  UDP_JOB_DIAGNOSTIC_INIT_DISCONNECT,
  UDP_JOB_DIAGNOSTIC_SETCON,
  UDP_JOB_DIAGNOSTIC_SETCON_ISCONN,
  UDP_JOB_DIAGNOSTIC_CONNECT,
  UDP_JOB_DIAGNOSTIC_ISCONN,
  UDP_JOB_DIAGNOSTIC_SENDDIAG,
  UDP_JOB_DIAGNOSTIC_GETSTATE,
};

// "UDP_JOB_..." for ids 0 to 28, "UNKNOWN" otherwise.
const char* udp_job_name(int id);
// The status of a step that failed after its last retry; empty when the step has none.
std::string udp_job_failure_message(int step, const std::string& k37compat);
// "Retry(%i of %i wait %i): " with the time-out in whole seconds.
std::string udp_retry_prefix(int count, int limit, int64_t timeout_us);
