#!/usr/bin/env python3
"""Reads a .netcfg file from its format alone (gzip, big-endian tagged records) and prints one line
per record: depth, tag, kind, length and, for typed values, the decoded value. Used by the tests to
check what the network manager writes; shares no code with it."""

import gzip
import struct
import sys

KIND_NAMES = {2: "bool", 5: "i32", 6: "u32", 11: "text", 12: "ip", 13: "mac", 15: "list"}


def value_text(kind, value):
    if kind == 2 and len(value) == 1:
        return str(value[0])
    if kind == 5 and len(value) == 4:
        return str(struct.unpack(">i", value)[0])
    if kind == 6 and len(value) == 4:
        return str(struct.unpack(">I", value)[0])
    if kind == 11:
        return value.decode("latin-1").replace("\n", "\\n")
    if kind == 12 and len(value) == 4:
        # The value's lowest byte is the first octet; stored big-endian, so the octets come reversed.
        return ".".join(str(b) for b in reversed(value))
    if kind == 13 and len(value) == 6:
        return ":".join("%02x" % b for b in value)
    return ""


def walk(data, depth, out):
    pos = 0
    while pos < len(data):
        if len(data) - pos < 8:
            raise ValueError("record header cut at %d" % pos)
        tag, kind, length = struct.unpack(">HHI", data[pos:pos + 8])
        value = data[pos + 8:pos + 8 + length]
        if len(value) != length:
            raise ValueError("record value cut at %d" % pos)
        out.append("%d %d %s %d %s" % (depth, tag, KIND_NAMES.get(kind, str(kind)), length,
                                         "" if kind == 15 else value_text(kind, value)))
        if kind == 15:
            walk(value, depth + 1, out)
        pos += 8 + length


def main():
    with open(sys.argv[1], "rb") as f:
        content = gzip.decompress(f.read())
    version = struct.unpack(">I", content[:4])[0]
    out = ["version %d" % version]
    walk(content[4:], 0, out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
