#!/usr/bin/env python3
"""Writes the expected hardware profile dumps into data/, straight from the profile table."""
import os

TEXTS = ["downgradeable", "atten_power", "atten_mode", "wlan_card", "ath_max_power",
         "active_chain", "ant0_offset", "ant1_offset"]
LEGACY = [10, 20, 55, 110, 60, 90, 120, 180, 240, 360, 480, 540]

PLANS = {
    "2.4": [(c, 2412 + 5 * (c - 1)) for c in range(1, 12)],
    "5.8": [(c, 5745 + 5 * (c - 149)) for c in range(149, 166)],
    "4.9": [((m - 4000) // 5, m) for m in (4960, 4980)],
    "900": [(c, 907 + 5 * (c - 4)) for c in range(4, 8)],
}

# sub, plan, stamp, atten_power, atten_mode, card, max_power, off0, off1, locked, val0, val1, gpio,
# widths, mcs count, legacy kind
ROWS = [
    ("n", "2.4", "201608241022", "12", "24", "Norvios 2.4GHz", "24", "0", "-3", True, "1", "0", "10", (5, 10, 20, 40), 8, "all"),
    ("a", "5.8", "201608241022", "0", "58", "Norvios 5.8GHz", "22", "0", "0", True, "1", "0", "10", (5, 10, 20, 40), 8, "ofdm"),
    ("p", "4.9", "201608241022", "180", "49", "Norvios 4.9GHz", "0", "8", "7", True, "1", "0", "10", (20,), 8, "ofdm"),
    ("d", "900", "201608241022", "0", "900", "Norvios 900MHz", "16", "0", "0", True, "1", "1", "10", (5, 10, 20), 8, "all"),
    ("n-lp", "2.4", "201608241022", "0", "24", "Norvios 2.4GHz", "40", "0", "-3", False, "3", "3", "7", (5, 10, 20, 40), 16, "all"),
    ("n-mm", "2.4", "202112031127", "0", "24", "MIKROTIK 2.4GHz", "59", "0", "0", False, "3", "3", "7", (5, 10, 20, 40), 16, "all"),
    ("a-lp", "5.8", "201608241022", "0", "58", "MIKROTIK 5.8GHz", "40", "0", "0", False, "3", "3", "7", (5, 10, 20, 40), 16, "ofdm"),
    ("p-lp", "4.9", "201608241022", "0", "49", "Norvios 4.9GHz", "40", "0", "0", False, "3", "3", "7", (20,), 16, "ofdm"),
]


def line(name, value):
    if isinstance(value, bool):
        value = "true" if value else "false"
    return "%-19s= %s\n" % (name, value)


def dump(is_null, texts, locks, vals, freqs, widths, mcs, legacy):
    out = line("is_null", is_null)
    for name, value in zip(TEXTS, texts):
        out += line(name, value)
    out += line("ant0_locked", locks) + line("ant1_locked", locks)
    for name, value in zip(["ant0_val", "ant1_val", "tr_switch_gpio"], vals):
        out += line(name, value)
    for i, (ch, mhz) in enumerate(freqs):
        out += "frequencies(%d): %d : %d\n" % (i, ch, mhz)
    for w in (5, 10, 20, 40):
        out += line("has_chan_width_%d" % w, w in widths)
    for prefix in ("has_mcs_", "has_mcs_def_"):
        for i in range(16):
            out += line("%s%d" % (prefix, i), i < mcs)
    for prefix in ("has_legacy_", "has_legacy_def_"):
        for r in LEGACY:
            out += line("%s%d" % (prefix, r), legacy == "all" or (legacy == "ofdm" and r not in (10, 20, 55, 110)))
    return out


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
    os.makedirs(here, exist_ok=True)
    mn = "__MAGIC_NULL__"
    with open(os.path.join(here, "hwprofile_null.txt"), "w") as f:
        f.write(dump(True, [mn] * 8, False, [mn] * 3, [], (), 0, "none"))
    for (sub, plan, stamp, ap, am, card, mp, o0, o1, locked, v0, v1, gpio, widths, mcs, legacy) in ROWS:
        text = dump(False, [stamp, ap, am, card, mp, "0", o0, o1], locked, [v0, v1, gpio], PLANS[plan],
                    widths, mcs, legacy)
        with open(os.path.join(here, "hwprofile_%s.txt" % sub), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
