#pragma once
// The radio details vocabulary: record keys, band texts, the frequency unit and the patterns
// that recognise the sub-band of a Talvren-line model text.
#include <string>

#include "radio/model_vocab.h"

// Record keys ("peer_%i_mac" is a format: formatted with the peer index from 0)
inline const std::string RD_MODEL = "model";
inline const std::string RD_MODEL_BASE = "model_base";
inline const std::string RD_MODEL_SUB = "model_sub";
inline const std::string RD_MODEL_COMPATIBLE = "model_compatible";
inline const std::string RD_MODEL_DISPLAY = "model_display";
inline const std::string RD_MODEL_DISPLAY_SHORT = "model_display_short";
inline const std::string RD_MODEL_SCHEMA = "model_schema";
inline const std::string RD_MODEL_VARIANT = "model_variant";
inline const std::string RD_MODEL_RAW = "model_raw";
inline const std::string RD_RF_SSID = "rf_ssid";
inline const std::string RD_RF_FREQUENCY = "rf_frequency";
inline const std::string RD_RF_CHANNEL_WIDTH = "rf_channel_width";
inline const std::string RD_RF_QAM = "rf_qam";
inline const std::string RD_RF_BAUDRATE = "rf_baudrate";
inline const std::string RD_SERIAL = "serial";
inline const std::string RD_MAC = "mac";
inline const std::string RD_IP = "ip";
inline const std::string RD_IP_NETMASK = "ip_netmask";
inline const std::string RD_IP_GATEWAY = "ip_gateway";
inline const std::string RD_MODE = "mode";
inline const std::string RD_RADIO_ID = "radio_id";
inline const std::string RD_SERIAL_PREFIX = "serial_prefix";
inline const std::string RD_VERSION = "version";
inline const std::string RD_VERSION_BOOTLOADER = "version_bootloader";
inline const std::string RD_ETH0_MAC = "eth0_mac";
inline const std::string RD_ETH1_MAC = "eth1_mac";
inline const std::string RD_WLAN0_MAC = "wlan0_mac";
inline const std::string RD_WLAN1_MAC = "wlan1_mac";
inline const std::string RD_PEER_COUNT = "peer_count";
inline const std::string RD_PEER_N_MAC = "peer_%i_mac";
inline const std::string RD_NETPASS = "netpass";
inline const std::string RD_BR0_IP = "br0_ip";
inline const std::string RD_BR1_IP = "br1_ip";
inline const std::string RD_BR2_IP = "br2_ip";
inline const std::string RD_ETH0_IP = "eth0_ip";
inline const std::string RD_ETH1_IP = "eth1_ip";
inline const std::string RD_WLAN0_IP = "wlan0_ip";
inline const std::string RD_WLAN1_IP = "wlan1_ip";
inline const std::string RD_HOPS = "hops";
inline const std::string RD_LAST_HOP_MAC = "last_hop_mac";
inline const std::string RD_IS_ROOT_BRIDGE = "is_root_bridge";
inline const std::string RD_KEY_ID = "key_id";

// Band texts and the unit of frequency and channel-width texts
inline const std::string RD_UNKNOWN = "UNKNOWN";
inline const std::string RD_BAND_900MHZ = "900MHz";
inline const std::string RD_BAND_2_4GHZ = "2.4GHz";
inline const std::string RD_BAND_4_9GHZ = "4.9GHz";
inline const std::string RD_BAND_5_8GHZ = "5.8GHz";
inline const std::string RD_MHZ = "MHz";

// Case-sensitive, unanchored patterns over the "model" value only
inline const std::string RD_SCHEMA_RE_D = "(K63.d)";  // 900 MHz
inline const std::string RD_SCHEMA_RE_N = "(K63.n)";  // 2.4 GHz
inline const std::string RD_SCHEMA_RE_P = "(K63.p)";  // 4.9 GHz
inline const std::string RD_SCHEMA_RE_A = "(K63.a)";  // 5.8 GHz
