#pragma once
// Repeater-peer rows: a peer link lives in each end's "active" database as one row of the list
// table "<iface>_repeater_peer" per peer, its cells "<iface>_repeater_peer_<n>_<column>". A row
// travels as a property map from column name to text; the columns depend on the model base.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class radio_t;

using peer_properties_t = std::map<std::string, std::string>;

// The columns of a model base, in table order; empty for other model bases.
const std::vector<std::string>& repeater_peer_columns(const std::string& model_base);

int radio_repeater_peer_count(radio_t* radio, const std::string& iface);
std::vector<uint64_t> radio_repeater_peer_macs(radio_t* radio, const std::string& iface);
peer_properties_t radio_repeater_peer_read(radio_t* radio, const std::string& row);
peer_properties_t radio_repeater_peer_get(radio_t* radio, const std::string& iface, const std::string& mac);
// The name of the row ("<iface>_repeater_peer_<n>") whose mac, lower-cased, equals mac; empty when
// there is none.
std::string radio_repeater_peer_row(radio_t* radio, const std::string& iface, const std::string& mac);
std::map<int, peer_properties_t> radio_repeater_peers(radio_t* radio, const std::string& iface);
bool radio_repeater_peer_update(radio_t* radio, const std::string& iface, const std::string& mac,
                                const peer_properties_t& properties);
bool radio_repeater_peer_remove(radio_t* radio, const std::string& iface, const std::string& mac);
