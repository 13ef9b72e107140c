/*
 * Keeps what is known of one radio as typed values under text keys, beside a copy of the
 * connection it was heard on, and derives names, bands, frequencies and network keys from them.
 * Setters fill the map, and the derived texts read it back through get(), which gives MAGIC_NULL
 * for an absent or non-text entry, so callers test for that marker. The band and frequency texts
 * need the model key, and the default channel settings need the compatible-model key that
 * set_model() stores. Threads that share a record must hold its lock themselves around these
 * calls.
 */
#include "radio/eradiodetails.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

#include "common/eaddr.h"
#include "common/estring.h"
#include "radio/model.h"

namespace orvane {

namespace {

// The whole connection copy is compared byte for byte, so it must have no padding.
static_assert(sizeof(conninfo_t) == 2 * sizeof(void*) + 8 + 8 + 4 * 3 + sizeof(int) + 4 + 2 + 2,
              "conninfo_t must have no padding bytes");

// Number texts from radios never follow the process locale (a GUI sets it from the user's).
locale_t c_locale() {
  // Created once on first use and kept for the life of the process, so the parsers can share it
  // without freeing it.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Leading decimal integer, as std::stoi takes it: white space, sign, digits; trailing bytes
// are ignored. False when there are no digits or the number does not fit an int.
bool parse_int(const std::string& text, int* out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol_l sets errno only on failure, so an old ERANGE must be cleared first or a good number
  // would be refused.
  errno = 0;
  const long v = strtol_l(begin, &end, 10, c_locale());
  // The explicit int limits matter where long is 64 bits: 3000000000 fits a long there without
  // ERANGE. "12abc" gives 12, and "abc" leaves end at begin and fails.
  if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// Single-precision number as std::stof takes it; false when nothing converts or out of range.
bool parse_float(const std::string& text, float* out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const float v = strtof_l(begin, &end, c_locale());
  // Without the errno test, a number too large for a float would pass as infinity.
  if (end == begin || errno == ERANGE) return false;
  *out = v;
  return true;
}

// "%.Nf" in the C locale.
std::string format_fixed(double value, int precision) {
  // The largest double has 309 digits before the point, so 400 bytes leave ample room for a sign,
  // the point and the 2 or 4 decimals asked for here.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return MAGIC_NULL;
  return std::string(buf, r.ptr);
}

// The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room and
// its error code is not checked.
std::string format_int(int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, r.ptr);
}

const std::string stations_text = "Stations";

}  // namespace

// ---- rdvalue_t

rdvalue_t::rdvalue_t(std::string text) { set_text(std::move(text)); }

// A constructor has no result to return, so a failed copy shows only as type() being type_none.
rdvalue_t::rdvalue_t(const void* bytes, uint32_t length) { set_binary(bytes, length); }

// Gives the copy its own buffer. Unlike set_binary(), running out of memory throws here. An empty
// binary value keeps a non-null buffer of zero bytes.
rdvalue_t::rdvalue_t(const rdvalue_t& o) : text_(o.text_), size_(o.size_), type_(o.type_) {
  if (o.data_) {
    data_ = std::make_unique<uint8_t[]>(o.size_);
    if (o.size_ > 0) std::memcpy(data_.get(), o.data_.get(), o.size_);
  }
}

rdvalue_t::rdvalue_t(rdvalue_t&& o) noexcept
    : text_(std::move(o.text_)), data_(std::move(o.data_)), size_(o.size_), type_(o.type_) {
  // Moving the members leaves the source's size_ and type_ as they were, so it would still claim
  // to be binary with no buffer behind it; clear() makes it a proper none value.
  o.clear();
}

rdvalue_t& rdvalue_t::operator=(const rdvalue_t& o) {
  if (this != &o) {
    // The copy is completed before this value is touched, so an allocation that throws leaves the
    // old value intact.
    rdvalue_t copy(o);
    *this = std::move(copy);
  }
  return *this;
}

rdvalue_t& rdvalue_t::operator=(rdvalue_t&& o) noexcept {
  // Without this test a self-move would reach o.clear() and wipe the value.
  if (this != &o) {
    text_ = std::move(o.text_);
    data_ = std::move(o.data_);
    size_ = o.size_;
    type_ = o.type_;
    o.clear();
  }
  return *this;
}

rdvalue_t& rdvalue_t::operator=(std::string text) {
  set_text(std::move(text));
  return *this;
}

bool rdvalue_t::set_text(std::string text) {
  clear();
  text_ = std::move(text);
  type_ = type_text;
  return true;
}

// Clears first, so a refused call also drops the old value, and bytes must not point into this
// value's own buffer. A null pointer with length 0 is accepted and gives an empty binary value,
// which is not the same as none.
bool rdvalue_t::set_binary(const void* bytes, uint32_t length) {
  clear();
  if (bytes == nullptr && length > 0) return false;
  // The nothrow form turns a failed allocation into a false result instead of an exception.
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[length]);
  if (!buf) return false;
  if (length > 0) std::memcpy(buf.get(), bytes, length);
  data_ = std::move(buf);
  size_ = length;
  type_ = type_binary;
  return true;
}

void rdvalue_t::clear() {
  data_.reset();
  size_ = 0;
  // text() of a none or binary value therefore returns the same marker that get() uses for a
  // missing key.
  text_ = MAGIC_NULL;
  type_ = type_none;
}

uint32_t rdvalue_t::size() const {
  if (type_ == type_text) return static_cast<uint32_t>(text_.size());
  if (type_ == type_binary) return size_;
  return 0;
}

// Values of different types are never equal, even when both are empty, and two none values are
// equal.
bool rdvalue_t::operator==(const rdvalue_t& o) const {
  if (type_ != o.type_) return false;
  if (type_ == type_text) return text_ == o.text_;
  if (type_ == type_binary)
    return size_ == o.size_ && (size_ == 0 || std::memcmp(data_.get(), o.data_.get(), size_) == 0);
  return true;
}

// ---- free functions

std::string conninfo_key_id(const conninfo_t* conninfo) {
  // A null connection gets the same key as a default-constructed one.
  const conninfo_t zero;
  const conninfo_t& c = conninfo != nullptr ? *conninfo : zero;
  return mac_bytes_to_text(c.peer_mac, false) + "," + ip_u32_to_text(c.ipv4);
}

// Only models that match the D schema are shifted, for example 2427 to 907. Results that would
// fall below the int range are held at INT_MIN, since signed overflow is undefined.
int to_rf_frequency_mhz(const std::string& model, int mhz) {
  if (!str_pcre_match(model, RD_SCHEMA_RE_D)) return mhz;
  return mhz < INT_MIN + 1520 ? INT_MIN : mhz - 1520;
}

// ---- eradiodetails

eradiodetails::eradiodetails(const conninfo_t* conninfo) { set_conninfo(conninfo); }

// Written by hand because the mutex member cannot be copied; the new record starts with its own
// unlocked one.
eradiodetails::eradiodetails(const eradiodetails& o) { copy_from(o); }

eradiodetails& eradiodetails::operator=(const eradiodetails& o) {
  copy_from(o);
  return *this;
}

// Resets only the connection side of the record. Map entries other than the key id survive, so a
// record can be moved to a new connection without losing its model or settings.
void eradiodetails::set_conninfo(const conninfo_t* conninfo) {
  hops_ = 0;
  std::memset(last_hop_mac_, 0, sizeof(last_hop_mac_));
  conninfo_ = conninfo != nullptr ? *conninfo : conninfo_t();
  set(RD_KEY_ID, conninfo_key_id(&conninfo_));
}

// A stored text equal to MAGIC_NULL cannot be told apart from a missing key.
std::string eradiodetails::get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end() || it->second.type() != rdvalue_t::type_text) return MAGIC_NULL;
  return it->second.text();
}

bool eradiodetails::set(const std::string& key, const std::string& value) {
  try {
    // If copying the text throws, a new key can stay behind as a none value, which get() still
    // reports as absent.
    values_[key].set_text(value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool eradiodetails::set_binary(const std::string& key, const void* bytes, int length) {
  // Checked before the map is touched, so bad arguments neither add an entry nor change an
  // existing one.
  if (length < 0 || (bytes == nullptr && length > 0)) return false;
  rdvalue_t* value = nullptr;
  try {
    value = &values_[key];
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A buffer that cannot be allocated leaves the entry as a value of type none.
  value->set_binary(bytes, static_cast<uint32_t>(length));
  return true;
}

const uint8_t* eradiodetails::get_binary(std::string_view key, int* length) const {
  // Zeroed first so that the early return below leaves a defined length. An empty binary value
  // also gives length 0, but with a non-null pointer.
  if (length != nullptr) *length = 0;
  const auto it = values_.find(key);
  if (it == values_.end() || it->second.type() != rdvalue_t::type_binary) return nullptr;
  if (length != nullptr) *length = static_cast<int>(it->second.size());
  return it->second.data();
}

bool eradiodetails::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

void eradiodetails::set_model(const std::string& model) {
  // The text is parsed once and the keys are stored together, so they agree with each other.
  // set_model_only() changes just RD_MODEL and leaves the derived keys as they were.
  const model_t m(model);
  set(RD_MODEL, m.model);
  set(RD_MODEL_BASE, m.model_base);
  set(RD_MODEL_SUB, m.model_sub);
  set(RD_MODEL_COMPATIBLE, m.model_compatible);
  set(RD_MODEL_DISPLAY, m.model_display);
  set(RD_MODEL_DISPLAY_SHORT, m.model_display_short);
  set(RD_MODEL_SCHEMA, m.model_schema);
  set(RD_MODEL_VARIANT, m.model_variant);
  set(RD_MODEL_RAW, m.model_raw);
  set(RD_SERIAL_PREFIX, m.serial_prefix);
}

int eradiodetails::get_model_variant_number() const {
  const std::string variant = get(RD_MODEL_VARIANT);
  if (variant == MAGIC_NULL) return 0;
  // atoi without its undefined behaviour: a number that does not fit an int counts as none.
  int n = 0;
  return parse_int(variant, &n) ? n : 0;
}

void eradiodetails::set_last_hop_mac_bytes(const uint8_t* mac) {
  if (mac == nullptr)
    std::memset(last_hop_mac_, 0, sizeof(last_hop_mac_));
  else
    std::memcpy(last_hop_mac_, mac, sizeof(last_hop_mac_));
}

uint64_t eradiodetails::get_mac_value(std::string_view key) const {
  const std::string text = get(key);
  if (text == MAGIC_NULL) return UINT64_MAX;
  return mac_text_to_u64(text);
}

// The first match wins, by compatible name anywhere in the model or by schema pattern. A model
// that fits no band is returned as its own band text, which keeps unlike models in separate
// networks.
std::string eradiodetails::band_text() const {
  const std::string model = get(RD_MODEL);
  if (model == MAGIC_NULL) return RD_UNKNOWN;
  if (str_icontains(model, K41ED_COMPATIBLE) || str_pcre_match(model, RD_SCHEMA_RE_D)) return RD_BAND_900MHZ;
  if (str_icontains(model, K41EG_COMPATIBLE) || str_pcre_match(model, RD_SCHEMA_RE_N)) return RD_BAND_2_4GHZ;
  if (str_icontains(model, K41EP_COMPATIBLE) || str_pcre_match(model, RD_SCHEMA_RE_P)) return RD_BAND_4_9GHZ;
  if (str_icontains(model, K41EA_COMPATIBLE) || str_pcre_match(model, RD_SCHEMA_RE_A)) return RD_BAND_5_8GHZ;
  return model;
}

std::string eradiodetails::ssid_text() const {
  const std::string ssid = get(RD_RF_SSID);
  return ssid == MAGIC_NULL ? std::string() : ssid;
}

std::string eradiodetails::rf_frequency_text(const std::string& model, const std::string& frequency) {
  int mhz = 0;
  if (!parse_int(frequency, &mhz)) return MAGIC_NULL;
  return format_int(to_rf_frequency_mhz(model, mhz));
}

std::string eradiodetails::frequency_text() const {
  const std::string model = get(RD_MODEL);
  if (model == MAGIC_NULL) return MAGIC_NULL;
  const std::string frequency = get(RD_RF_FREQUENCY);
  // The K52 branch comes first because its units differ, and because a missing frequency there
  // gives MAGIC_NULL rather than the stations text.
  if (str_istarts_with(model, MODEL_ID_K52)) {
    // The K52 line reports Hz; the value goes through single precision, as the radios' tools do.
    float hz = 0;
    if (frequency == MAGIC_NULL || !parse_float(frequency, &hz)) return MAGIC_NULL;
    // Four decimals hide the rounding of single precision: 451012500 is held as 451012512 and
    // still prints as 451.0125.
    const std::string mhz = format_fixed(static_cast<double>(hz) / 1000000.0, 4);
    return mhz == MAGIC_NULL ? MAGIC_NULL : mhz + RD_MHZ;
  }
  if (frequency == MAGIC_NULL) return stations_text;
  const std::string t = rf_frequency_text(model, frequency);
  if (t == MAGIC_NULL) return MAGIC_NULL;
  // A station without a frequency stores 0; on the 900 MHz line the shift would turn it into a
  // frequency below zero.
  int stored = 0;
  // Both tests are needed. A stored 0 on a D-schema model becomes "-1520", which only the second
  // test catches, while a stored 1520 becomes "0", which only the first one does.
  if (t == "0" || (parse_int(frequency, &stored) && stored == 0)) return stations_text;
  return t + RD_MHZ;
}

std::string eradiodetails::channel_width_text() const {
  const std::string model = get(RD_MODEL);
  const std::string width = get(RD_RF_CHANNEL_WIDTH);
  if (model == MAGIC_NULL || width == MAGIC_NULL) return MAGIC_NULL;
  if (str_istarts_with(model, MODEL_ID_K52)) {
    // Units of 10 Hz.
    float w = 0;
    if (!parse_float(width, &w)) return MAGIC_NULL;
    // Hundreds of 10 Hz units make a kHz, so "1250" prints as 12.50KHz. Other models pass their
    // width text through unparsed.
    const std::string khz = format_fixed(static_cast<double>(w) / 100.0, 2);
    return khz == MAGIC_NULL ? MAGIC_NULL : khz + "KHz";
  }
  return width + RD_MHZ;
}

std::string eradiodetails::network_text() const {
  return band_text() + ":" + ssid_text() + ":" + frequency_text() + ":" + channel_width_text();
}

// Unlike network_text(), refuses to build a key from incomplete data, since radios that merely
// lack the same value would then seem to share a network. Without a model the band is RD_UNKNOWN,
// not the marker, but frequency_text() returns the marker and the key is refused.
std::string eradiodetails::network_key() const {
  std::string key = band_text();
  if (key == MAGIC_NULL) return MAGIC_NULL;
  for (const std::string& part : {ssid_text(), frequency_text(), channel_width_text()}) {
    if (part == MAGIC_NULL) return MAGIC_NULL;
    key += ":";
    key += part;
  }
  return key;
}

std::string eradiodetails::display_name() const {
  if (conninfo_.is_udp != 0) return ip_u32_to_text(conninfo_.ipv4);
  const uint32_t serial = mac_to_serial(mac_bytes_to_u64(conninfo_.peer_mac));
  // The serial computed from the MAC only decides which form is used; the name shown comes from
  // the stored prefix and serial texts, so those must be filled beforehand.
  if (serial >= 14000 && serial <= 77999) return get(RD_SERIAL_PREFIX) + get(RD_SERIAL);
  return mac_bytes_to_text(conninfo_.peer_mac, true);
}

int eradiodetails::default_frequency_mhz() const {
  const std::string c = get(RD_MODEL_COMPATIBLE);
  if (c == K63AN_COMPATIBLE || c == K41EG_COMPATIBLE) return 2437;
  // Given in the 2.4 GHz numbering these radios report: 2432 less 1520 is 912 MHz on air.
  if (c == K63AD_COMPATIBLE || c == K41ED_COMPATIBLE) return 2432;
  if (c == MODEL_ID_K63AA || c == K41EA_COMPATIBLE) return 5785;
  if (c == K63AP_COMPATIBLE || c == K41EP_COMPATIBLE) return 4960;
  return 0;
}

int eradiodetails::default_channel_width_mhz() const {
  const std::string c = get(RD_MODEL_COMPATIBLE);
  if (c == K63AN_COMPATIBLE || c == K41EG_COMPATIBLE) return 20;
  if (c == K63AD_COMPATIBLE || c == K41ED_COMPATIBLE) return 10;
  if (c == MODEL_ID_K63AA || c == K41EA_COMPATIBLE || c == K63AP_COMPATIBLE || c == K41EP_COMPATIBLE) return 20;
  return 0;
}

void eradiodetails::copy_from(const eradiodetails& o) {
  if (this == &o) return;
  values_ = o.values_;
  hops_ = o.hops_;
  std::memcpy(last_hop_mac_, o.last_hop_mac_, sizeof(last_hop_mac_));
  conninfo_ = o.conninfo_;
}

// The key id is a map entry and comes along, while conninfo_, the numeric hop count and the
// last-hop MAC stay this record's own.
void eradiodetails::copy_values(const eradiodetails& o) {
  if (this == &o) return;
  values_ = o.values_;
}

bool eradiodetails::equals(const eradiodetails& o) const {
  if (values_.size() != o.values_.size() || hops_ != o.hops_ ||
      std::memcmp(last_hop_mac_, o.last_hop_mac_, sizeof(last_hop_mac_)) != 0 ||
      std::memcmp(&conninfo_, &o.conninfo_, sizeof(conninfo_)) != 0)
    return false;
  // The sizes already match, so finding each key of one map with an equal value in the other
  // proves the maps equal. A none entry still counts as an entry.
  for (const auto& [key, value] : values_) {
    const auto it = o.values_.find(key);
    if (it == o.values_.end() || it->second != value) return false;
  }
  return true;
}

}  // namespace orvane
