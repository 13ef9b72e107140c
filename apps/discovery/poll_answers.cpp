/*
 * Decodes the status and RSSI answers of a radio from a raw payload. Both parsers let reply_start
 * find where the fields begin, then read text and big-endian numbers at offsets counted from
 * there, checking the remaining length before each group of fields. The output value is emptied
 * first and filled only after the checks have passed, so a caller can't pick up an earlier answer.
 */
#include "poll_answers.h"

#include "link/eanswer.h"
#include "link/epacket.h"

namespace {

// Position after the keyword's marker within the whole payload, 0 when it is no reply of it.
uint32_t reply_start(const uint8_t* payload, uint32_t length, const uint8_t* cmd, uint32_t cmd_len) {
  if (payload == nullptr || length < 6) return 0;
  bool reply = false;
  // The match runs on the bytes after the first 6, so its result is 6 short of a position in the
  // payload; the return adds them back.
  const uint32_t at = orvane::epacket_match(payload + 6, length - 6, cmd, cmd_len, orvane::MARKER_REQUEST, true, &reply,
                                            nullptr);
  if (at == 0 || !reply) return 0;
  return at + 6;
}

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

std::optional<bool> parse_status_reply(const uint8_t* payload, uint32_t length, std::optional<status_answer_t>* value) {
  value->reset();
  const uint32_t at = reply_start(payload, length, orvane::ecmd.status, sizeof orvane::ecmd.status);
  if (at == 0) return std::nullopt;
  const uint8_t* p = payload + at;
  const uint32_t n = length - at;
  // p[24] is the info length, so 25 bytes must be there before it is read. With info_len 10 the
  // reply needs 36 bytes, the last being the updating flag at p[35].
  if (n < 25) return true;
  const uint32_t info_len = p[24];
  if (n < 25 + info_len + 1) return true;
  status_answer_t a;
  // The name field is p[3] to p[19]; a name that fills all 17 bytes has no terminator, so the scan
  // also stops at the field's end.
  size_t name_len = 0;
  while (name_len < 17 && p[3 + name_len] != 0) ++name_len;
  a.name.assign(reinterpret_cast<const char*>(p + 3), name_len);
  // The unsigned value turns negative in the cast: 0xFFFFFFC4 becomes -60.
  a.signal = static_cast<int>(be32(p + 20));
  a.info.assign(reinterpret_cast<const char*>(p + 25), info_len);
  const bool connected = p[2] != 0;
  const bool updating = p[25 + info_len] != 0;
  a.state = updating ? "Updating" : connected ? "Connected" : "Roaming";
  *value = std::move(a);
  return true;
}

std::optional<bool> parse_rssi_reply(const uint8_t* payload, uint32_t length, std::optional<rssi_answer_t>* value) {
  value->reset();
  const uint32_t at = reply_start(payload, length, orvane::ecmd.rssi, sizeof orvane::ecmd.rssi);
  if (at == 0) return std::nullopt;
  const uint8_t* p = payload + at;
  const uint32_t n = length - at;
  if (n < 5) return true;
  rssi_answer_t a;
  a.kind = p[0];
  a.rssi = static_cast<int>(be32(p + 1));
  if (a.kind == 0) {
    *value = a;
  } else if (a.kind == 10) {
    if (n < 6) return true;
    // One byte carries both values: 0x9E gives lqi 30 from its low six bits and ok true from its
    // top bit.
    a.lqi = p[5] & 0x3F;
    a.ok = (p[5] & 0x80) != 0;
    *value = a;
  }
  return true;
}
