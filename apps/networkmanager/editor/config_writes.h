#pragma once
// What an edit writes into the "active" databases of its radios, stored as one unit: the store
// checks every value of the unit on a scratch copy of each radio's database first, and only when
// it took them all do the copies become the radios' "active". A refused value leaves every radio
// of the unit as it was and says which radio, key and value.

#include "model/repeater_peer.h"

#include <string>
#include <vector>

class peerlink_t;
class radio_t;
namespace orvane {
class eradiodetails;
}

struct config_write_t {
  radio_t* radio = nullptr;
  std::string key;     // a value's key, or the list table when column is set
  std::string value;   // the value, or the list text (pieces separated by blanks)
  std::string column;  // list writes: the column the pieces go to
  bool row_add = false;  // key is a new list row to add (its cells follow as writes)
};

struct config_refusal_t {
  radio_t* radio = nullptr;
  std::string key, value;
  bool list = false;
  std::string reason;  // the store's own text, or why a passphrase is refused; empty without "active"
};

// Appends the writes that merge properties into the radio's repeater-peer row for mac (compared
// in lower case); values holding the null marker are left out. False when there is no such row.
bool peer_row_writes(radio_t* radio, const std::string& iface, const std::string& mac,
                     const peer_properties_t& properties, std::vector<config_write_t>& out);

// Appends the writes that add a repeater-peer row holding properties behind the radio's last row;
// values holding the null marker are left out. One new row per radio and unit.
void peer_row_add_writes(radio_t* radio, const std::string& iface, const peer_properties_t& properties,
                         std::vector<config_write_t>& out);

// Appends the writes of the network values a radio in the network holds: its SSID (encoded), channel
// and channel width, from the given texts or from the network's global details.
void network_values_writes(radio_t* radio, const std::string& ssid, const std::string& frequency,
                           const std::string& channel_width, std::vector<config_write_t>& out);
void network_values_writes(radio_t* radio, const orvane::eradiodetails& global, std::vector<config_write_t>& out);

// All of the writes or none of them. A radio without "active" refuses its first write.
bool config_writes_apply(const std::vector<config_write_t>& writes, config_refusal_t* refused = nullptr);
// Whether config_writes_apply would store them; changes nothing.
bool config_writes_check(const std::vector<config_write_t>& writes, config_refusal_t* refused = nullptr);

// "ERROR: radio <prefix><serial> <key> --> <value>: failed validation" for a refused value (a
// secret shows as "(hidden)", cfgdb_shown_value), "... --> (hidden): <reason>" for a refused
// passphrase; for a list, the store's text naming the refused piece.
std::string config_refusal_text(const config_refusal_t& refusal);
// "the passphrase must be 8 to 63 ASCII characters" for a WPA passphrase of another length or with
// a character outside printable ASCII; null for one a pre-shared key can take.
const char* passphrase_problem(const std::string& passphrase);
// "<key> --> (hidden): " and that reason; empty for a passphrase the key can take.
std::string passphrase_refusal(const std::string& key, const std::string& passphrase);

// Appends the writes that merge properties into the rows of both ends of the link; the second
// end's row keeps its own peer address.
void peerlink_row_writes(peerlink_t* link, const peer_properties_t& properties, std::vector<config_write_t>& out);
// After the rows took the properties: the link's disabled flag follows "enable" (when given), and
// its hop flag the rows.
void peerlink_flags_follow(peerlink_t* link, const peer_properties_t& properties);
