"""K41 bootloader: "version", "erase_ext_flash", "wsec" blocks, "get_ext_flash_crc", "bootload".

Blocks: "wsec", the block number and a length field (32-bit little-endian each), then the data;
the first block carries the length field 0 and its data is the rest of the datagram. Each is
answered "\\r\\nwsec,%i,okay" and its data appended to the flash. The checksum answer is
"\\r\\next_app_crc:%08x" with the CRC-32 of the flash.

Faults (in "faults"): "crc_upper" writes the CRC digits in upper case, "bootload_error" answers
the install with "bootload_error", "silent" (as for every command) leaves a command unanswered,
"version_twice" answers "version" twice.
"""

import struct
import zlib


def _version(sim, req):
    st = sim.radio_state(req)
    st["flash"] = bytearray()
    answer = b"\r\nbootloader version 2.1\0"
    return [answer, answer] if sim.faults.get("version_twice") else [answer]


def _erase(sim, req):
    sim.radio_state(req)["flash"] = bytearray()
    return [b"\r\nerasing external flash\0"]


def _block(sim, req):
    body = req.body
    if len(body) < 12:
        return None
    number, length = struct.unpack("<II", body[4:12])
    data = body[12:] if length == 0 else body[12:12 + length]
    st = sim.radio_state(req)
    st.setdefault("flash", bytearray()).extend(data)
    return [("\r\nwsec,%d,okay" % number).encode("latin-1") + b"\0"]


def _crc(sim, req):
    crc = zlib.crc32(bytes(sim.radio_state(req).get("flash", b""))) & 0xFFFFFFFF
    digits = ("%08X" if sim.faults.get("crc_upper") else "%08x") % crc
    return [("\r\next_app_crc:" + digits).encode("latin-1") + b"\0"]


def _bootload(sim, req):
    if sim.faults.get("bootload_error"):
        return [b"\r\nbootload_error\0"]
    if req.destination == sim.address:
        with open(sim.cfg.get("flash_out", "/dev/null"), "wb") as out:
            out.write(bytes(sim.radio_state(req).get("flash", b"")))
        sim.reboot()
    return [b"\r\nbootloading\0"]


def register(registry):
    registry.add("version", _version)
    registry.add("erase_ext_flash", _erase)
    registry.add("get_ext_flash_crc", _crc)
    registry.add_prefix(b"wsec", _block)
    registry.add_prefix("bootload ", _bootload)
