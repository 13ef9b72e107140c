#!/usr/bin/env python3
"""Radio simulator for the network tests.

Plays one or many radios on raw Ethernet (EtherType 0x3842, AF_PACKET sockets on the named
interfaces) and on UDP. Written from the wire formats alone; it shares no code with the suite.

Configuration (JSON file):
  {
    "interfaces": ["vb0", "vb1"],          # raw sockets; radios answer unicast to the requester
    "udp": {"address": "127.0.0.1", "port": 14402},   # optional; answers come from that port
    "radios": [ { "serial": 14000, "interface": "vb0", "answer_version": 3, ... }, ... ],
    "repeat": 1,                           # answers sent per request (floods for benchmarks)
    "flood_seconds": 0,                    # > 0: keep answering a discovery for that long
    "decoy_mac": "02:de:c0:00:00:01"       # optional: every answer also goes to this MAC
  }

Each request is logged to --log as "<unix time> <transport> <where> <source> <command> <length>";
at exit a last line "# sent <answers sent>" follows.
Requests are dispatched to handlers registered by the modules handlers_*.py beside this file;
each module defines register(registry) and calls registry.add(command, function) with an opcode
(int) or a text keyword (bytes). A handler gets (sim, request, radio) and returns a list of answer
packets (bytes from the magic) or None.

Prints READY on stdout once every socket is bound.
"""

import sys

sys.dont_write_bytecode = True  # handler modules are loaded from the source tree

import argparse
import glob
import importlib.util
import json
import os
import select
import signal
import socket
import struct
import threading
import time

MAGIC = b"orvane"
ETHERTYPE = 0x3842
OUI_BASE = 0x025EA7000000
SERIAL_ORIGIN = 13424
BROADCAST = b"\xff" * 6


def serial_to_mac(serial, index=0):
    """eth0, eth1, wlan0, wlan1 MACs of a serial number: base + 4 * (serial - origin) + index."""
    value = (OUI_BASE + 4 * (serial - SERIAL_ORIGIN) + index) & 0xFFFFFFFFFFFF
    return value.to_bytes(6, "big")


def mac_text(mac):
    return ":".join("%02x" % b for b in mac)


def mac_bytes(text):
    return bytes(int(p, 16) for p in text.split(":"))


def ip_bytes(text):
    if not text:
        return b""
    return bytes(int(p) for p in text.split("."))


class Request:
    """One request as received."""

    def __init__(self, transport, where, source, packet, arrived):
        self.transport = transport      # "raw" or "udp"
        self.where = where              # interface name, or the UDP address tuple of the sender
        self.source = source            # requester's MAC (raw) or (address, port) (udp)
        self.packet = packet            # bytes from the magic
        self.arrived = arrived
        self.command = None             # opcode int or keyword bytes
        self.reply = False
        self.marker = None
        self.version = None             # opcode requests
        self.fields = b""


class Registry:
    def __init__(self):
        self.handlers = {}

    def add(self, command, function):
        self.handlers[command] = function


class Radio:
    """One simulated radio: its settings come straight from the configuration."""

    def __init__(self, cfg):
        self.cfg = cfg
        self.serial = int(cfg.get("serial", 14000))
        self.interface = cfg.get("interface")
        self.udp = bool(cfg.get("udp", False))
        self.macs = [serial_to_mac(self.serial, i) for i in range(4)]
        if "mac" in cfg:
            self.macs[0] = mac_bytes(cfg["mac"])
        self.state = {}                 # per-radio scratch space for stateful handlers

    @property
    def mac(self):
        return self.macs[0]

    def get(self, key, default=None):
        return self.cfg.get(key, default)


KEYWORDS = [b"crashdump", b"ethonly", b"config", b"status", b"rssi", b"bc"]


def parse_request(req):
    """Splits command, marker, version and fields; False when it is not a request of ours."""
    p = req.packet
    if len(p) < 8 or p[:6] != MAGIC:
        return False
    for kw in KEYWORDS:
        if p[6:6 + len(kw)] == kw:
            pos = 6 + len(kw)
            if p[pos:pos + 5] == b"reply":
                req.reply = True
                pos += 5
            if pos >= len(p):
                return False
            req.command = kw
            req.marker = p[pos]
            req.fields = p[pos + 1:]
            return True
    if len(p) < 10:
        return False
    req.command = p[6]
    req.marker = p[7]
    req.version = struct.unpack(">H", p[8:10])[0]
    req.fields = p[10:]
    return True


class Simulator:
    def __init__(self, cfg, log_path):
        self.cfg = cfg
        self.radios = [Radio(r) for r in cfg.get("radios", [])]
        self.repeat = max(1, int(cfg.get("repeat", 1)))
        self.flood_seconds = float(cfg.get("flood_seconds", 0))
        self.decoy = mac_bytes(cfg["decoy_mac"]) if cfg.get("decoy_mac") else None
        self.registry = Registry()
        self.log = open(log_path, "a", buffering=1) if log_path else None
        self.log_lock = threading.Lock()
        self.raw = {}                   # interface -> socket
        self.udp = None
        self.stop = threading.Event()
        self.floods = []
        self.sent = 0
        self._load_handlers()

    def _load_handlers(self):
        here = os.path.dirname(os.path.abspath(__file__))
        for path in sorted(glob.glob(os.path.join(here, "handlers_*.py"))):
            name = os.path.splitext(os.path.basename(path))[0]
            spec = importlib.util.spec_from_file_location(name, path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            module.register(self.registry)

    def open(self):
        for name in self.cfg.get("interfaces", []):
            s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETHERTYPE))
            s.bind((name, ETHERTYPE))
            self.raw[name] = s
        u = self.cfg.get("udp")
        if u:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((u.get("address", "0.0.0.0"), int(u.get("port", 14402))))
            self.udp = s

    def write_log(self, req):
        cmd = req.command
        text = ("0x%02x" % cmd) if isinstance(cmd, int) else (cmd.decode("ascii", "replace") if cmd else "?")
        where = req.where if isinstance(req.where, str) else "%s:%d" % req.where
        src = mac_text(req.source) if req.transport == "raw" else "%s:%d" % req.source
        line = "%.6f %s %s %s %s %d\n" % (req.arrived, req.transport, where, src, text, len(req.packet))
        with self.log_lock:
            if self.log:
                self.log.write(line)
            else:
                sys.stderr.write("radiosim: " + line)

    # ---- sending ----

    def frame(self, dst, src, packet):
        f = dst + src + struct.pack(">H", ETHERTYPE) + packet
        if len(f) < 64:
            f += b"\0" * (64 - len(f))
        return f

    def send_raw(self, interface, dst, src, packet):
        s = self.raw[interface]
        s.send(self.frame(dst, src, packet))
        self.sent += 1
        if self.decoy:
            s.send(self.frame(self.decoy, src, packet))

    def answer(self, req, radio, packets):
        for packet in packets:
            if req.transport == "raw":
                self.send_raw(req.where, req.source, radio.mac, packet)
            else:
                self.udp.sendto(packet, req.source)
                self.sent += 1

    def radios_for(self, req, dst):
        """The radios a request reaches: on its interface (or UDP), addressed or broadcast."""
        out = []
        for r in self.radios:
            if req.transport == "raw":
                if r.interface != req.where:
                    continue
                if dst != BROADCAST and dst not in r.macs:
                    continue
            elif not r.udp:
                continue
            out.append(r)
        return out

    def handle(self, req, dst):
        if not parse_request(req):
            return
        self.write_log(req)
        handler = self.registry.handlers.get(req.command)
        if handler is None or req.reply:
            return
        for radio in self.radios_for(req, dst):
            packets = handler(self, req, radio)
            if not packets:
                continue
            if self.flood_seconds > 0 and req.command == 0x01:
                t = threading.Thread(target=self._flood, args=(req, radio, packets), daemon=True)
                self.floods.append(t)
                t.start()
                continue
            for _ in range(self.repeat):
                self.answer(req, radio, packets)

    def _flood(self, req, radio, packets):
        end = time.monotonic() + self.flood_seconds
        if req.transport == "raw":
            sock = self.raw[req.where]
            frames = [self.frame(req.source, radio.mac, p) for p in packets]
            send = lambda: [sock.send(f) for f in frames]
        else:
            send = lambda: [self.udp.sendto(p, req.source) for p in packets]
        count = 0
        while not self.stop.is_set():
            try:
                for _ in range(256):
                    send()
                count += 256
            except OSError:
                time.sleep(0.001)       # transmit queue full: let it drain
            if time.monotonic() >= end:
                break
        with self.log_lock:
            self.sent += count * len(packets)

    # ---- loop ----

    def run(self):
        socks = list(self.raw.values()) + ([self.udp] if self.udp else [])
        names = {s.fileno(): n for n, s in self.raw.items()}
        while not self.stop.is_set():
            ready, _, _ = select.select(socks, [], [], 0.2)
            for s in ready:
                if s is self.udp:
                    data, addr = s.recvfrom(65536)
                    req = Request("udp", s.getsockname(), addr, data, time.time())
                    self.handle(req, BROADCAST)
                    continue
                data, addr = s.recvfrom(65536)
                # addr[2] is the packet type: skip our own transmissions.
                if addr[2] == socket.PACKET_OUTGOING or len(data) < 14:
                    continue
                dst, src = data[0:6], data[6:12]
                req = Request("raw", names[s.fileno()], src, data[14:], time.time())
                self.handle(req, dst)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config", required=True)
    ap.add_argument("--log")
    args = ap.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    sim = Simulator(cfg, args.log)
    signal.signal(signal.SIGTERM, lambda *_: sim.stop.set())
    signal.signal(signal.SIGINT, lambda *_: sim.stop.set())
    sim.open()
    sys.stdout.write("READY\n")
    sys.stdout.flush()
    sim.run()
    for t in sim.floods:
        t.join(2)
    if sim.log:
        sim.log.write("# sent %d\n" % sim.sent)
        sim.log.close()


if __name__ == "__main__":
    main()
