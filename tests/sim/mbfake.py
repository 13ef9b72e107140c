#!/usr/bin/env python3
"""A raw Modbus TCP server for the replies a real server will not send.

Written from the MBAP layout alone (transaction id, protocol id, length, unit id; then the PDU).
The configuration names one fault; each fault is one handler below. Register reads are answered
with register i holding 0x0100 + i. Every request is logged as hex, one line each.
"""
import argparse
import json
import socket
import struct
import sys
import time


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def good_pdu(fc, body):
    if fc in (3, 4):
        _, qty = struct.unpack(">HH", body[:4])
        regs = b"".join(struct.pack(">H", 0x0100 + i) for i in range(qty))
        return bytes([fc, 2 * qty]) + regs
    if fc in (1, 2):
        _, qty = struct.unpack(">HH", body[:4])
        n = (qty + 7) // 8
        return bytes([fc, n]) + bytes([0xA5] * n)
    return bytes([fc]) + body[:4]


def mbap(tid, pid, length, unit):
    return struct.pack(">HHHB", tid, pid, length, unit)


def frame(tid, unit, pdu, pid=0, length=None):
    return mbap(tid, pid, len(pdu) + 1 if length is None else length, unit) + pdu


def h_good(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, good_pdu(fc, body)))


def h_protocol_id(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, good_pdu(fc, body), pid=1))


def h_length256(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, good_pdu(fc, body), length=256))


def h_other_tid(conn, tid, unit, fc, body):
    conn.sendall(frame((tid + 1) & 0xFFFF, unit, good_pdu(fc, body)))


def h_other_unit(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, (unit + 1) & 0xFF, good_pdu(fc, body)))


def h_exception2(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, bytes([fc | 0x80, 2])))


def h_exception5(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, bytes([fc | 0x80, 5])))


def h_bad_count(conn, tid, unit, fc, body):
    pdu = good_pdu(fc, body)
    n = pdu[1] - 2
    conn.sendall(frame(tid, unit, bytes([fc, n]) + pdu[2:2 + n]))


def h_bit_count255(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, bytes([fc, 255]) + bytes([0x5A] * 255), length=255))


def h_dribble(conn, tid, unit, fc, body):
    for b in frame(tid, unit, good_pdu(fc, body)):
        conn.sendall(bytes([b]))
        time.sleep(0.01)


def h_stall_mid(conn, tid, unit, fc, body):
    conn.sendall(frame(tid, unit, good_pdu(fc, body))[:5])
    time.sleep(60)


HANDLERS = {name[2:]: fn for name, fn in globals().items() if name.startswith("h_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    handler = HANDLERS[cfg.get("fault", "good")]
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("0.0.0.0", int(cfg.get("port", 502))))
    srv.listen(4)
    log = open(args.log, "a", buffering=1)
    print("READY", flush=True)
    while True:
        conn, _ = srv.accept()
        with conn:
            while True:
                head = read_exact(conn, 7)
                if head is None:
                    break
                tid, pid, length, unit = struct.unpack(">HHHB", head)
                pdu = read_exact(conn, max(0, length - 1))
                if pdu is None:
                    break
                log.write("REQ " + (head + pdu).hex(" ").upper() + "\n")
                handler(conn, tid, unit, pdu[0], pdu[1:])


if __name__ == "__main__":
    sys.exit(main())
