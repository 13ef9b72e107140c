/*
 * Recognises received bytes as answers to a command, and turns discovery answers and peer lists
 * into records. epacket_match only locates the command and its marker; the parsing functions are
 * separate entry points whose callers choose where the data starts. Versions 2 and 3 share
 * parse_items, which walks a table giving the meaning of each position and hands each item to
 * parse_item, while version 1 and the peer list have fixed layouts read in place. All of them read
 * through a cursor that knows the end of the data. A parse either completes or returns null, so a
 * half-filled record never reaches a caller, and nothing is kept between calls.
 */
#include "link/eanswer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "common/eaddr.h"
#include "common/estring.h"
#include "link/epacket.h"
#include "radio/eradiodetails.h"
#include "radio/magic_null.h"
#include "radio/model.h"
#include "radio/rd_vocab.h"

namespace orvane {

namespace {

// Bounds-checked view of received bytes: every accessor says whether the bytes are there.
class reader {
 public:
  // A null pointer gets length 0, so the first has() for a byte fails and the pointer is never
  // followed.
  reader(const uint8_t* data, size_t length) : data_(data), length_(data ? length : 0) {}

  size_t pos() const { return pos_; }
  size_t length() const { return length_; }
  bool at_end() const { return pos_ >= length_; }
  // Compares with the remaining length instead of computing pos_ + n, which could wrap around for
  // a huge n. The first test keeps the subtraction from going below zero.
  bool has(size_t n) const { return pos_ <= length_ && n <= length_ - pos_; }
  // Byte at pos + offset; only after has(offset + 1).
  uint8_t peek(size_t offset = 0) const { return data_[pos_ + offset]; }
  const uint8_t* here() const { return data_ + pos_; }
  // Does not check: call it only for bytes already covered by has() or by a successful comparison.
  void skip(size_t n) { pos_ += n; }

  bool u8(uint8_t* out) {
    if (!has(1)) return false;
    *out = data_[pos_++];
    return true;
  }
  bool be16(uint32_t* out) {
    if (!has(2)) return false;
    *out = uint32_t{data_[pos_]} << 8 | data_[pos_ + 1];
    pos_ += 2;
    return true;
  }
  // Hands out a pointer into the received data, not a copy, so it is usable only while the
  // caller's buffer lives.
  bool bytes(size_t n, const uint8_t** out) {
    if (!has(n)) return false;
    *out = data_ + pos_;
    pos_ += n;
    return true;
  }
  // Reads a length byte and that many bytes into a copy. On failure the position goes back to the
  // length byte and out is untouched. A length of 0 succeeds with an empty text.
  bool lstring(std::string* out) {
    uint8_t n = 0;
    const uint8_t* p = nullptr;
    const size_t start = pos_;
    if (!u8(&n) || !bytes(n, &p)) {
      pos_ = start;
      return false;
    }
    out->assign(reinterpret_cast<const char*>(p), n);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
};

bool equal_at(const reader& r, const uint8_t* want, size_t n) {
  return r.has(n) && std::memcmp(r.here(), want, n) == 0;
}

// Callers test this before they read peer_mac, so it also keeps a null connection from being
// dereferenced.
bool conn_usable(const conninfo_t* conn) { return conn && (conn->is_raw || conn->is_udp); }

// Turns a failed allocation into null, because the callers create the record outside their own try
// blocks.
std::unique_ptr<eradiodetails> new_record(const conninfo_t* conn) {
  try {
    return std::make_unique<eradiodetails>(conn);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Maps one spelling of the mode, in any letter case, to the other, so that records hold a single
// name for it. Other modes pass unchanged.
std::string normalized_mode(std::string mode) {
  if (str_iequals(mode, "Master AP Bridge")) return "Master Bridge";
  return mode;
}

// Items of discovery answers versions 2 and 3: the position decides the meaning.
enum class item_kind {
  text,
  model,
  mode,
  mac,
  peers,
  netpass,
  width,     // channel width, and for the K52 line modulation and air rate
  address,   // L is 0 (empty text) or 4
  address4,  // L must be 4
  hops,
  last_hop,
  root_bridge,
};

// One position of an answer: how its bytes are read, and the record key the value is stored under.
struct item_t {
  item_kind kind;
  const char* key;
};

// The order is the order in the packet, as items carry no tag: moving or inserting an entry shifts
// the meaning of all that follow. The model must stay ahead of rf_channel_width, whose parsing
// depends on it.
constexpr item_t V2_ITEMS[] = {
    {item_kind::text, "serial"},         {item_kind::model, "model"},
    {item_kind::text, "version"},        {item_kind::text, "version_bootloader"},
    {item_kind::mac, "eth0_mac"},        {item_kind::mac, "eth1_mac"},
    {item_kind::mac, "wlan0_mac"},       {item_kind::mac, "wlan1_mac"},
    {item_kind::text, "rf_ssid"},        {item_kind::mode, "mode"},
    {item_kind::peers, "peer_count"},    {item_kind::netpass, "netpass"},
    {item_kind::text, "rf_frequency"},   {item_kind::width, "rf_channel_width"},
    {item_kind::address, "br0_ip"},      {item_kind::address, "br1_ip"},
    {item_kind::address, "eth0_ip"},     {item_kind::address, "eth1_ip"},
    {item_kind::address, "wlan0_ip"},
};

// The peers entry must stay last, since parse_items lets the item at the last index end exactly
// with the data. Here too the model has to come before the channel width.
constexpr item_t V3_ITEMS[] = {
    {item_kind::hops, "hops"},           {item_kind::last_hop, "last_hop_mac"},
    {item_kind::text, "serial"},         {item_kind::model, "model"},
    {item_kind::text, "version"},        {item_kind::text, "version_bootloader"},
    {item_kind::text, "rf_ssid"},        {item_kind::mode, "mode"},
    {item_kind::text, "rf_frequency"},   {item_kind::width, "rf_channel_width"},
    {item_kind::text, "radio_id"},       {item_kind::mac, "eth0_mac"},
    {item_kind::mac, "eth1_mac"},        {item_kind::mac, "wlan0_mac"},
    {item_kind::mac, "wlan1_mac"},       {item_kind::address4, "ip"},
    {item_kind::address4, "ip_netmask"}, {item_kind::address4, "ip_gateway"},
    {item_kind::address, "br0_ip"},      {item_kind::address, "br1_ip"},
    {item_kind::address, "br2_ip"},      {item_kind::address, "eth0_ip"},
    {item_kind::address, "eth1_ip"},     {item_kind::address, "wlan0_ip"},
    {item_kind::address, "wlan1_ip"},    {item_kind::root_bridge, "is_root_bridge"},
    {item_kind::peers, "peer_count"},
};

bool store_text(eradiodetails& rd, const std::string& key, const std::string& text) {
  return text != MAGIC_NULL && rd.set(key, text);
}

// Reads one text item with its own length byte, refusing the missing-value text.
bool read_text(reader& r, std::string* out) { return r.lstring(out) && *out != MAGIC_NULL; }

// Handles one item at the reader's position; false fails the parse.
bool parse_item(reader& r, const item_t& item, eradiodetails& rd) {
  // Only looked at, not consumed: text kinds read the length byte themselves, the others skip it
  // after checking it. The peek needs at least one byte left, which parse_items ensures.
  const uint8_t len = r.peek();
  std::string text;
  switch (item.kind) {
    case item_kind::text:
      return read_text(r, &text) && store_text(rd, item.key, text);
    case item_kind::model:
      if (!read_text(r, &text)) return false;
      rd.set_model(text);
      return true;
    case item_kind::mode:
      return read_text(r, &text) && store_text(rd, item.key, normalized_mode(text));
    case item_kind::mac: {
      const uint8_t* mac = nullptr;
      if (len != 6) return false;
      r.skip(1);
      return r.bytes(6, &mac) && rd.set(item.key, mac_bytes_to_text_lc(mac));
    }
    case item_kind::last_hop: {
      const uint8_t* mac = nullptr;
      if (len != 6) return false;
      r.skip(1);
      if (!r.bytes(6, &mac)) return false;
      // Kept both as bytes and, below, as text under the item's key.
      rd.set_last_hop_mac_bytes(mac);
      return rd.set(item.key, mac_bytes_to_text_lc(mac));
    }
    case item_kind::hops: {
      const uint8_t* b = nullptr;
      if (len != 4) return false;
      r.skip(1);
      if (!r.bytes(4, &b)) return false;
      // Big-endian: bytes 00 00 01 02 give 258.
      const uint32_t hops = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
      rd.set_hops_number(hops);
      return rd.set(item.key, std::to_string(hops));
    }
    case item_kind::address:
    case item_kind::address4: {
      const uint8_t* b = nullptr;
      // Only the address kind may be empty. An address4 item with length 0 falls through to the
      // next test and fails the parse.
      if (len == 0 && item.kind == item_kind::address) {
        r.skip(1);
        return rd.set(item.key, "");
      }
      if (len != 4) return false;
      r.skip(1);
      return r.bytes(4, &b) && rd.set(item.key, ip_bytes_to_text(b));
    }
    case item_kind::root_bridge: {
      uint8_t v = 0;
      if (len != 1) return false;
      r.skip(1);
      return r.u8(&v) && rd.set(item.key, v ? "true" : "false");
    }
    case item_kind::peers: {
      // Here the length byte counts MACs, not bytes: a value of 3 is followed by 18 bytes, stored
      // as peer_0_mac to peer_2_mac. The length test in parse_items therefore covers only part of
      // the item, and each read checks again.
      r.skip(1);
      if (!rd.set(RD_PEER_COUNT, std::to_string(len))) return false;
      for (uint32_t i = 0; i < len; ++i) {
        const uint8_t* mac = nullptr;
        if (!r.bytes(6, &mac)) return false;
        if (!rd.set(str_format("peer_%i_mac", static_cast<int>(i)), mac_bytes_to_text_lc(mac))) return false;
      }
      return true;
    }
    case item_kind::netpass: {
      uint32_t n = 0;
      const uint8_t* b = nullptr;
      // The length has two bytes, so len is just its high byte: 00 10 announces 16 bytes although
      // len is 0. The value is stored as binary, not as text.
      return r.be16(&n) && r.bytes(n, &b) && rd.set_binary(item.key, b, static_cast<int>(n));
    }
    case item_kind::width: {
      if (!read_text(r, &text) || !store_text(rd, item.key, text)) return false;
      // Such models send two more texts, each with its own length byte, within this one table
      // position. Without reading them here, every later item would be taken at the wrong place.
      if (!str_icontains(rd.get_model(), "K52")) return true;
      std::string qam, baud;
      return read_text(r, &qam) && store_text(rd, RD_RF_QAM, qam) && read_text(r, &baud) &&
             store_text(rd, RD_RF_BAUDRATE, baud);
    }
  }
  return false;
}

template <size_t N>
std::unique_ptr<eradiodetails> parse_items(const conninfo_t* conn, const uint8_t* items, uint32_t length,
                                           const item_t (&table)[N], bool last_item_may_end_data) {
  // An answer without a single item describes no radio.
  if (!conn_usable(conn) || !items || length == 0) return nullptr;
  // From here on each failure returns null and the unique_ptr frees whatever was filled in.
  std::unique_ptr<eradiodetails> rd = new_record(conn);
  if (!rd) return nullptr;
  try {
    if (!rd->set(RD_MAC, mac_bytes_to_text_lc(conn->peer_mac))) return nullptr;
    reader r(items, length);
    for (size_t index = 0;; ++index) {
      if (r.at_end()) break;
      const uint8_t len = r.peek();
      const bool exempt = last_item_may_end_data && index == N - 1;
      // An item must end before the last byte of the data; only the final peer item of
      // version 3 may end exactly there.
      if (!exempt && !(r.pos() + 1 + len < r.length())) return nullptr;
      // Tested after the length rule, so bytes following the last known item must also have the
      // form of an item that ends before the data does. Their content is ignored.
      if (index >= N) break;
      if (!parse_item(r, table[index], *rd)) return nullptr;
      // Items whose bytes go past their length byte (peer MACs, netpass, the K52 texts) obey the
      // same rule, so that an answer cut after one of them is not taken for a complete one.
      if (r.at_end() && !exempt) return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return rd;
}

}  // namespace

// Walks headers, magic, command, optional reply word and marker in that order, and returns 0 at
// the first mismatch. A match has consumed at least the marker, so its position is never 0. The
// position counts from the start of data, headers included. Both flags are optional and are
// cleared first, so they read false after a mismatch.
uint32_t epacket_match(const uint8_t* data, uint32_t length, const uint8_t* cmd, uint32_t cmd_len, uint8_t marker,
                       bool stripped, bool* reply, bool* denied) {
  if (reply) *reply = false;
  if (denied) *denied = false;
  reader r(data, length);
  if (!stripped) {
    if (!r.has(14)) return 0;
    const uint16_t type = static_cast<uint16_t>(data[12] << 8 | data[13]);
    if (type == ETHERTYPE_ORVANE) {
      r.skip(14);
    } else if (type == ETHERTYPE_IPV4) {
      // 42 is 14 bytes of Ethernet, 20 of IPv4 and 8 of UDP header. Byte 23 is the IP protocol
      // field, where 17 means UDP.
      if (!r.has(42) || data[23] != 17) return 0;
      r.skip(42);
    } else {
      return 0;
    }
    if (!equal_at(r, ecmd.magic, sizeof ecmd.magic)) return 0;
    r.skip(sizeof ecmd.magic);
  }
  if (!cmd || !equal_at(r, cmd, cmd_len)) return 0;
  r.skip(cmd_len);
  bool is_reply = false;
  if (equal_at(r, ecmd.reply, sizeof ecmd.reply)) {
    r.skip(sizeof ecmd.reply);
    is_reply = true;
  }
  uint8_t m = 0;
  if (!r.u8(&m) || m != marker) return 0;
  // Taken before the refusal text is looked at, so for a denied reply the returned position still
  // points at the length byte of "Denied".
  const uint32_t after_marker = static_cast<uint32_t>(r.pos());
  bool is_denied = false;
  if (cmd_len != 1 && is_reply) {
    std::string word;
    if (r.lstring(&word) && word == "Denied") is_denied = true;
  }
  if (cmd_len == 1 && !is_reply) {
    is_reply = true;  // opcode answers carry no "reply"
    // The result code follows the two version bytes.
    if (r.has(3) && r.peek(2) == 48) is_denied = true;
  }
  if (reply) *reply = is_reply;
  if (denied) *denied = is_denied;
  return after_marker;
}

std::unique_ptr<eradiodetails> parse_answer(const conninfo_t* conn, uint32_t version, const uint8_t* items,
                                            uint32_t length) {
  if (version == 2) return parse_answer_v2(conn, items, length);
  if (version == 3) return parse_answer_v3(conn, items, length);
  return nullptr;
}

std::unique_ptr<eradiodetails> parse_answer_v2(const conninfo_t* conn, const uint8_t* items, uint32_t length) {
  auto rd = parse_items(conn, items, length, V2_ITEMS, false);
  // The version 2 table has no item for this address, so it is set to empty here.
  if (rd && !rd->set_wlan1_ip("")) return nullptr;
  return rd;
}

std::unique_ptr<eradiodetails> parse_answer_v3(const conninfo_t* conn, const uint8_t* items, uint32_t length) {
  return parse_items(conn, items, length, V3_ITEMS, true);
}

// Unlike the later versions there is no item table: three addresses and five texts follow the
// marker in fixed order. The data may end right after the last text, and further bytes are
// ignored.
std::unique_ptr<eradiodetails> parse_answer_v1(const conninfo_t* conn, const uint8_t* answer, uint32_t length) {
  if (!conn_usable(conn)) return nullptr;
  std::unique_ptr<eradiodetails> rd = new_record(conn);
  if (!rd) return nullptr;
  try {
    reader r(answer, length);
    uint8_t b = 0;
    // Skips everything up to and including the first byte equal to the marker; without one the
    // data runs out and the answer is refused.
    do {
      if (!r.u8(&b)) return nullptr;
    } while (b != MARKER_ALT);
    const uint8_t *ip = nullptr, *mask = nullptr, *gw = nullptr;
    if (!r.bytes(4, &ip) || !r.bytes(4, &mask) || !r.bytes(4, &gw)) return nullptr;
    std::string mode, ssid, radio_id, version, model_text;
    for (std::string* t : {&mode, &ssid, &radio_id, &version, &model_text})
      if (!read_text(r, t)) return nullptr;
    const model_t model(model_text);
    static constexpr uint8_t maker_oui[3] = {0x02, 0x5E, 0xA7};
    // This version carries no serial, so it is derived from the sender's MAC, but only when its
    // first three bytes match maker_oui.
    const std::string serial = std::memcmp(conn->peer_mac, maker_oui, 3) == 0
                                   ? mac_bytes_to_serial_text(conn->peer_mac)
                                   : std::string("N/A");
    const std::string prefix = model_text.empty() ? std::string("U-") : model.serial_prefix;
    const bool ok = rd->set(RD_MAC, mac_bytes_to_text_lc(conn->peer_mac)) && rd->set(RD_SERIAL_PREFIX, prefix) &&
                    rd->set(RD_SERIAL, serial) && rd->set(RD_IP, ip_bytes_to_text(ip)) &&
                    rd->set(RD_IP_NETMASK, ip_bytes_to_text(mask)) && rd->set(RD_IP_GATEWAY, ip_bytes_to_text(gw)) &&
                    rd->set(RD_MODE, normalized_mode(mode)) && rd->set(RD_RF_SSID, ssid) &&
                    rd->set(RD_RADIO_ID, radio_id) && rd->set(RD_VERSION, version);
    if (!ok) return nullptr;
    rd->set_model(model_text);
    // set_model stores the model's own prefix; keep the stand-in prefix of an unnamed model.
    if (model_text.empty() && !rd->set(RD_SERIAL_PREFIX, prefix)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return rd;
}

// Reads a type byte, a count byte and the records. A count of 0 gives an empty list, not null, so
// callers can tell "no peers" from a malformed answer.
std::unique_ptr<peer_list_t> parse_peer_list(const conninfo_t* conn, uint32_t /*version*/, const uint8_t* data,
                                             uint32_t length) {
  if (!conn_usable(conn)) return nullptr;
  try {
    auto list = std::make_unique<peer_list_t>();
    list->mac = mac_bytes_to_u64(conn->peer_mac);
    list->key = conninfo_key_id(conn);
    reader r(data, length);
    uint8_t type = 0, count = 0;
    if (!r.u8(&type) || !r.u8(&count)) return nullptr;
    if (count > PEER_LIST_MAX) return nullptr;
    // Checks all records at once: 3 records need 33 more bytes. This is why the result of r.bytes
    // in the loop can be ignored.
    if (!r.has(size_t{count} * PEER_RECORD_SIZE)) return nullptr;
    list->list_type = type;
    list->records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* b = nullptr;
      r.bytes(PEER_RECORD_SIZE, &b);
      peer_record_t rec;
      rec.mac = mac_bytes_to_u64(b);
      rec.flags = b[6];
      // Splits the flag byte: 0x0B is binary 00001011, giving state 3, connected 1, flag4 0 and
      // flag5 0.
      rec.state = b[6] & 0x07;
      rec.connected = (b[6] >> 3) & 1;
      rec.flag4 = (b[6] >> 4) & 1;
      rec.flag5 = (b[6] >> 5) & 1;
      // The byte is signed: 0xC4 (196) becomes -60.
      rec.rssi = static_cast<int8_t>(b[7]);
      rec.level2 = b[8];
      // Big-endian tenths: 05 14 is 1300, or 130.0 Mbps.
      rec.rate = static_cast<uint16_t>(b[9] << 8 | b[10]);
      rec.list_type = type;
      list->records.push_back(rec);
    }
    return list;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Bytes after the text are ignored. An empty text is a value, distinct from nullopt, which means
// that the bytes do not suffice.
std::optional<std::string> read_lstring(const uint8_t* bytes, size_t available) {
  reader r(bytes, available);
  std::string out;
  if (!r.lstring(&out)) return std::nullopt;
  return out;
}

// Reads four bytes unchecked; the caller must have made sure they are there.
std::string ip_bytes_to_text(const uint8_t* bytes) {
  return str_format("%hhu.%hhu.%hhu.%hhu", bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string mac_bytes_to_text_lc(const uint8_t* bytes) { return mac_bytes_to_text(bytes, false); }

}  // namespace orvane
