/*
 * Builds, copies and reads the configuration databases of a radio, and derives the values that
 * depend on its hardware, firmware and mode. A build loads the schema, then the defaults, and then
 * runs config_prepare, which writes the radio's own MACs, addresses, device tables, channel and
 * antennas over them. config_load_schema does this for "inradio" and copies the result to the
 * other two databases, while config_build does it for one database. radio_config_state and
 * radio_config_state_apply take all three databases as text and put them back. The details record
 * feeds nearly all of this, so without it the builds fail and the getters fall back to markers
 * such as -1.
 */
#include "model/radio.h"

#include "cfgdb/eio.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "radio/hwprofile.h"
#include "radio/rd_vocab.h"

#include <charconv>
#include <climits>
#include <cstdio>

namespace {

std::string schema_resource(const std::string& schema, const std::string& mode) {
  return orvane::str_format("mem:res/schemas/%s/%s.schema", schema.c_str(), mode.c_str());
}

std::string defaults_resource(const std::string& schema, const std::string& mode) {
  return orvane::str_format("mem:res/schemas/%s/%s.defaults", schema.c_str(), mode.c_str());
}

// Device tables and keys that follow from the mode; "s" in an address is the serial's suffix.
struct mode_setup_t {
  // A null device list is skipped when the tables are filled, which leaves that table empty.
  const char* br0_devices;
  const char* br1_devices;
  const char* ipsetup_devices;
  const char* bridge_devices;
  const char* wlan0_mode;
  const char* wlan1_mode;
  // Each prefix ends in a dot and gets the serial's suffix appended.
  std::vector<std::pair<const char*, const char*>> addresses;  // key, prefix
};

// The result points at static storage and needs no freeing. Null means that the mode has no setup
// of its own, and config_prepare then leaves the interface modes as the defaults set them.
const mode_setup_t* mode_setup(const std::string& mode, bool new_firmware) {
  static const mode_setup_t ap_bridge{"eth0 eth1 wlan0", nullptr, "br0", "br0", "ap", "ap",
                                      {{"br0_IPADDR", "172.16.8."}, {"br2_IPADDR", "172.17.8."}}};
  // Routing splits the ports into two networks: wlan0 alone in br0 on 172.17.8., the Ethernet
  // ports in br1 on 172.16.8. In the bridge modes they share br0.
  static const mode_setup_t ap_route{"wlan0", "eth0 eth1", "br1 br0", "br1 br0", "ap", "none",
                                     {{"br0_IPADDR", "172.17.8."}, {"br1_IPADDR", "172.16.8."}}};
  static const mode_setup_t sta_bridge{"eth0 eth1 wlan0", nullptr, "br0", "br0", "sta", "none",
                                       {{"br0_IPADDR", "172.16.8."}}};
  static const mode_setup_t sta_route{"eth0 eth1", nullptr, "br0 wlan0", "br0", "sta", "none",
                                      {{"br0_IPADDR", "172.16.8."}, {"wlan0_IPADDR", "172.17.8."}}};
  static const mode_setup_t sta_wirepoint{nullptr, nullptr, nullptr, nullptr, "sta", "none", {}};
  static const mode_setup_t ethonly{"eth0 eth1", nullptr, "br0", "br0", "none", "none",
                                    {{"br0_IPADDR", "172.16.8."}}};
  if (mode == "AP_BRIDGE") return &ap_bridge;
  if (mode == "AP_VDLINK") return new_firmware ? &ap_bridge : nullptr;
  if (mode == "AP_MASQ" || mode == "AP_ROUTE") return &ap_route;
  if (mode == "STA_BRIDGE") return &sta_bridge;
  if (mode == "STA_MASQ" || mode == "STA_ROUTE") return &sta_route;
  if (mode == "STA_WIREPONT") return &sta_wirepoint;
  if (mode == "ETHONLY") return &ethonly;
  return nullptr;
}

// Reads leading digits and ignores what follows: "12ab" gives 12. Text that starts with a space or
// "+", or a number too large for long long, fails.
bool parse_int_prefix(const std::string& text, long long& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  const auto r = std::from_chars(b, e, out, 10);
  return r.ec == std::errc() && r.ptr != b;
}

orvane::hwprofile_t radio_profile(const radio_t* radio) {
  // A default profile stands in when there are no details, so callers test its fields and need no
  // null check.
  if (!radio || !radio->details) return orvane::hwprofile_t();
  return orvane::hwprofile_t(radio->details->get(RD_MODEL_BASE), radio->details->get(RD_MODEL_SUB), false);
}

}  // namespace

// Each rectangle runs along the middle of its frame line, from the outermost (c) inwards. Widths
// 2, 2, 2 and an outer size of 90 x 130 give (1, 1, 88, 128), (3, 3, 84, 124) and (5, 5, 80, 120),
// the values box_inner starts with. The margin in frames[3] is not used here, and odd widths are
// halved rounding down.
std::array<QRectF, 3> nested_frames(const std::array<int32_t, 4>& frames, QSizeF outer) {
  const int a = frames[0], b = frames[1], c = frames[2];
  const double w = outer.width(), h = outer.height();
  std::array<QRectF, 3> r;
  r[0] = QRectF(c / 2, c / 2, w - c, h - c);
  r[1] = QRectF(c + b / 2, c + b / 2, w - (b + 2 * c), h - (b + 2 * c));
  r[2] = QRectF(c + b + a / 2, c + b + a / 2, w - (a + 2 * b + 2 * c), h - (a + 2 * b + 2 * c));
  return r;
}

radio_t::radio_t(const QImage& icon_image) : icon(icon_image) {
  const int m = summary_frames[3];
  // The margin counts on both sides: with 6 the box becomes 312 x 227. Its top left corner stays
  // where it was.
  summary_box.setSize(QSizeF(RADIO_SUMMARY_WIDTH + 2 * m, RADIO_SUMMARY_HEIGHT + 2 * m));
  summary_inner = nested_frames(summary_frames, summary_box.size());
}

radio_t::~radio_t() = default;

bool radio_t::config_load_schema(const std::string& mode) {
  if (!details) return false;
  const std::string schema = details->get(RD_MODEL_SCHEMA);
  // Tested before anything is destroyed, so a radio without a schema name keeps the databases it
  // has.
  if (schema == MAGIC_NULL) return false;
  config.destroy(CFG_DB_INRADIO);
  if (!config.create(CFG_DB_INRADIO)) return false;
  if (!config.init(CFG_DB_INRADIO, schema_resource(schema, mode))) return false;
  if (!config.restore(CFG_DB_INRADIO, defaults_resource(schema, mode))) {
    config.destroy(CFG_DB_INRADIO);
    return false;
  }
  if (!config_prepare(CFG_DB_INRADIO)) return false;
  // Copied only after config_prepare has succeeded, so "commited" and "active" start out equal to
  // the finished "inradio".
  if (!config.copy(CFG_DB_INRADIO, CFG_DB_COMMITED)) return false;
  return config.copy(CFG_DB_INRADIO, CFG_DB_ACTIVE);
}

bool radio_t::config_reset_active(const std::string& mode) {
  if (!config.exists(CFG_DB_ACTIVE)) return false;
  return config_build(CFG_DB_ACTIVE, mode);
}

bool radio_t::config_build(const std::string& db, const std::string& mode) {
  const std::string schema = details ? details->get(RD_MODEL_SCHEMA) : MAGIC_NULL;
  // The old database goes first, so its values are lost even when the build then fails.
  config.destroy(db);
  if (!config.create(db)) return false;
  if (config.init(db, schema_resource(schema, mode)) && config.restore(db, defaults_resource(schema, mode)))
    return config_prepare(db);
  config.destroy(db);
  return false;
}

bool radio_t::config_prepare(const std::string& db) {
  if (!details) return false;
  const std::string model = details->get(RD_MODEL);
  // The mode is read back from the database itself, so the defaults must have been restored before
  // this method runs.
  const std::string mode = config.get(db, CFG_KEY_AVS_MODE);
  if (model == MAGIC_NULL || mode == MAGIC_NULL) return false;

  static const char* const ifaces[] = {"eth0", "eth1", "wlan0", "wlan1"};
  for (const char* iface : ifaces) {
    std::string mac = details->get(std::string(iface) + "_mac");
    if (mac != MAGIC_NULL) mac = orvane::str_tolower(mac);
    if (!config.set(db, std::string(iface) + "_HWADDR", mac)) return false;
  }

  const std::string serial = details->get(RD_SERIAL);
  if (serial == MAGIC_NULL) return false;
  const std::vector<std::string> pieces = orvane::str_split(serial, "-", 0);
  // The serial must have exactly two parts joined by "-", the second starting with a digit;
  // otherwise the preparation fails.
  if (pieces.size() != 2) return false;
  long long n = 0;
  if (!parse_int_prefix(pieces[1], n)) return false;
  // The last two digits plus 100 give a last octet from 100 to 199: a serial ending in "-1234"
  // gives 134, and br0 in a bridge mode becomes 172.16.8.134. Serials with the same last two
  // digits share an address.
  const std::string suffix = std::to_string(n % 100 + 100);

  // All addresses and device tables are cleared before the mode's own are written, so nothing from
  // the defaults survives on an interface the mode does not use.
  for (const char* key : {"eth0_IPADDR", "eth1_IPADDR", "wlan0_IPADDR", "wlan1_IPADDR", "br0_IPADDR", "br1_IPADDR",
                          "br2_IPADDR"})
    if (!config.set(db, key, "0.0.0.0")) return false;
  for (const char* table : {"br0_DEVICES", "br1_DEVICES", "br2_DEVICES", "IPSETUP_DEVICES", "BRIDGE_DEVICES"})
    if (!config.deltable(db, table)) return false;

  if (const mode_setup_t* m = mode_setup(mode, is_new_firmware())) {
    const std::pair<const char*, const char*> tables[] = {{"br0_DEVICES", m->br0_devices},
                                                          {"br1_DEVICES", m->br1_devices},
                                                          {"IPSETUP_DEVICES", m->ipsetup_devices},
                                                          {"BRIDGE_DEVICES", m->bridge_devices}};
    for (const auto& [table, words] : tables)
      if (words && !config.setlist(db, table, "device", words, " ")) return false;
    if (!config.set(db, "wlan0_MODE", m->wlan0_mode)) return false;
    if (!config.set(db, "wlan1_MODE", m->wlan1_mode)) return false;
    for (const auto& [key, prefix] : m->addresses)
      if (!config.set(db, key, std::string(prefix) + suffix)) return false;
  }

  const int freq = details->default_frequency_mhz();
  // A frequency or width of 0 or less means that there is no default, and the value from the
  // defaults file stays.
  if (freq > 0 && !config.set(db, "wlan0_AP_CHANNEL", std::to_string(freq))) return false;
  const int width = details->default_channel_width_mhz();
  if (width > 0 && !config.set(db, "wlan0_RFWIDTH", std::to_string(width))) return false;
  if (!config.deltable(db, "wlan0_ChannelList")) return false;
  const int tx = default_tx_antenna();
  // Here 0 is a real antenna value, so only a negative result skips the key.
  if (tx >= 0 && !config.set(db, "wlan0_dot11CurrentTxAntenna", std::to_string(tx))) return false;
  const int rx = default_rx_antenna();
  if (rx >= 0 && !config.set(db, "wlan0_dot11CurrentRxAntenna", std::to_string(rx))) return false;
  return true;
}

bool radio_t::config_commit() {
  // Without "active" the commit is refused and "commited" stays untouched.
  if (!config.exists(CFG_DB_ACTIVE)) return false;
  // A whole copy: after a mode change "commited" takes the new mode's schema with the values.
  return config.copy(CFG_DB_ACTIVE, CFG_DB_COMMITED);
}

namespace {

// The order must match dbs in radio_config_state_t, since saving and applying both go by the
// index. Changing it in one place would put values into the wrong database.
const char* const state_dbs[3] = {CFG_DB_INRADIO, CFG_DB_COMMITED, CFG_DB_ACTIVE};

}  // namespace

radio_config_state_t radio_config_state(radio_t* radio) {
  radio_config_state_t s;
  if (!radio) return s;
  s.config_text = radio->config_text;
  const std::string model = radio->details ? radio->details->get(RD_MODEL_SCHEMA) : MAGIC_NULL;
  for (std::size_t i = 0; i < 3; ++i) {
    radio_config_state_t::db_t& d = s.dbs[i];
    d.exists = radio->config.exists(state_dbs[i]);
    if (!d.exists) continue;
    // The mode is read from each database separately, because after a mode change that is not
    // committed yet "active" and "commited" can have different schemas.
    const std::string mode = radio->config.get(state_dbs[i], CFG_KEY_AVS_MODE);
    if (model != MAGIC_NULL && mode != MAGIC_NULL) d.schema = schema_resource(model, mode);
    orvane::eio_mem mem;
    if (radio->config.dump(state_dbs[i], MAGIC_NULL, &mem, false))
      d.values.assign(reinterpret_cast<const char*>(mem.data()), static_cast<std::size_t>(mem.size()));
  }
  return s;
}

void radio_config_state_apply(radio_t* radio, const radio_config_state_t& state, const radio_config_state_t* from) {
  if (!radio) return;
  if (!from || from->config_text != state.config_text) radio->config_text = state.config_text;
  for (std::size_t i = 0; i < 3; ++i) {
    const radio_config_state_t::db_t& d = state.dbs[i];
    // Parts that are equal in both states are left alone, so changes made to them since then
    // survive.
    if (from && from->dbs[i] == d) continue;
    const char* db = state_dbs[i];
    // Rebuilt from nothing rather than merged, since the saved state may belong to another schema.
    // A database that did not exist in the state ends up removed.
    radio->config.destroy(db);
    if (!d.exists || !radio->config.create(db)) continue;
    if (d.schema.empty() || !radio->config.init(db, d.schema)) continue;
    orvane::eio_mem mem;
    mem.load(d.values);
    radio->config.restore(db, MAGIC_NULL, &mem);
  }
}

// Finds refused values by reading each key back and comparing, so it has to run after the text was
// written to db.
std::string radio_config_refused(radio_t* radio, const char* db, const std::string& text) {
  std::string out;
  if (!radio || !radio->config.exists(db)) return out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    // The shortest line accepted has an empty value, K='', with eq + 3 characters. Lines of
    // another form are passed over and not reported.
    if (eq == std::string_view::npos || line.size() < eq + 3 || line[eq + 1] != '\'' || line.back() != '\'') continue;
    const std::string key(line.substr(0, eq));
    if (key.ends_with("_numrows")) continue;  // row counts follow from the cells
    // Drops the key, "=" and both quotes: K='ab' has 6 characters and eq = 1, so 2 are taken from
    // position 3. The text is unescaped because it is compared with what the store returns.
    const std::string value = cfgdb_unescape(std::string(line.substr(eq + 2, line.size() - eq - 3)));
    if (radio->config.get(db, key) == value) continue;
    if (!out.empty()) out += ", ";
    out += key + "='" + cfgdb_shown_value(key, value) + "'";
  }
  return out;
}

std::string radio_config_get(radio_t* radio, const std::string& key) {
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE)) return MAGIC_NULL;
  return radio->config.get(CFG_DB_ACTIVE, key);
}

uint64_t radio_t::iface_mac(const std::string& iface) {
  std::string v = config.exists(CFG_DB_ACTIVE) ? config.get(CFG_DB_ACTIVE, iface + "_HWADDR") : MAGIC_NULL;
  // An all-zero address in "active" counts as not set, and the details record is asked instead.
  if ((v == MAGIC_NULL || v == "00:00:00:00:00:00") && details) v = details->get(iface + "_mac");
  // The marker has all 64 bits set, so it cannot equal a real result, which is masked to 48 bits.
  if (v == MAGIC_NULL) return ~uint64_t{0};
  return orvane::mac_text_to_u64(v) & 0xFFFFFFFFFFFFull;
}

bool radio_t::is_new_firmware() const {
  if (flags & RS_DUMMY) return true;
  if (!details) return false;
  const std::string version = details->get(RD_VERSION);
  // A version reported as "UNKNOWN" counts as new, while a missing one counts as old.
  if (version == "UNKNOWN") return true;
  if (version == MAGIC_NULL) return false;
  uint64_t stamp = 0;
  const char* b = version.data();
  const auto r = std::from_chars(b, b + version.size(), stamp, 10);
  // Only the leading digits count: "202312010000-x" is read as 202312010000 and is new, while text
  // that starts with a letter counts as old.
  if (r.ec != std::errc() || r.ptr == b) return false;
  return stamp > RADIO_NEW_FIRMWARE_AFTER;
}

int radio_antenna_rule(const std::string& value, bool locked) {
  long long v = 0;
  // The range is tested before the cast to int below, so an oversized number gives -1 instead of a
  // cut value.
  if (!parse_int_prefix(value, v) || v < INT_MIN || v > INT_MAX) return -1;
  if (v == 3) return locked ? 3 : 1;
  if (v == 0) return locked ? 0 : 1;
  return static_cast<int>(v);
}

int radio_t::default_antenna(bool transmit) const {
  const orvane::hwprofile_t profile = radio_profile(this);
  // A profile without this field gives no default; config_prepare sees -1 and leaves the antenna
  // keys alone.
  if (profile.downgradeable == MAGIC_NULL) return -1;
  return transmit ? radio_antenna_rule(profile.ant0_val, profile.ant0_locked)
                  : radio_antenna_rule(profile.ant1_val, profile.ant1_locked);
}

int radio_t::default_tx_antenna() const { return default_antenna(true); }
int radio_t::default_rx_antenna() const { return default_antenna(false); }

bool radio_is_mimo(radio_t* radio) {
  const orvane::hwprofile_t profile = radio_profile(radio);
  // Compares the raw profile values, because radio_antenna_rule turns an unlocked "3" into 1 and
  // would hide the second chain.
  return profile.ant0_val == "3" && profile.ant1_val == "3";
}

bool radio_has_chan_width_40(radio_t* radio) { return radio_profile(radio).has_chan_width_40; }

void radio_t::peerinfo_set(const orvane::peer_list_t* list) {
  // A null list, or one of another type than those below, keeps the records already stored.
  if (!list) return;
  std::vector<orvane::peer_record_t>* target = nullptr;
  switch (list->list_type) {
    case 1: target = &peerinfo_kind1; break;
    case 2: target = &peerinfo_kind2; break;
    case 4: target = &peerinfo_kind4; break;
    case 6: target = &peerinfo_kind6; break;
    default: return;
  }
  const bool was_empty = target->empty();
  *target = list->records;
  // The picture is redrawn only when the list changes between empty and filled; new records in a
  // filled list do not ask for a repaint.
  if (was_empty != target->empty()) repaint = true;
}
