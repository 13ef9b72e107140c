#!/usr/bin/env python3
"""Simulator of the radio's spectrum sweep service (TCP port 12000).

Written from the wire format alone. A request starts with 's' 'w'; the Vexa 900 form is 20 bytes
(4 reserved zero bytes, detector, centre, span and RBW as little-endian single floats, trace
average), the K41 form 17 bytes (reference index 1..3, detector, the three floats, trace average).
Each request kind has its handler, which checks the fields and answers one block: 1460 bytes of
little-endian samples (Vexa 900) or one byte and 700 big-endian samples (K41). Every request is
logged with its fields. The configuration chooses how answers go out:

  mode: "normal" | "split" (the "segments" byte counts with "pause_ms" between them) |
        "close_after_first" (no answer, the connection closed) | "silence" | "short100" (100 bytes,
        then nothing)
  sample: raw sample value (default 10000); shape: "flat" | "peak" (a bump in the middle)
  fault: one bad answer among good ones, {"at": n (1-based answer), "kind": k, "bytes": b,
         "pause_ms": p}; k is "extra" (the block and b more bytes, its own first ones, in one
         write), "split" (b bytes, a pause, then the rest) or "short" (only b bytes)
"""
import argparse
import json
import math
import socket
import struct
import sys
import time

DETECTORS = (0, 1, 2, 3)
AVERAGES = (1, 2, 4, 8, 16, 32, 64)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def samples(cfg, count):
    base = int(cfg.get("sample", 10000))
    if cfg.get("shape") != "peak":
        return [base] * count
    out = []
    for i in range(count):
        d = (i - count / 2) / (count / 20)
        out.append(min(0xFFFF, base + int(5000 * math.exp(-d * d))))
    return out


def handle_vexa(conn, req, cfg, log):
    det, center, span, rbw, avg = struct.unpack("<B3fB", req[6:20])
    ok = req[2:6] == b"\0\0\0\0" and det in DETECTORS and avg in AVERAGES and span > 0
    log.write("REQ vexa det=%d center=%.4f span=%.4f rbw=%.4f avg=%d ok=%d hex=%s\n"
              % (det, center, span, rbw, avg, ok, req.hex()))
    if not ok:
        return None
    return b"".join(struct.pack("<H", s) for s in samples(cfg, 730))


def handle_k41(conn, req, cfg, log):
    ref, det, center, span, rbw, avg = struct.unpack("<BB3fB", req[2:17])
    ok = ref in (1, 2, 3) and det in DETECTORS and avg in AVERAGES and span > 0
    log.write("REQ k41 ref=%d det=%d center=%.4f span=%.4f rbw=%.4f avg=%d ok=%d hex=%s\n"
              % (ref, det, center, span, rbw, avg, ok, req.hex()))
    if not ok:
        return None
    return b"\0" + b"".join(struct.pack(">H", s) for s in samples(cfg, 700))


def send_fault(conn, block, fault):
    kind, n = fault.get("kind"), int(fault.get("bytes", 100))
    if kind == "extra":
        conn.sendall(block + block[:n])
    elif kind == "split":
        conn.sendall(block[:n])
        time.sleep(fault.get("pause_ms", 1500) / 1000.0)
        conn.sendall(block[n:])
    elif kind == "short":
        conn.sendall(block[:n])
    else:
        conn.sendall(block)


def send_answer(conn, block, cfg, answer):
    fault = cfg.get("fault")
    if fault and int(fault.get("at", 1)) == answer:
        send_fault(conn, block, fault)
        return True
    mode = cfg.get("mode", "normal")
    if mode == "close_after_first":
        # Closed with nothing unread on our side, so the radio's end is a clean close, not a reset.
        return False
    if mode == "silence":
        return True
    if mode == "short100":
        conn.sendall(block[:100])
        return True
    if mode == "split":
        pos = 0
        for n in cfg.get("segments", [100]):
            conn.sendall(block[pos:pos + n])
            pos += n
            time.sleep(cfg.get("pause_ms", 50) / 1000.0)
        conn.sendall(block[pos:])
        return True
    conn.sendall(block)
    return True


def serve(conn, cfg, log):
    answer = 0
    while True:
        head = read_exact(conn, 3)
        if head is None:
            return
        if head[:2] != b"sw":
            log.write("BAD %s\n" % head.hex())
            return
        if head[2] == 0:
            rest = read_exact(conn, 17)
            handler = handle_vexa
        else:
            rest = read_exact(conn, 14)
            handler = handle_k41
        if rest is None:
            return
        block = handler(conn, head + rest, cfg, log)
        answer += 1
        if block is None or not send_answer(conn, block, cfg, answer):
            return


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("0.0.0.0", int(cfg.get("port", 12000))))
    srv.listen(4)
    log = open(args.log, "a", buffering=1)
    print("READY", flush=True)
    while True:
        conn, _ = srv.accept()
        with conn:
            log.write("CONNECT\n")
            try:
                serve(conn, cfg, log)
            except OSError:
                pass
            log.write("CLOSED\n")


if __name__ == "__main__":
    sys.exit(main())
