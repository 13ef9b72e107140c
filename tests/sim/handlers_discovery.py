"""Discovery (opcode 0x01, answer versions 2 and 3), the older "bc" discovery and the peer list.

Radio settings used (all optional): answer_version (2 or 3), model, version, version_bootloader,
rf_ssid, mode, rf_frequency, rf_channel_width, rf_qam, rf_baudrate (K52 models), radio_id, ip,
ip_netmask, ip_gateway, br0_ip, br1_ip, br2_ip, eth0_ip, eth1_ip, wlan0_ip, wlan1_ip,
is_root_bridge, hops, last_hop_mac, peers (MAC texts), netpass (hex), trailer (hex, default
"0000" for version 2), peer_list {"type": n, "records": [{"mac", "flags", "rssi", "level2",
"rate"}]}, peer_lists [peer_list, ...] (one answer per list).
"""

import struct

MAGIC = b"orvane"


def _mac(text):
    return bytes(int(p, 16) for p in text.split(":"))


def _ip(text):
    return bytes(int(p) for p in text.split(".")) if text else b""


def _lstr(value):
    data = value.encode() if isinstance(value, str) else bytes(value)
    return bytes([len(data)]) + data


def _mac_item(mac):
    return b"\x06" + mac


def _peers_item(radio):
    peers = [_mac(m) for m in radio.get("peers", [])]
    return bytes([len(peers)]) + b"".join(peers)


def _width_items(radio):
    out = _lstr(radio.get("rf_channel_width", "20"))
    if "k52" in radio.get("model", "").lower():
        out += _lstr(radio.get("rf_qam", "16")) + _lstr(radio.get("rf_baudrate", "9600"))
    return out


def _mac_texts(radio):
    return [m.hex(":") for m in radio.macs]


def answer_v2(radio):
    items = [
        _lstr(str(radio.get("serial_text", "%05d" % radio.serial))),
        _lstr(radio.get("model", "K63An")),
        _lstr(radio.get("version", "3.1.0")),
        _lstr(radio.get("version_bootloader", "1.0")),
    ]
    items += [_mac_item(m) for m in radio.macs]
    items += [_lstr(radio.get("rf_ssid", "sim-net")), _lstr(radio.get("mode", "Master Bridge")), _peers_item(radio)]
    netpass = bytes.fromhex(radio.get("netpass", ""))
    items.append(struct.pack(">H", len(netpass)) + netpass)
    items += [_lstr(radio.get("rf_frequency", "2437")), _width_items(radio)]
    for key in ("br0_ip", "br1_ip", "eth0_ip", "eth1_ip", "wlan0_ip"):
        items.append(_lstr(_ip(radio.get(key, ""))))
    body = b"".join(items) + bytes.fromhex(radio.get("trailer", "0000"))
    return MAGIC + b"\x01\xff" + struct.pack(">H", 2) + body


def answer_v3(radio):
    last_hop = _mac(radio.get("last_hop_mac", "00:00:00:00:00:00"))
    items = [
        b"\x04" + struct.pack(">I", int(radio.get("hops", 0))),
        _mac_item(last_hop),
        _lstr(str(radio.get("serial_text", "%05d" % radio.serial))),
        _lstr(radio.get("model", "K63An")),
        _lstr(radio.get("version", "3.1.0")),
        _lstr(radio.get("version_bootloader", "1.0")),
        _lstr(radio.get("rf_ssid", "sim-net")),
        _lstr(radio.get("mode", "Master Bridge")),
        _lstr(radio.get("rf_frequency", "2437")),
        _width_items(radio),
        _lstr(radio.get("radio_id", "radio-%d" % radio.serial)),
    ]
    items += [_mac_item(m) for m in radio.macs]
    for key, default in (("ip", "10.9.0.1"), ("ip_netmask", "255.255.255.0"), ("ip_gateway", "10.9.0.254")):
        items.append(_lstr(_ip(radio.get(key, default))))
    for key in ("br0_ip", "br1_ip", "br2_ip", "eth0_ip", "eth1_ip", "wlan0_ip", "wlan1_ip"):
        items.append(_lstr(_ip(radio.get(key, ""))))
    items.append(b"\x01" + (b"\x01" if radio.get("is_root_bridge", False) else b"\x00"))
    items.append(_peers_item(radio))
    body = b"".join(items) + bytes.fromhex(radio.get("trailer", ""))
    return MAGIC + b"\x01\xff" + struct.pack(">H", 3) + body


def discover(sim, req, radio):
    if req.marker != 0xFF:
        return None
    return [answer_v3(radio) if int(radio.get("answer_version", 3)) == 3 else answer_v2(radio)]


def bc(sim, req, radio):
    if req.marker != 0xFF:
        return None
    body = _ip(radio.get("ip", "10.9.0.1")) + _ip(radio.get("ip_netmask", "255.255.255.0"))
    body += _ip(radio.get("ip_gateway", "10.9.0.254"))
    for key, default in (("mode", "Master Bridge"), ("rf_ssid", "sim-net"), ("radio_id", "radio"),
                         ("version", "3.1.0"), ("model", "K63An")):
        body += _lstr(radio.get(key, default))
    return [MAGIC + b"bc" + b"reply" + b"\xfe" + body]


def _peer_list_answer(pl):
    records = pl.get("records", [])
    body = b"\x00" + bytes([int(pl.get("type", 1)) & 0xFF, len(records) & 0xFF])
    for r in records:
        body += _mac(r["mac"]) + bytes([int(r.get("flags", 0)) & 0xFF, int(r.get("rssi", 0)) & 0xFF,
                                        int(r.get("level2", 0)) & 0xFF]) + struct.pack(">H", int(r.get("rate", 0)))
    return MAGIC + b"\x14\xff" + struct.pack(">H", 0) + body


def peers(sim, req, radio):
    """One answer per configured list: "peer_list" (one), or "peer_lists" (one per kind, in order)."""
    single = radio.get("peer_list")
    lists = radio.get("peer_lists") or ([single] if single else [])
    if not lists or req.marker != 0xFF:
        return None
    return [_peer_list_answer(pl) for pl in lists]


def register(registry):
    registry.add(0x01, discover)
    registry.add(b"bc", bc)
    registry.add(0x14, peers)
