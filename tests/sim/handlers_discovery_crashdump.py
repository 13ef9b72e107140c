"""The crash-dump download ("crashdump", raw only): frames of EtherType 0xDEAD to the requester.

Radio settings used (all optional), under "crashdump":
  sizes          payload lengths of the frames, in order (default [1500, 1500, 1500]); the
                 last one carries byte 5 = 1
  first_byte     byte 0 of every frame (default 0)
  extra_frames   frames sent after the last one (default 0)
  silent         true: no frame at all
Frame payload: byte 0, four bytes, byte 5 (1 on the last), six bytes, data up to length - 2, two
trailing bytes. The data of frame k is bytes (k * 7 + i) & 0xFF, so a test can rebuild it.
"""

import struct

ETHERTYPE_CRASHDUMP = 0xDEAD


def frame_data(k, n):
    return bytes(((k * 7 + i) & 0xFF) for i in range(n))


def _payload(k, size, last, first_byte):
    data = frame_data(k, max(0, size - 14))
    head = bytes([first_byte & 0xFF, 0, 0, 0, 0, 1 if last else 0]) + bytes(6)
    return (head + data + b"\xee\xee")[:size] if size >= 14 else (head + data)[:size]


def crashdump(sim, req, radio):
    cfg = radio.get("crashdump", {}) or {}
    if req.transport != "raw" or cfg.get("silent", False):
        return None
    sizes = cfg.get("sizes", [1500, 1500, 1500])
    first = int(cfg.get("first_byte", 0))
    frames = [_payload(k, int(s), k == len(sizes) - 1, first) for k, s in enumerate(sizes)]
    frames += [_payload(len(sizes) + k, 200, False, 0) for k in range(int(cfg.get("extra_frames", 0)))]
    s = sim.raw[req.where]
    for p in frames:
        f = req.source + radio.mac + struct.pack(">H", ETHERTYPE_CRASHDUMP) + p
        if len(f) < 60:
            f += bytes(60 - len(f))
        s.send(f)
        sim.sent += 1
    return None


def register(registry):
    registry.add(b"crashdump", crashdump)
