#!/usr/bin/env python3
"""K41 radio simulator: the radio's side of the K41 UDP command protocol (port 8889).

Written from the wire formats alone; it shares no code with the suite.

Requests are one datagram each, in one of three forms:
  route form   b"bcmd," + 4 route bytes + command text + NUL [+ payload]
  remote form  b"cmd,%i,%i,%i,%i,%i," + command text + NUL [+ payload]
  bare form    command text + NUL [+ payload]
Answers go to the request's source address and port, from the radio's current address.

Configuration (JSON file):
  {
    "address": "10.41.0.2",          # the radio's address (must be on one of this namespace's links)
    "alt_address": "10.41.0.3",      # a second address of the namespace, for answers from elsewhere
    "addresses": ["10.41.0.9", ...], # further radios: each answers from its own address, with its
                                     # own bootloader state (sim.radio_state)
    "keys": [["model", "1", ""], ["baud", "9600", ",I32"], ...],   # key, value, type suffix
    "extra_lines": ["version date_bl_fw_gen = 202203171222,1,2,3"],  # raw reply lines
    "image": "<1024 hex digits>",    # route and append table image (default: zeros)
    "reboot_ms": 300,                # silence after "reset" and "bootload"
    "faults": {
      "drop_first": 0,               # the first k requests get no answer
      "duplicate": false,            # every answer is sent twice
      "delay_ms": 0,                 # every answer waits this long
      "truncate": {"ext_rt_app_r0064": 529},   # answers of a command cut to n bytes
      "from_alt": false,             # answers come from alt_address
      "silent": [],                  # commands never answered ("*": none at all)
      "before": {"helpd all": [{"text": "...", "hex": "...", "from_alt": false}]},  # stray datagrams
      "helpd_text": null,            # replaces the configuration reply
      "helpd_text_later": null,      # replaces every configuration reply after the first
      "late": {"getstate": {"nth": [2], "ms": 2500}},   # answers to the nth requests of a command
                                     # (1-based) go out that much later; the radio answers on meanwhile
      "repeat": {"connect": [1]}     # answers to the nth requests of a command are sent twice
    }
  }

Each request is logged to --log as "<unix time> <form> <route> <source> <length> <command>" with
CR and LF in the command written as \\r and \\n; ignored requests carry "ignored" before the
command. Command handlers come from the modules k41_handlers_*.py beside this file; each defines
register(registry) and calls registry.add(command, function) for exact command texts or
registry.add_prefix(prefix, function) for commands that start with a text or raw bytes, and
registry.add_default(function) for console scripts. A handler gets (sim, request) and returns a
list of answers (bytes) or None.

Prints READY on stdout once the socket is bound.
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
import time

PORT = 8889
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)


def host_address(text):
    """A radio only takes an address whose first octet is not 0 and whose last is neither 0 nor 255."""
    try:
        parts = [int(p) for p in text.split(".")]
    except ValueError:
        return False
    return len(parts) == 4 and all(0 <= p <= 255 for p in parts) and parts[0] != 0 and parts[3] not in (0, 255)


class Request:
    def __init__(self, data, source, destination, arrived):
        self.raw = data
        self.source = source
        self.destination = destination
        self.arrived = arrived
        self.form = "bare"
        self.route = None
        body = data
        if data.startswith(b"bcmd,") and len(data) >= 9:
            self.form = "route"
            self.route = list(data[5:9])
            body = data[9:]
        elif data.startswith(b"cmd,"):
            parts = data.split(b",", 6)
            if len(parts) == 7:
                self.form = "remote"
                try:
                    self.route = [int(p) for p in parts[2:6]]
                except ValueError:
                    self.route = None
                body = parts[6]
        self.body = body
        nul = body.find(b"\0")
        self.command = (body if nul < 0 else body[:nul]).decode("latin-1")
        self.payload = b"" if nul < 0 else body[nul + 1:]


class Registry:
    def __init__(self):
        self.exact = {}
        self.prefixes = []
        self.default = None
        self.line_commands = {}  # words a console script runs as commands rather than key lines

    def add(self, command, function):
        self.exact[command] = function

    def add_prefix(self, prefix, function):
        """Commands that start with prefix (text) or whose raw body starts with it (bytes)."""
        self.prefixes.append((prefix, function))

    def lookup(self, req):
        if req.command in self.exact:
            return self.exact[req.command]
        for prefix, function in self.prefixes:
            if isinstance(prefix, bytes) and req.body.startswith(prefix):
                return function
            if isinstance(prefix, str) and req.command.startswith(prefix):
                return function
        return self.default

    def add_default(self, function):
        self.default = function

    def add_line_command(self, word, function):
        """A word that a console script line runs as a command: function(sim, rest_of_line)."""
        self.line_commands[word] = function


class Sim:
    def __init__(self, cfg, log_path):
        self.cfg = cfg
        self.faults = cfg.get("faults", {})
        self.address = cfg.get("address", "127.0.0.1")
        self.alt_address = cfg.get("alt_address")
        self.factory_keys = [list(k) for k in cfg.get("keys", [])]
        self.keys = [list(k) for k in self.factory_keys]
        self.extra_lines = list(cfg.get("extra_lines", []))
        image = cfg.get("image")
        self.image = bytearray.fromhex(image) if image else bytearray(512)
        self.reboot_ms = cfg.get("reboot_ms", 300)
        self.addresses = list(cfg.get("addresses", []))
        self.states = {}
        self.rebooting_until = 0.0
        self.pending_address = None
        self.requests = 0
        self.command_counts = {}
        self.scheduled = []  # (due time, data, to, source) of late answers
        self.log = open(log_path, "a", buffering=1)
        self.registry = Registry()
        here = os.path.dirname(os.path.abspath(__file__))
        for path in sorted(glob.glob(os.path.join(here, "k41_handlers_*.py"))):
            name = os.path.splitext(os.path.basename(path))[0]
            spec = importlib.util.spec_from_file_location(name, path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            module.register(self.registry)

    # ---- configuration held by the radio ----
    def get_key(self, key):
        for k in self.keys:
            if k[0] == key:
                return k[1]
        return None

    def set_key(self, key, value):
        for k in self.keys:
            if k[0] == key:
                k[1] = value
                return
        self.keys.append([key, value, ""])

    def radio_state(self, req):
        """Per-radio state of the radio a request was addressed to."""
        return self.radio_state_for(req.destination)

    def radio_state_for(self, address):
        return self.states.setdefault(address, {})

    def reboot(self):
        """Silence for the reboot; a changed address takes effect with it."""
        self.rebooting_until = time.time() + self.reboot_ms / 1000.0
        new = self.get_key("ip_addr")
        if new and new != self.address and host_address(new):
            self.pending_address = new

    # ---- sockets ----
    def open(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        self.sock.bind(("0.0.0.0", PORT))

    def send(self, data, to, source):
        pktinfo = struct.pack("=i4s4s", 0, socket.inet_aton(source), b"\0\0\0\0")
        self.sock.sendmsg([data], [(socket.IPPROTO_IP, IP_PKTINFO, pktinfo)], 0, to)

    def write_log(self, req, note=""):
        cmd = req.command.replace("\r", "\\r").replace("\n", "\\n")
        route = ",".join(str(r) for r in req.route) if req.route is not None else "-"
        self.log.write("%.6f %s %s %s:%d %d %s%s\n" % (req.arrived, req.form, route, req.source[0], req.source[1],
                                                      len(req.raw), note, cmd))

    def handle(self, req):
        now = time.time()
        if self.pending_address and now >= self.rebooting_until:
            self.address = self.pending_address
            self.pending_address = None
        extra = req.destination in self.addresses
        if not extra and (now < self.rebooting_until or req.destination not in (self.address, "255.255.255.255")):
            self.write_log(req, "ignored ")
            return
        self.write_log(req)
        self.requests += 1
        if self.requests <= self.faults.get("drop_first", 0):
            return
        silent = self.faults.get("silent", [])
        if "*" in silent or req.command in silent:
            return
        source = self.alt_address if self.faults.get("from_alt") and self.alt_address else self.address
        if extra:
            source = req.destination
        for stray in self.faults.get("before", {}).get(req.command, []):
            data = bytes.fromhex(stray["hex"]) if "hex" in stray else stray["text"].encode("latin-1")
            src = self.alt_address if stray.get("from_alt") and self.alt_address else self.address
            self.send(data, req.source, src)
        function = self.registry.lookup(req)
        answers = function(self, req) if function else None
        if not answers:
            return
        cut = self.faults.get("truncate", {}).get(req.command)
        delay = self.faults.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        nth = self.command_counts[req.command] = self.command_counts.get(req.command, 0) + 1
        late = self.faults.get("late", {}).get(req.command)
        late_s = late["ms"] / 1000.0 if late and nth in late.get("nth", []) else 0.0
        copies = 2 if self.faults.get("duplicate") or nth in self.faults.get("repeat", {}).get(req.command, []) else 1
        for answer in answers:
            if cut is not None:
                answer = answer[:cut]
            for _ in range(copies):
                if late_s:
                    self.scheduled.append((time.time() + late_s, answer, req.source, source))
                else:
                    self.send(answer, req.source, source)

    def send_due(self):
        now = time.time()
        due = [s for s in self.scheduled if s[0] <= now]
        self.scheduled = [s for s in self.scheduled if s[0] > now]
        for _, data, to, source in sorted(due, key=lambda s: s[0]):
            self.send(data, to, source)

    def run(self):
        stop = []
        signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
        print("READY", flush=True)
        while not stop:
            wait = 0.2
            if self.scheduled:
                wait = max(0.0, min(wait, min(s[0] for s in self.scheduled) - time.time()))
            try:
                ready, _, _ = select.select([self.sock], [], [], wait)
            except InterruptedError:
                continue
            self.send_due()
            if not ready:
                continue
            data, anc, _, source = self.sock.recvmsg(65536, socket.CMSG_SPACE(12))
            destination = None
            for level, kind, value in anc:
                if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(value) >= 12:
                    destination = socket.inet_ntoa(value[8:12])
            self.handle(Request(data, source, destination, time.time()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    sim = Sim(cfg, args.log)
    sim.open()
    sim.run()


if __name__ == "__main__":
    main()
