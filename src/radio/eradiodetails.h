#pragma once
// What the suite knows of one radio: a key -> value map (keys of rd_vocab.h), the hop count,
// the MAC of the last hop and a byte copy of the connection the radio was heard on.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "link/conninfo.h"
#include "radio/rd_vocab.h"

namespace orvane {

// One value of the record: none, a text, or an owned copy of some bytes.
class rdvalue_t {
 public:
  static constexpr int32_t type_none = 0;
  static constexpr int32_t type_text = 1;
  static constexpr int32_t type_binary = 2;

  rdvalue_t() = default;
  explicit rdvalue_t(std::string text);
  rdvalue_t(const void* bytes, uint32_t length);
  rdvalue_t(const rdvalue_t& o);
  rdvalue_t(rdvalue_t&& o) noexcept;
  rdvalue_t& operator=(const rdvalue_t& o);
  rdvalue_t& operator=(rdvalue_t&& o) noexcept;
  rdvalue_t& operator=(std::string text);
  ~rdvalue_t() = default;

  bool set_text(std::string text);
  // False, with the value left cleared, when the buffer cannot be allocated.
  bool set_binary(const void* bytes, uint32_t length);
  void clear();

  int32_t type() const { return type_; }
  const std::string& text() const { return text_; }
  const uint8_t* data() const { return data_.get(); }
  // Text length, byte count, or 0 for none.
  uint32_t size() const;

  bool operator==(const rdvalue_t& o) const;
  bool operator!=(const rdvalue_t& o) const { return !(*this == o); }

 private:
  std::string text_ = MAGIC_NULL;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;
  int32_t type_ = type_none;
};

// "peer MAC,IPv4" of a connection: how other parts recognise the same radio on the same path.
std::string conninfo_key_id(const conninfo_t* conninfo);
// A 900 MHz Talvren-line radio reports its channel as the matching 2.4 GHz frequency.
int to_rf_frequency_mhz(const std::string& model, int mhz);

#define ORVANE_RD_GETTER(name, key) \
  std::string get_##name() const { return get(key); }
#define ORVANE_RD_TEXT(name, key) \
  ORVANE_RD_GETTER(name, key)     \
  bool set_##name(const std::string& value) { return set(key, value); }

class eradiodetails {
 public:
  using value_map = std::map<std::string, rdvalue_t, std::less<>>;

  eradiodetails() = default;
  explicit eradiodetails(const conninfo_t* conninfo);
  eradiodetails(const eradiodetails& o);
  eradiodetails& operator=(const eradiodetails& o);
  ~eradiodetails() = default;

  // hops 0, last-hop MAC zero, a copy of the connection and its "key_id"
  void set_conninfo(const conninfo_t* conninfo);
  const conninfo_t& conninfo() const { return conninfo_; }

  // Text of a text value; MAGIC_NULL when absent or not text.
  std::string get(std::string_view key) const;
  // False only when memory runs out.
  bool set(const std::string& key, const std::string& value);
  bool set_binary(const std::string& key, const void* bytes, int length);
  // Null (and length 0) when absent or not binary; the bytes stay valid until the entry changes.
  const uint8_t* get_binary(std::string_view key, int* length = nullptr) const;
  const uint8_t* get_data(std::string_view key, int* length = nullptr) const { return get_binary(key, length); }
  bool remove(std::string_view key);

  // Parses the model text and stores all ten model keys.
  void set_model(const std::string& model);
  bool set_model_only(const std::string& model) { return set(RD_MODEL, model); }
  ORVANE_RD_GETTER(model, RD_MODEL)
  ORVANE_RD_TEXT(model_base, RD_MODEL_BASE)
  ORVANE_RD_TEXT(model_sub, RD_MODEL_SUB)
  ORVANE_RD_TEXT(model_compatible, RD_MODEL_COMPATIBLE)
  ORVANE_RD_TEXT(model_display, RD_MODEL_DISPLAY)
  ORVANE_RD_TEXT(model_display_short, RD_MODEL_DISPLAY_SHORT)
  ORVANE_RD_TEXT(model_schema, RD_MODEL_SCHEMA)
  ORVANE_RD_TEXT(model_raw, RD_MODEL_RAW)
  ORVANE_RD_TEXT(serial_prefix, RD_SERIAL_PREFIX)
  ORVANE_RD_GETTER(model_variant, RD_MODEL_VARIANT)
  int get_model_variant_number() const;

  ORVANE_RD_TEXT(rf_ssid, RD_RF_SSID)
  ORVANE_RD_TEXT(rf_frequency, RD_RF_FREQUENCY)
  ORVANE_RD_TEXT(rf_channel_width, RD_RF_CHANNEL_WIDTH)
  ORVANE_RD_TEXT(serial, RD_SERIAL)
  ORVANE_RD_TEXT(mac, RD_MAC)
  ORVANE_RD_TEXT(ip, RD_IP)
  ORVANE_RD_TEXT(ip_netmask, RD_IP_NETMASK)
  ORVANE_RD_TEXT(ip_gateway, RD_IP_GATEWAY)
  ORVANE_RD_TEXT(mode, RD_MODE)
  ORVANE_RD_TEXT(radio_id, RD_RADIO_ID)
  ORVANE_RD_TEXT(version, RD_VERSION)
  ORVANE_RD_TEXT(version_bootloader, RD_VERSION_BOOTLOADER)
  ORVANE_RD_TEXT(eth0_mac, RD_ETH0_MAC)
  ORVANE_RD_TEXT(eth1_mac, RD_ETH1_MAC)
  ORVANE_RD_TEXT(wlan0_mac, RD_WLAN0_MAC)
  ORVANE_RD_TEXT(wlan1_mac, RD_WLAN1_MAC)
  ORVANE_RD_TEXT(br0_ip, RD_BR0_IP)
  ORVANE_RD_TEXT(br1_ip, RD_BR1_IP)
  ORVANE_RD_TEXT(eth0_ip, RD_ETH0_IP)
  ORVANE_RD_TEXT(eth1_ip, RD_ETH1_IP)
  ORVANE_RD_TEXT(wlan0_ip, RD_WLAN0_IP)
  ORVANE_RD_TEXT(wlan1_ip, RD_WLAN1_IP)
  ORVANE_RD_TEXT(peer_count, RD_PEER_COUNT)
  ORVANE_RD_TEXT(hops, RD_HOPS)
  ORVANE_RD_TEXT(last_hop_mac, RD_LAST_HOP_MAC)
  ORVANE_RD_TEXT(is_root_bridge, RD_IS_ROOT_BRIDGE)
  ORVANE_RD_TEXT(key_id, RD_KEY_ID)

  // The numeric hop count and last-hop MAC, filled by the answer parser.
  uint32_t hops() const { return hops_; }
  const uint8_t* last_hop_mac() const { return last_hop_mac_; }
  void set_hops_number(uint32_t hops) { hops_ = hops; }
  void set_last_hop_mac_bytes(const uint8_t* mac);

  // The key's MAC text as a 48-bit number; all 64 bits set when absent.
  uint64_t get_mac_value(std::string_view key) const;

  // Derived texts
  std::string band_text() const;
  std::string ssid_text() const;
  static std::string rf_frequency_text(const std::string& model, const std::string& frequency);
  std::string frequency_text() const;
  std::string channel_width_text() const;
  std::string network_text() const;
  // Radios with equal keys share a network; MAGIC_NULL when any part is missing.
  std::string network_key() const;
  std::string display_name() const;
  int default_frequency_mhz() const;
  int default_channel_width_mhz() const;

  // Map, hops, last-hop MAC and connection; never the lock.
  void copy_from(const eradiodetails& o);
  // The map only.
  void copy_values(const eradiodetails& o);

  bool equals(const eradiodetails& o) const;
  bool operator==(const eradiodetails& o) const { return equals(o); }
  bool operator!=(const eradiodetails& o) const { return !equals(o); }

  // For callers that share a record between threads; no operation here takes it.
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

 private:
  std::mutex lock_;
  value_map values_;
  uint32_t hops_ = 0;
  uint8_t last_hop_mac_[6] = {};
  conninfo_t conninfo_;
};

#undef ORVANE_RD_TEXT
#undef ORVANE_RD_GETTER

}  // namespace orvane
