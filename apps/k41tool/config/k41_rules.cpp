/*
 * Keeps the decisions behind the settings form as plain functions: it maps list positions to
 * stored numbers, supplies choice labels, works out address ranges, and checks a filled-in form
 * before its values go into the key table. wizard_check ties most of this together: it takes the
 * interface number from sdi_from_index and the limits from model_band, gathers key and text pairs,
 * then copies them into entries the table already has. The order of kSdiOfIndex, the order of the
 * sdi labels and the test for index 5 must stay in agreement.
 */
#include "k41_rules.h"

#include "k41_numbers.h"

#include "common/eaddr.h"
#include "common/estring.h"

namespace {

// The position is the list index and the content the sdi number: index 1 is number 3, index 4 is
// number 1.
constexpr int kSdiOfIndex[6] = {0, 3, 4, 2, 1, 5};

bool all_digits(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int sdi_from_index(int index) { return index >= 0 && index < 6 ? kSdiOfIndex[index] : 0; }

// Searches kSdiOfIndex backwards, so "4" gives index 2. A result of 0 can mean a stored 0 as well
// as an unusable text.
int index_from_sdi(const std::string& value) {
  int64_t v = 0;
  if (!k41_read_int64(value, v)) return 0;
  for (int i = 0; i < 6; ++i)
    if (kSdiOfIndex[i] == v) return i;
  return 0;
}

bool view_shows(const config_entry_t& e, uint32_t view_filter) {
  if (view_filter & VIEW_ALL) return true;
  if (!(e.flags & view_filter)) return false;
  // The entry must carry the view's flag and also differ from a known default. The comparison
  // applies when VIEW_CHANGED is the whole filter, not when it is combined with other bits.
  if (view_filter == VIEW_CHANGED) return e.default_text != k41_no_default && e.value != e.default_text;
  return true;
}

// The position of a label is its entry number, so reordering a list changes what a stored value
// shows. The sdi labels follow kSdiOfIndex instead of the number.
std::vector<std::string> choice_labels(const std::string& key, int32_t model_id) {
  if (key == "sdi")
    return {"NONE", "RS232 3-Wire (port 4)", "RS232 Full (port 3)", "RS485 (port 1)", "RS422 (port 2)",
            "Ethernet 10/100 (port 2)"};
  if (key == "rfpower") {
    if (model_id == 3) return {"1.0 Watts", "2.0 Watts"};
    return {"0.5 Watts", "1.0 Watts", "1.5 Watts", "2.0 Watts", "2.5 Watts", "3.0 Watts", "3.5 Watts", "4.0 Watts"};
  }
  if (key == "plcproto") return {"None", "DF1", "Modbus", "Opto22", "NoDNP V3"};
  if (key == "a_bctrl")
    return {"DF1_FULL_CRC", "DF1_FULL_BCC", "DF1_HALF_CRC", "DF1_HALF_BCC", "DF1_RADIO_MODEM_CRC",
            "DF1_RADIO_MODEM_BCC"};
  if (key == "chspace") {
    if (model_id == 1 || model_id == 2) return {"6.25 KHz", "12.5 KHz"};
    if (model_id == 4) return {"6.25 KHz", "12.5 KHz", "25 KHz"};
    return {"6.25 KHz", "12.5 KHz", "25 KHz", "50 KHz"};
  }
  if (key == "modbus_tcp_endian") return {"LITTLE", "BIG"};
  if (key == "parity") return {"NONE", "EVEN", "ODD"};
  if (key == "xhflow") return {"NONE", "RTS/CTS Handshake"};
  return {};
}

int choice_index(const std::string& value, int64_t min, std::size_t entries) {
  int32_t v = 0;
  if (!k41_read_int32(value, v)) return 0;
  // The subtraction is done in 64 bits so that a value near the 32-bit limits does not wrap. With
  // min 1, "3" is entry 2 and "0" gives -1.
  const int64_t i = static_cast<int64_t>(v) - min;
  return i >= 0 && i < static_cast<int64_t>(entries) ? static_cast<int>(i) : -1;
}

std::array<std::pair<std::string, std::string>, 5> square_d_ranges(std::optional<int> fence) {
  std::array<std::pair<std::string, std::string>, 5> r;
  r.fill({"N/A", "N/A"});
  if (!fence) return r;
  const int d = *fence;
  auto i = [](int v) { return k41_format_int(v); };
  // A fence of 10 gives 0-9, 100-109, 200-255 for the first three ranges and 10-99, 110-199 for
  // the last two. Fence 0 fills just the fourth range, and other values leave "N/A" throughout.
  if (d >= 1 && d <= 98) {
    r[0] = {i(0), i(d - 1)};
    r[1] = {i(100), i(d + 99)};
    r[2] = {i(200), i(255)};
    r[3] = {i(d), i(99)};
    r[4] = {i(d + 100), i(199)};
  } else if (d == 0) {
    r[3] = {"0", "255"};
  }
  return r;
}

// Indexes 4 and 5 are the two radio modem modes in the a_bctrl labels.
int df1_retries(int df1_index) { return df1_index >= 4 ? 6 : 0; }

bool model_band(int32_t model_id, double& lo, double& hi) {
  switch (model_id) {
    case 1: lo = 410, hi = 480; return true;
    case 2: lo = 150, hi = 174; return true;
    case 3: lo = 217, hi = 220; return true;
    case 4: lo = 405, hi = 430; return true;
    default: return false;
  }
}

wizard_result wizard_check(const wizard_input& in, k41_config_model& m) {
  wizard_result res;
  // Returns a copy of res, so any other field of the result has to be set before the call.
  auto fail = [&res](int code, std::string status = {}) {
    res.code = code;
    res.status = std::move(status);
    return res;
  };
  const bool ethernet = in.sdi_index == 5;
  const std::string sdi = k41_format_int(sdi_from_index(in.sdi_index));
  std::string ip;
  if (ethernet) {
    if (!orvane::ip_text_is_valid(in.address, 0)) return fail(-2, "ERROR: Invalid IP(2)");
    ip = in.address;
  } else {
    // Serial interfaces take just the last part of the address from the user; the first three come
    // from the stored ip_addr. That text is checked first because its pieces are indexed below
    // without a size test.
    const std::string stored = m.config_find("ip_addr").value;
    if (!orvane::ip_text_is_valid(stored, 1)) return fail(-1, "ERROR: Invalid Internal IP");
    // The whole text must be the number: a leading number alone would send "10.1.1.77abc".
    if (!all_digits(in.address)) return fail(-2, "ERROR: Invalid Address(2)");
    int32_t n = 0;
    if (!k41_read_int32(in.address, n)) return fail(-2, "ERROR: Invalid Address(2)");
    if (n < 1 || n > 254) return fail(-2, "ERROR: Invalid Address(1)");
    const std::vector<std::string> p = orvane::str_split(stored, ".", 0xFFFFFFFFu);
    ip = orvane::str_format("%s.%s.%s.%s", p[0].c_str(), p[1].c_str(), p[2].c_str(), in.address.c_str());
  }
  const double f = in.frequency.value_or(0.0);
  if (m.model_id == 0) return fail(-3, "ERROR: Invalid Model(1)");
  double lo = 0, hi = 0;
  // model_band runs first and fills lo and hi. Both ends belong to the band, so model 3 accepts
  // 220 exactly; a model without a band skips the range test.
  if (model_band(m.model_id, lo, hi) && (!in.frequency || f < lo || f > hi)) {
    res.frequency_message = true;
    return fail(-4, orvane::str_format("ERROR: Invalid frequency(%i) %.5f", m.model_id, f));
  }
  // The values are gathered here and not yet stored, so a failure in the checks before the loop
  // over m.keys leaves the table untouched.
  std::vector<std::pair<const char*, std::string>> writes = {{"sdi", sdi}, {"ip_addr", ip},
                                                              {"frequency", k41_format_double(f, 5)}};
  if (!ethernet) {
    int rep[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      // A repeater that is switched off is not checked and stays 0: repeater 1 at 5 with
      // destination 12 gives "5,0,0,12".
      if (!in.repeater_on[i]) continue;
      if (!in.repeater[i] || *in.repeater[i] < 0 || *in.repeater[i] > 255)
        return fail(-5 - i, orvane::str_format("ERROR: Repeater %i invalid", i + 1));
      rep[i] = *in.repeater[i];
    }
    if (!in.destination) return fail(-7, "ERROR: Remote invalid");
    writes.push_back({"setcon", orvane::str_format("%i,%i,%i,%i", rep[0], rep[1], rep[2], *in.destination)});
    writes.push_back({"baud", in.baud});
    writes.push_back({"databits", in.databits});
    writes.push_back({"stopbits", in.stopbits});
    writes.push_back({"parity", k41_format_int(in.parity)});
    if (!in.retries || *in.retries < 0 || *in.retries > 99) return fail(-8, "ERROR: Wireless Retries invalid (0 to 99)");
    writes.push_back({"retry", k41_format_int(*in.retries)});
    writes.push_back({"plcproto", k41_format_int(in.plcproto)});
    writes.push_back({"modbus_mode", in.ascii ? "1" : "0"});
    // The list index counts from 0 and the stored number from 1, so indexes 0 to 5 become 1 to 6.
    writes.push_back({"a_bctrl", k41_format_int(in.df1 + 1)});
    writes.push_back({"rf_encrypt", in.encrypt4 ? "on" : "off"});
    writes.push_back({"passp", in.passp4});
  } else {
    writes.push_back({"rf_encrypt", in.encrypt1 ? "on" : "off"});
    writes.push_back({"passp", in.passp1});
    writes.push_back({"keepalive_proxy", in.keepalive ? "1" : "0"});
    writes.push_back({"arp_proxy", in.arp ? "1" : "0"});
  }
  const std::string& passp = ethernet ? in.passp1 : in.passp4;
  if (passp.size() > 64) return fail(-9, "ERROR: Encrypt Passphrase longer than 64 characters");
  if (ethernet ? in.passp1_unshown : in.passp4_unshown)
    return fail(-9, "ERROR: Encrypt Passphrase holds bytes the field cannot show; retype it whole");
  // Walks the table and not the pairs, so a key the table lacks is skipped and never added.
  for (config_entry_t& e : m.keys) {
    if (e.key == "sqdaddr") {
      if (in.plcproto != 5) {
        e.value.clear();
        continue;
      }
      if (in.fence.empty()) return fail(-10);
      int32_t v = 0;
      // The -1 has to be recognised before all_digits, which refuses a sign.
      if (k41_read_int32(in.fence, v) && v == -1) {
        e.value = in.fence;
        continue;
      }
      if (!all_digits(in.fence)) return fail(-11);
      // Digits alone cannot be negative, so the upper limit is enough to keep the fence within 0
      // to 98.
      if (!k41_read_int32(in.fence, v) || v > 98) return fail(-12);
      e.value = in.fence;
      continue;
    }
    for (const auto& w : writes)
      if (e.key == w.first) e.value = w.second;
  }
  return res;
}
