#!/usr/bin/env python3
"""ICMP echo responder for tests, written from RFC 792 alone.

Runs in a namespace whose kernel ignores echo requests (net.ipv4.icmp_echo_ignore_all=1) and
answers them itself, in the ways the kernel never would. Each behaviour is one handler,
registered by name; the configuration picks one per target address (the request's destination):

  {"modes": {"10.9.0.2": "duplicate", ...}, "default": "echo",
   "delay_ms": 300, "other_source": "10.9.0.99"}

A handler returns a list of (delay in seconds, source address, ICMP message bytes). The log has
one line per request: "<destination> <identifier> <sequence>". Prints READY once listening.
"""
import argparse
import heapq
import json
import select
import signal
import socket
import struct
import sys
import time

HANDLERS = {}


def handler(name):
    def register(fn):
        HANDLERS[name] = fn
        return fn
    return register


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total >> 16) + (total & 0xFFFF)
    return ~total & 0xFFFF


def icmp(type_, code, ident, seq, payload, good_checksum=True):
    head = struct.pack("!BBHHH", type_, code, 0, ident, seq)
    total = checksum(head + payload)
    if not good_checksum:
        total ^= 0x5A5A
    return struct.pack("!BBHHH", type_, code, total, ident, seq) + payload


@handler("echo")
def echo(req, cfg):
    return [(0, req["dst"], icmp(0, 0, req["ident"], req["seq"], req["payload"]))]


@handler("duplicate")
def duplicate(req, cfg):
    msg = icmp(0, 0, req["ident"], req["seq"], req["payload"])
    return [(0, req["dst"], msg), (0.001, req["dst"], msg)]


@handler("late")
def late(req, cfg):
    return [(cfg.get("delay_ms", 500) / 1000.0, req["dst"], icmp(0, 0, req["ident"], req["seq"], req["payload"]))]


@handler("wrong_type")
def wrong_type(req, cfg):
    # A timestamp reply carrying the request's identifier and sequence.
    return [(0, req["dst"], icmp(14, 0, req["ident"], req["seq"], req["payload"]))]


@handler("bad_checksum")
def bad_checksum(req, cfg):
    return [(0, req["dst"], icmp(0, 0, req["ident"], req["seq"], req["payload"], good_checksum=False))]


@handler("truncated")
def truncated(req, cfg):
    return [(0, req["dst"], icmp(0, 0, req["ident"], req["seq"], b"")[:4])]


@handler("other_source")
def other_source(req, cfg):
    return [(0, cfg["other_source"], icmp(0, 0, req["ident"], req["seq"], req["payload"]))]


@handler("stale_stamp")
def stale_stamp(req, cfg):
    # The request's identifier and sequence with the send time of another request.
    payload = bytearray(req["payload"])
    if len(payload) >= 8:
        payload[0] ^= 0x01
    return [(0, req["dst"], icmp(0, 0, req["ident"], req["seq"], bytes(payload)))]


@handler("other_ident")
def other_ident(req, cfg):
    return [(0, req["dst"], icmp(0, 0, req["ident"] ^ 0x8001, req["seq"], req["payload"]))]


@handler("other_seq")
def other_seq(req, cfg):
    return [(0, req["dst"], icmp(0, 0, req["ident"], (req["seq"] + 1) & 0xFFFF, req["payload"]))]


@handler("silent")
def silent(req, cfg):
    return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    modes = cfg.get("modes", {})
    default = cfg.get("default", "echo")
    for m in list(modes.values()) + [default]:
        if m not in HANDLERS:
            print("unknown mode %s" % m, flush=True)
            return 2
    log = open(args.log, "w", buffering=1)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))

    rx = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    senders = {}

    def sender(src):
        s = senders.get(src)
        if s is None:
            s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
            s.bind((src, 0))
            senders[src] = s
        return s

    queue = []  # (due, order, src, dst, message)
    order = 0
    print("READY", flush=True)
    while True:
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, src, dst, msg = heapq.heappop(queue)
            try:
                sender(src).sendto(msg, (dst, 0))
            except OSError as e:
                print("send %s -> %s: %s" % (src, dst, e), flush=True)
        timeout = max(0.0, queue[0][0] - now) if queue else None
        ready, _, _ = select.select([rx], [], [], timeout)
        if not ready:
            continue
        data, (peer, _) = rx.recvfrom(65535)
        if len(data) < 20:
            continue
        ihl = (data[0] & 0x0F) * 4
        if len(data) < ihl + 8 or data[9] != 1 or data[ihl] != 8:
            continue
        dst = socket.inet_ntoa(data[16:20])
        ident, seq = struct.unpack("!HH", data[ihl + 4:ihl + 8])
        req = {"src": peer, "dst": dst, "ident": ident, "seq": seq, "payload": data[ihl + 8:]}
        log.write("%s %d %d\n" % (dst, ident, seq))
        mode = modes.get(dst, default)
        for delay, src, msg in HANDLERS[mode](req, cfg):
            order += 1
            heapq.heappush(queue, (time.monotonic() + delay, order, src, peer, msg))


if __name__ == "__main__":
    sys.exit(main())
