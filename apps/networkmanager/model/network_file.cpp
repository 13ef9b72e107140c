/*
 * Turns a network's view settings and radios into a flat byte string and back. Writing builds each
 * value as a string and wraps it with record(); a radio is itself a run of records wrapped once
 * more, and its peer list a third level inside that. Reading starts at the version word, which
 * selects the tagged reader for 2 or the fixed-order reader for 1. Both move a reader_t over the
 * caller's buffer and fill the same content structure, stopping at the first piece that does not
 * fit. A tag number has to mean the same in the writing and the reading half, since nothing else
 * ties the two together.
 */
#include "model/network_file.h"

#include "common/eaddr.h"
#include "common/estring.h"
#include "radio/rd_vocab.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// The kind tells a reader how to take the value bytes: one byte for BOOL, four big-endian bytes
// for I32, U32 and IP, six for MAC, unterminated characters for TEXT, and further records for
// LIST. These numbers are stored in files, so changing one makes existing files read as the wrong
// kind.
enum : uint16_t { KIND_BOOL = 2, KIND_I32 = 5, KIND_U32 = 6, KIND_TEXT = 11, KIND_IP = 12, KIND_MAC = 13, KIND_LIST = 15 };

// ---------------------------------------------------------------- writing

void put_u16(std::string& out, uint16_t v) {
  // High byte first, whatever the byte order of the machine: 0x0102 is written as 01 02.
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

void put_u32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The header takes 8 bytes, and the length counts the value alone. Tag 1 with the text "ab"
// becomes 00 01 00 0B 00 00 00 02 61 62. Because the length is known only once the value is
// complete, containers are built in a string of their own first.
void record(std::string& out, uint16_t tag, uint16_t kind, const std::string& value) {
  put_u16(out, tag);
  put_u16(out, kind);
  put_u32(out, static_cast<uint32_t>(value.size()));
  out += value;
}

std::string u32_value(uint32_t v) {
  std::string s;
  put_u32(s, v);
  return s;
}

std::string mac_value(const std::string& text) {
  // The result is 6 bytes whatever the conversion returns, since mac_of() accepts no other length;
  // the record starts zeroed so that no indeterminate bytes can reach the file.
  orvane::mac_rec_t rec{};
  orvane::mac_rec_from_text(text, &rec, false);
  return std::string(reinterpret_cast<const char*>(rec.bytes), 6);
}

// A signed decimal after leading blanks, up to the first other character; false without a number
// or outside 32 bits.
bool leading_int(const std::string& text, long long& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // from_chars ignores the locale and needs no terminator, but it skips no blanks, hence the loop
  // above, and it takes no plus sign, so "+5" counts as no number.
  const char* b = text.data() + i;
  const char* e = text.data() + text.size();
  const auto r = std::from_chars(b, e, out, 10);
  // The range joins the signed and the unsigned 32-bit range, -2147483648 to 4294967295, so a
  // caller that needs only one of them has to narrow it further.
  return r.ec == std::errc() && r.ptr != b && out >= INT32_MIN && out <= UINT32_MAX;
}

// The zoom in hundredths, rounded: a zoom of 0.29 is 28.999... hundredths in binary, and cutting
// that off would make every save and load lower it by one step.
uint32_t zoom_hundredths(double zoom) {
  const double h = std::round(zoom * 100);
  // Written as a negated test so that NaN is caught along with zero and negative values;
  // converting NaN to an integer is undefined. A stored 0 is read back as zoom 1.0.
  if (!(h > 0)) return 0;
  return h >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(h);
}

// Text without a usable number, and negative numbers, give 0. Trailing text is dropped, so "5180
// MHz" gives 5180.
uint32_t unsigned_of(const std::string& text) {
  long long v = 0;
  if (!leading_int(text, v) || v < 0 || v > UINT32_MAX) return 0;
  return static_cast<uint32_t>(v);
}

// Builds the value of one radio container, without the header of the container itself; the caller
// adds that with tag 3. Numbers kept as text in the details are converted to binary here, and
// parse_radio() turns them back into text.
std::string radio_record(const network_file_radio_t& r) {
  const orvane::eradiodetails& d = r.details;
  std::string out;
  // The signed coordinate travels as its two's complement bits: -5 is stored as FF FF FF FB and
  // cast back to -5 on reading.
  record(out, 4, KIND_I32, u32_value(static_cast<uint32_t>(r.x)));
  record(out, 5, KIND_I32, u32_value(static_cast<uint32_t>(r.y)));
  record(out, 6, KIND_BOOL, std::string(1, r.dummy ? 1 : 0));
  record(out, 7, KIND_TEXT, d.get(RD_SERIAL));
  record(out, 8, KIND_TEXT, d.get(RD_MODEL));
  record(out, 9, KIND_TEXT, d.get(RD_VERSION));
  record(out, 10, KIND_TEXT, d.get(RD_VERSION_BOOTLOADER));
  record(out, 11, KIND_MAC, mac_value(d.get(RD_ETH0_MAC)));
  record(out, 12, KIND_MAC, mac_value(d.get(RD_ETH1_MAC)));
  record(out, 13, KIND_MAC, mac_value(d.get(RD_WLAN0_MAC)));
  record(out, 14, KIND_MAC, mac_value(d.get(RD_WLAN1_MAC)));
  record(out, 15, KIND_TEXT, d.get(RD_RF_SSID));
  record(out, 16, KIND_TEXT, d.get(RD_MODE));
  long long peers = 0;
  // Without a number, or with a count of 0, no list record is written at all, and a radio loaded
  // from such a file gets no peer count. The upper bound keeps the count within the int that the
  // reader counts with.
  if (leading_int(d.get(RD_PEER_COUNT), peers) && peers != 0 && peers <= INT32_MAX) {
    std::string list;
    for (long long i = 0; i < peers; ++i)
      record(list, 18, KIND_MAC, mac_value(d.get(orvane::str_format("peer_%lld_mac", i))));
    record(out, 17, KIND_LIST, list);  // a negative count gives an empty list
  }
  record(out, 19, KIND_U32, u32_value(unsigned_of(d.get(RD_RF_FREQUENCY))));
  record(out, 20, KIND_U32, u32_value(unsigned_of(d.get(RD_RF_CHANNEL_WIDTH))));
  const std::pair<uint16_t, const std::string*> ips[] = {{21, &RD_BR0_IP},  {22, &RD_BR1_IP},   {23, &RD_ETH0_IP},
                                                         {24, &RD_ETH1_IP}, {25, &RD_WLAN0_IP}, {26, &RD_WLAN1_IP}};
  for (const auto& [tag, key] : ips) record(out, tag, KIND_IP, u32_value(orvane::ip_text_to_u32(d.get(*key))));
  record(out, 27, KIND_TEXT, r.config_text);
  return out;
}

// ---------------------------------------------------------------- reading

// A view of bytes with checked reads; a read past the end yields nothing.
struct reader_t {
  // The bytes are borrowed, so the buffer has to outlive the reader and every record taken from
  // it. Each read checks before it moves, which keeps pos at or below n; left() depends on that,
  // as an unsigned difference would otherwise wrap to a huge number.
  const uint8_t* p;
  std::size_t n;
  std::size_t pos = 0;
  std::size_t left() const { return n - pos; }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    // The upper bytes are widened before the shift, because a byte promoted to int and shifted by
    // 24 could run into the sign bit.
    v = uint32_t{p[pos]} << 24 | uint32_t{p[pos + 1]} << 16 | uint32_t{p[pos + 2]} << 8 | p[pos + 3];
    pos += 4;
    return true;
  }
  bool u16(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(p[pos] << 8 | p[pos + 1]);
    pos += 2;
    return true;
  }
  bool bytes(std::size_t count, std::string& out) {
    // Compared against what is left rather than as pos + count, which could overflow for a large
    // count taken from the file.
    if (left() < count) return false;
    out.assign(reinterpret_cast<const char*>(p + pos), count);
    pos += count;
    return true;
  }
};

// One record as found in the buffer. The value points into the bytes being read and is not a copy.
struct record_t {
  uint16_t tag = 0, kind = 0;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
};

// 0 read, 1 header does not fit, 2 value longer than the rest.
int next_record(reader_t& r, record_t& rec) {
  // This check covers the whole header, so the results of the three reads below need no test. With
  // 7 bytes left the answer is 1; with a header announcing 10 bytes and only 9 following, it is 2.
  if (r.left() < 8) return 1;
  uint32_t length = 0;
  r.u16(rec.tag);
  r.u16(rec.kind);
  r.u32(length);
  if (length > r.left()) return 2;
  rec.length = length;
  rec.value = r.p + r.pos;
  r.pos += length;
  return 0;
}

uint32_t be32(const uint8_t* v) { return uint32_t{v[0]} << 24 | uint32_t{v[1]} << 16 | uint32_t{v[2]} << 8 | v[3]; }

// A record of another kind gives MAGIC_NULL instead of an error, so one mismatched field does not
// stop the load; mac_of() and ip_of() do the same.
std::string text_of(const record_t& rec) {
  return rec.kind == KIND_TEXT ? std::string(reinterpret_cast<const char*>(rec.value), rec.length) : MAGIC_NULL;
}

std::string mac_of(const record_t& rec) {
  return rec.kind == KIND_MAC && rec.length == 6 ? orvane::mac_bytes_to_text(rec.value, false) : MAGIC_NULL;
}

// A wrong kind or length gives 0, which the caller cannot tell from a stored 0. The length test
// also guards be32(), which reads four bytes unchecked.
uint32_t number_of(const record_t& rec, uint16_t kind) {
  return rec.kind == kind && rec.length == 4 ? be32(rec.value) : 0;
}

// Takes an address in either form, as four bytes or as text; this file's writer produces the
// four-byte form.
std::string ip_of(const record_t& rec) {
  if (rec.kind == KIND_IP && rec.length == 4) return orvane::ip_u32_to_text(be32(rec.value));
  if (rec.kind == KIND_TEXT) return text_of(rec);
  return MAGIC_NULL;
}

std::string error_text(int n) { return orvane::str_format("ERROR: Loading Network: data(%i)", n); }

// Walks the records inside one radio container. The nested reader is bounded by the container's
// length, so a bad inner length cannot reach into the next radio. Order is free, unknown tags are
// skipped, and a repeated single-value tag overwrites the earlier value. The error numbers tell
// the level: 7 and 8 for a radio's records, 9 and 10 for its peer list.
bool parse_radio(const record_t& container, network_file_radio_t& radio, std::string& error) {
  reader_t r{container.value, container.length};
  orvane::eradiodetails& d = radio.details;
  while (r.left() > 0) {
    record_t rec;
    if (const int bad = next_record(r, rec)) {
      error = error_text(bad == 1 ? 7 : 8);
      return false;
    }
    switch (rec.tag) {
      case 4: radio.x = static_cast<int32_t>(number_of(rec, KIND_I32)); break;
      case 5: radio.y = static_cast<int32_t>(number_of(rec, KIND_I32)); break;
      case 6: radio.dummy = rec.kind == KIND_BOOL && rec.length == 1 && rec.value[0] != 0; break;
      case 7: d.set(RD_SERIAL, text_of(rec)); break;
      case 8: d.set_model(text_of(rec)); break;
      case 9: d.set(RD_VERSION, text_of(rec)); break;
      case 10: d.set(RD_VERSION_BOOTLOADER, text_of(rec)); break;
      case 11:
        d.set(RD_ETH0_MAC, mac_of(rec));
        // The key id is derived from the first Ethernet address and is not stored in the file, so
        // it is rebuilt here, as parse_v1() does too.
        d.set(RD_KEY_ID, "UNKNOWN:" + mac_of(rec));
        break;
      case 12: d.set(RD_ETH1_MAC, mac_of(rec)); break;
      case 13: d.set(RD_WLAN0_MAC, mac_of(rec)); break;
      case 14: d.set(RD_WLAN1_MAC, mac_of(rec)); break;
      case 15: d.set(RD_RF_SSID, text_of(rec)); break;
      case 16: d.set(RD_MODE, text_of(rec)); break;
      case 17: {
        reader_t list{rec.value, rec.length};
        int count = 0;
        while (list.left() > 0) {
          record_t entry;
          if (const int bad = next_record(list, entry)) {
            error = error_text(bad == 1 ? 9 : 10);
            return false;
          }
          // The index advances only for tag 18, so skipped entries leave no gap in the peer
          // numbering.
          if (entry.tag == 18) d.set(orvane::str_format("peer_%i_mac", count++), mac_of(entry));
        }
        // Kept so that saving the loaded network writes its peer list again.
        d.set(RD_PEER_COUNT, std::to_string(count));
        break;
      }
      case 19: d.set(RD_RF_FREQUENCY, orvane::str_format("%u", number_of(rec, KIND_U32))); break;
      case 20: d.set(RD_RF_CHANNEL_WIDTH, orvane::str_format("%u", number_of(rec, KIND_U32))); break;
      case 21: d.set(RD_BR0_IP, ip_of(rec)); break;
      case 22: d.set(RD_BR1_IP, ip_of(rec)); break;
      case 23: d.set(RD_ETH0_IP, ip_of(rec)); break;
      case 24: d.set(RD_ETH1_IP, ip_of(rec)); break;
      case 25: d.set(RD_WLAN0_IP, ip_of(rec)); break;
      case 26: d.set(RD_WLAN1_IP, ip_of(rec)); break;
      // Unlike the other texts, a configuration of the wrong kind becomes empty rather than
      // MAGIC_NULL.
      case 27: radio.config_text = rec.kind == KIND_TEXT ? text_of(rec) : std::string(); break;
      default: break;
    }
  }
  return true;
}

bool parse_v2(reader_t& r, network_file_content_t& out, std::string& error) {
  while (r.left() > 0) {
    record_t rec;
    if (const int bad = next_record(r, rec)) {
      error = error_text(bad == 1 ? 4 : 5);
      return false;
    }
    switch (rec.tag) {
      case 0: error = error_text(6); return false;
      case 1: out.key = text_of(rec); break;
      // Kept as the file announces it; the number of radios read is not compared with it here.
      case 2: out.expected = number_of(rec, KIND_U32); break;
      case 28: {
        // 0 or beyond the int range would re-arm the monitoring tick at once.
        const uint32_t v = number_of(rec, KIND_U32);
        out.monitor_interval_ms = (v == 0 || v > INT32_MAX) ? 30000 : v;
        break;
      }
      // Either coordinate alone sets the flag, the other then keeping its default of 0; the size
      // records below work the same way.
      case 29: out.scroll_x = static_cast<int32_t>(number_of(rec, KIND_I32)), out.has_scroll = true; break;
      case 30: out.scroll_y = static_cast<int32_t>(number_of(rec, KIND_I32)), out.has_scroll = true; break;
      case 31: {
        const uint32_t z = number_of(rec, KIND_U32);
        // Undoes zoom_hundredths(): 29 gives 0.29. A missing number also arrives as 0 and falls
        // back to 1.0, so the zoom is not set to zero.
        out.zoom = z == 0 ? 1.0 : z / 100.0;
        break;
      }
      case 32: out.width = number_of(rec, KIND_U32), out.has_size = true; break;
      case 33: out.height = number_of(rec, KIND_U32), out.has_size = true; break;
      case 34: out.discover_duration_ms = number_of(rec, KIND_U32); break;
      case 3: {
        network_file_radio_t radio;
        if (!parse_radio(rec, radio, error)) return false;  // the partly read radio is dropped
        out.radios.push_back(std::move(radio));
        break;
      }
      default: break;
    }
  }
  return true;
}

// Version 1 has no tags: fields follow each other in a fixed order, texts with a u32 length in
// front and addresses as 6 bare bytes. A field that is left out or reordered here shifts
// everything after it. The format holds no view settings, so those keep their defaults.
bool parse_v1(reader_t& r, network_file_content_t& out, std::string& error) {
  auto text32 = [&r](std::string& s) {
    uint32_t n = 0;
    return r.u32(n) && r.bytes(n, s);
  };
  auto mac6 = [&r](std::string& s) {
    std::string b;
    if (!r.bytes(6, b)) return false;
    s = orvane::mac_bytes_to_text(reinterpret_cast<const uint8_t*>(b.data()), false);
    return true;
  };
  const std::string data_error = "ERROR: Loading Network: data(11)";
  std::string name;
  uint32_t count = 0;
  if (!text32(name) || !r.u32(count)) {
    error = data_error;
    return false;
  }
  out.key = name;
  // Read as signed, so a count of 0x80000000 or more turns negative, the loop does not run and the
  // expected count becomes 0. A positive count beyond the data ends in an error at the first read
  // that fails.
  const int32_t radios = static_cast<int32_t>(count);
  out.expected = radios > 0 ? count : 0;
  for (int32_t i = 0; i < radios; ++i) {
    network_file_radio_t radio;
    orvane::eradiodetails& d = radio.details;
    uint32_t x = 0, y = 0, peers = 0;
    std::string dummy, serial, model, version, boot, eth0, eth1, wlan0, wlan1, ssid, mode;
    // The chain stops at the first failed read, and its order is the file's field order. The
    // values go into locals and are copied into the details only after the last field has been
    // read.
    bool ok = r.u32(x) && r.u32(y) && r.bytes(1, dummy) && text32(serial) && text32(model) && text32(version) &&
              text32(boot) && mac6(eth0) && mac6(eth1) && mac6(wlan0) && mac6(wlan1) && text32(ssid) && text32(mode) &&
              r.u32(peers);
    const int32_t peer_count = static_cast<int32_t>(peers);
    // Testing ok first skips the loop after an earlier failure and ends it as soon as an address
    // is cut short, however large the count is.
    for (int32_t k = 0; ok && k < peer_count; ++k) {
      std::string m;
      ok = mac6(m);
      if (ok) d.set(orvane::str_format("peer_%i_mac", k), m);
    }
    std::string freq, width, br0, br1, eth0ip, eth1ip, wlan0ip;
    ok = ok && text32(freq) && text32(width) && text32(br0) && text32(br1) && text32(eth0ip) && text32(eth1ip) &&
         text32(wlan0ip) && text32(radio.config_text);
    if (!ok) {
      error = data_error;
      return false;
    }
    radio.x = static_cast<int32_t>(x);
    radio.y = static_cast<int32_t>(y);
    radio.dummy = dummy[0] != 0;
    d.set(RD_SERIAL, serial);
    d.set_model(model);
    d.set(RD_VERSION, version);
    d.set(RD_VERSION_BOOTLOADER, boot);
    d.set(RD_ETH0_MAC, eth0);
    d.set(RD_KEY_ID, "UNKNOWN:" + eth0);
    d.set(RD_ETH1_MAC, eth1);
    d.set(RD_WLAN0_MAC, wlan0);
    d.set(RD_WLAN1_MAC, wlan1);
    d.set(RD_RF_SSID, ssid);
    d.set(RD_MODE, mode);
    if (peer_count > 0) d.set(RD_PEER_COUNT, std::to_string(peer_count));
    // In this version frequency, width and addresses are already text and are stored unchanged,
    // whereas version 2 converts them from binary.
    d.set(RD_RF_FREQUENCY, freq);
    d.set(RD_RF_CHANNEL_WIDTH, width);
    d.set(RD_BR0_IP, br0);
    d.set(RD_BR1_IP, br1);
    d.set(RD_ETH0_IP, eth0ip);
    d.set(RD_ETH1_IP, eth1ip);
    d.set(RD_WLAN0_IP, wlan0ip);
    out.radios.push_back(std::move(radio));
  }
  return true;
}

}  // namespace

// The version word stands bare in front, without a record header. The reader goes by tag, so the
// order of the records after it is free.
std::string network_file_content_write(const network_file_content_t& c) {
  std::string out;
  put_u32(out, 2);
  record(out, 1, KIND_TEXT, c.key);
  record(out, 2, KIND_U32, u32_value(static_cast<uint32_t>(c.radios.size())));
  record(out, 28, KIND_U32, u32_value(c.monitor_interval_ms));
  record(out, 32, KIND_U32, u32_value(c.width));
  record(out, 33, KIND_U32, u32_value(c.height));
  record(out, 29, KIND_I32, u32_value(static_cast<uint32_t>(c.scroll_x)));
  record(out, 30, KIND_I32, u32_value(static_cast<uint32_t>(c.scroll_y)));
  record(out, 31, KIND_U32, u32_value(zoom_hundredths(c.zoom)));
  record(out, 34, KIND_U32, u32_value(c.discover_duration_ms));
  for (const network_file_radio_t& r : c.radios) record(out, 3, KIND_LIST, radio_record(r));
  return out;
}

bool network_file_content_parse(const uint8_t* data, std::size_t length, network_file_content_t& out,
                                std::string& error) {
  // Starting from defaults keeps values of an earlier parse out of the result, and any setting the
  // file lacks keeps its default.
  out = network_file_content_t{};
  error.clear();
  // A content shorter than the version word reads its missing bytes as 0.
  uint8_t head[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < length; ++i) head[i] = data[i];
  out.version = be32(head);
  // The start position is capped at the length, so that left() is 0 rather than wrapping for
  // content under 4 bytes. Content of just the version word 2 succeeds with no radios.
  reader_t r{data, length, std::min<std::size_t>(4, length)};
  bool ok = false;
  if (out.version == 2) ok = parse_v2(r, out, error);
  else if (out.version == 1) ok = parse_v1(r, out, error);
  else error = "ERROR: Loading Network: version(1)";
  // A file that does not read whole gives no network: the one open under its key stays as it was.
  if (!ok) out.radios.clear();
  return ok;
}
