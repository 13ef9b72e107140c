"""The discovery program's address change ("config") and Ethernet-only ("ethonly") requests, and
"bc" answers that can come from an address of their own.

Radio settings used (all optional):
  config_marker      marker byte of the answer, 255 (default) or 254
  config_denied      true: the answer carries the length-prefixed text "Denied"
  config_silent      true: no answer at all
  config_silence     seconds without any "bc" answer after an accepted request (default 0)
  udp_source         "a.b.c.d": "bc" over UDP is answered from a socket bound to this address
                     and the request's port, so many radios can answer one broadcast

Each "config" or "ethonly" request also writes a log line
"<unix time> addresses <command> <address> <netmask> <gateway>" (dotted, first octet first).
"""

import socket
import struct
import threading
import time

MAGIC = b"orvane"

_sources = {}
_sources_lock = threading.Lock()


def _ip_text(b):
    return ".".join(str(x) for x in b)


def _log(sim, text):
    with sim.log_lock:
        if sim.log:
            sim.log.write("%.6f %s\n" % (time.time(), text))


def _addresses(sim, req, radio):
    f = req.fields
    if len(f) >= 12:
        _log(sim, "addresses %s %s %s %s %s" % (req.command.decode(), _ip_text(f[0:4]), _ip_text(f[4:8]),
                                                _ip_text(f[8:12]), radio.mac.hex(":")))
    if radio.get("config_silent", False):
        return None
    marker = int(radio.get("config_marker", 255)) & 0xFF
    body = MAGIC + req.command + b"reply" + bytes([marker])
    if radio.get("config_denied", False):
        body += bytes([6]) + b"Denied"
    else:
        silence = float(radio.get("config_silence", 0))
        if silence > 0:
            radio.state["silent_until"] = time.monotonic() + silence
    return [body]


def _source_socket(address, port):
    with _sources_lock:
        s = _sources.get((address, port))
        if s is None:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((address, port))
            _sources[(address, port)] = s
        return s


def _wrap_bc(previous):
    def bc(sim, req, radio):
        if time.monotonic() < radio.state.get("silent_until", 0):
            return None
        packets = previous(sim, req, radio) if previous else None
        source = radio.get("udp_source")
        if packets and source and req.transport == "udp":
            s = _source_socket(source, sim.udp.getsockname()[1])
            for p in packets:
                s.sendto(p, req.source)
                sim.sent += 1
            return None
        return packets
    return bc


def register(registry):
    registry.add(b"config", _addresses)
    registry.add(b"ethonly", _addresses)
    # Loaded after handlers_discovery.py (the modules load in name order): wraps its "bc".
    registry.add(b"bc", _wrap_bc(registry.handlers.get(b"bc")))
