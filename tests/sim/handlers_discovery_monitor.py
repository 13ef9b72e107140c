"""The discovery program's polls ("status", "rssi") and the set-IP request (opcode 0x10).

Radio settings used (all optional), under "monitor":
  connected (int, default 1), name (text; 17 bytes are sent, zero-padded, so a longer text has
  no zero byte), signal (int dBm, default -55), info (text, default "ch 6"), updating (int,
  default 0), truncate (int: the status answer is cut to that many bytes), from_mac (answers
  come from this MAC), silent (true: no status or RSSI answer), answers (int: the radio stops
  answering status and RSSI requests after that many answers)
  rssi_kind (default 10), rssi_level (default -60), rssi_quality (default 0xBF)
Every 0x10 request writes a log line "<unix time> set_ip <a.b.c.d> <radio MAC>" (the four
address bytes in the order they came) and is not answered.
"""

import struct
import time

MAGIC = b"orvane"


def _cfg(radio):
    return radio.get("monitor", {}) or {}


def _send(sim, req, radio, packet):
    cfg = _cfg(radio)
    mac = cfg.get("from_mac")
    if mac and req.transport == "raw":
        sim.send_raw(req.where, req.source, bytes(int(x, 16) for x in mac.split(":")), packet)
        return None
    return [packet]


def _quiet(radio):
    cfg = _cfg(radio)
    if cfg.get("silent", False):
        return True
    limit = cfg.get("answers")
    if limit is None:
        return False
    given = radio.state.get("monitor_answers", 0)
    radio.state["monitor_answers"] = given + 1
    return given >= int(limit)


def status(sim, req, radio):
    cfg = _cfg(radio)
    if _quiet(radio):
        return None
    name = cfg.get("name", "mast-%d" % radio.serial).encode()[:17].ljust(17, b"\0")
    info = cfg.get("info", "ch 6").encode()
    body = bytes([0, 0, int(cfg.get("connected", 1)) & 0xFF]) + name
    body += struct.pack(">i", int(cfg.get("signal", -55))) + bytes([len(info) & 0xFF]) + info
    body += bytes([int(cfg.get("updating", 0)) & 0xFF])
    packet = MAGIC + b"status" + b"reply" + b"\xff" + body
    if "truncate" in cfg:
        packet = packet[:int(cfg["truncate"])]
    return _send(sim, req, radio, packet)


def rssi(sim, req, radio):
    cfg = _cfg(radio)
    if _quiet(radio):
        return None
    body = bytes([int(cfg.get("rssi_kind", 10)) & 0xFF]) + struct.pack(">i", int(cfg.get("rssi_level", -60)))
    body += bytes([int(cfg.get("rssi_quality", 0xBF)) & 0xFF])
    return _send(sim, req, radio, MAGIC + b"rssi" + b"reply" + b"\xff" + body)


def set_ip(sim, req, radio):
    f = req.fields
    if len(f) >= 4:
        with sim.log_lock:
            if sim.log:
                sim.log.write("%.6f set_ip %s %s\n" % (time.time(), ".".join(str(b) for b in f[:4]), radio.mac.hex(":")))
    return None


def register(registry):
    registry.add(b"status", status)
    registry.add(b"rssi", rssi)
    registry.add(0x10, set_ip)
