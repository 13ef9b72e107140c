"""Burst transfers on the radio's side: configuration get (0x02-0x04), configuration put
(0x05-0x07, 0x0d, 0x0e) and software update (0x08-0x0c). Written from the wire formats alone.

Radio settings (all optional), under "transfer":
  config_file      path of the configuration text the get serves (default: 2 KiB of text)
  gzip             true: the get serves the gzip compression of that text (default true)
  bad_gzip_magic   true: the first byte of the served body is wrong
  served_file      where the served body is written, for the test to compare
  get_block_size   block size the get announces (default 1024)
  block_gap_us     pause between two get block answers (default 0: back to back)
  store_dir        where put and update write put.bin/put.md5, update.bin/update.md5/model.txt,
                   the digest received last (digest_<op>.txt), the blocks that came while no
                   burst was open (outside_<op>.txt, a count), how many burst-done answers had
                   gone out when the transfer-done request came (answered_<op>.txt), and the
                   number of the first burst-done request after the last block (after_block_<op>.txt)
  drop_first       {"0x02": k, ...}: ignore the first k requests of an opcode
  drop_nth         {"0x07": [n, ...], ...}: ignore the n-th request of an opcode (from 1)
  delay_ms         {"0x02": ms, ...}: answer that opcode this late
  delay_nth        {"0x07": {"1": ms, "3": ms}, ...}: answer the n-th request of that opcode
                   (counted from 1 over the run of the simulator) this late; overrides delay_ms
  loss             {"seed": s, "requests": p, "answers": p, "blocks": p}: every transfer request and
                   every answer frame is lost with probability p, drawn from a generator seeded
                   with s; put/update blocks with the "blocks" one when given, else the requests'
                   (with store_dir, every loss is counted in lost_<direction>_<op>.txt)
  jitter           {"seed": s, "min_ms": a, "max_ms": b, "slow_share": f, "slow_min_ms": c,
                   "slow_max_ms": d}: every answer but the put/update block answers comes after a
                   delay of its own, uniform in [a, b], or for a share f of them in [c, d], so
                   that answers overtake one another
  result           {"0x05": code, ...}: answer that opcode with this result code
  drop_blocks      [[burst, index], ...]: put/update blocks lost the first time they come
                   ([burst, index, k]: the first k times);
                   for the get: block answers that are never sent
  duplicate_blocks [index, ...]: get block answers sent twice
  block_lengths    {"index": n, ...}: get block answers that carry n bytes from the block's offset
                   (the body's bytes, then 0xEE past its end), whatever the block's share is
  missing_out_of_range  true: the first burst-done answer also names a block beyond the burst
  truncate         {"0x02": n, ...}: the first answer of that opcode is cut to n bytes
  answer_from_mac  answers go out from this MAC instead of the radio's
  answer_from_port answers (UDP) go out from this port instead of the simulator's
  reboot_after     "0x05": after answering that opcode the radio never answers again
  reboot_silence_ms  after a put or an update whose digest matched, the radio restarts: it
                   answers no discovery for that long (handlers_nm_batches.py keeps it silent)
"""

import gzip
import hashlib
import os
import random
import socket
import struct
import threading
import time

MAGIC = b"orvane"
ABORT_DIGEST = "f" * 32
ERR_CORRUPT_FILE = 34
ERR_SWUPDATE_FAILED = 26
_COUNT_LOCK = threading.Lock()  # answers go out from the delay threads too

PUT = {"init": 0x05, "burst_init": 0x0D, "block": 0x06, "burst_done": 0x07, "tx_done": 0x0E, "name": "put"}
UPDATE = {"init": 0x08, "burst_init": 0x09, "block": 0x0A, "burst_done": 0x0B, "tx_done": 0x0C, "name": "update"}


def _settings(radio):
    return radio.get("transfer", {}) or {}


def _by_op(table, op, default=None):
    return table.get("0x%02x" % op, table.get(str(op), default)) if table else default


def _answer(op, result, fields=b""):
    return MAGIC + bytes([op, 0xFE, 0, 0, result & 0xFF]) + fields


def _state(radio):
    st = radio.state.setdefault("transfer", {})
    st.setdefault("seen", {})
    st.setdefault("truncated", set())
    st.setdefault("dropped_blocks", set())
    st.setdefault("emitted", {})
    st.setdefault("outside", {})
    st.setdefault("after_block", {})
    return st


def _lost(radio, direction, op):
    """True when the random loss of the settings takes this frame ("requests" or "answers")."""
    loss = _settings(radio).get("loss")
    if not loss:
        return False
    p = float(loss.get(direction, 0))
    if p <= 0:
        return False
    st = _state(radio)
    if "loss_rng" not in st:
        st["loss_rng"] = random.Random(int(loss.get("seed", 1)))
        st["loss_lock"] = threading.Lock()
        st["lost"] = {"requests": 0, "answers": 0}
    with st["loss_lock"]:
        if st["loss_rng"].random() >= p:
            return False
        st["lost"][direction] = st["lost"].get(direction, 0) + 1
        key = "%s_%02x" % (direction, op)
        st["lost"][key] = st["lost"].get(key, 0) + 1
        _write(radio, "lost_%s.txt" % key, str(st["lost"][key]).encode())
        return True


def _jitter_ms(st, jitter):
    if "jitter_rng" not in st:
        st["jitter_rng"] = random.Random(int(jitter.get("seed", 1)))
    rng = st["jitter_rng"]
    if rng.random() < float(jitter.get("slow_share", 0)):
        return rng.uniform(float(jitter.get("slow_min_ms", 0)), float(jitter.get("slow_max_ms", 0)))
    return rng.uniform(float(jitter.get("min_ms", 0)), float(jitter.get("max_ms", 0)))


class _Out:
    """Answers of one request, sent now or after a delay, with the faults applied."""

    def __init__(self, sim, req, radio, op, gap_us=0):
        self.sim, self.req, self.radio, self.op = sim, req, radio, op
        self.packets = []
        self.gap = gap_us / 1e6

    def add(self, packet):
        self.packets.append(packet)

    def send(self):
        cfg = _settings(self.radio)
        st = _state(self.radio)
        cut = _by_op(cfg.get("truncate", {}), self.op)
        if cut is not None and self.op not in st["truncated"] and self.packets:
            st["truncated"].add(self.op)
            self.packets[0] = self.packets[0][:int(cut)]
        delay = float(_by_op(cfg.get("delay_ms", {}), self.op, 0)) / 1000.0
        nth = _by_op(cfg.get("delay_nth", {}), self.op)
        if nth:
            n = st["seen"].get(self.op, 0)
            delay = float(nth.get(str(n), 0)) / 1000.0
        jitter = cfg.get("jitter")
        if jitter and self.op not in (PUT["block"], UPDATE["block"]):
            delay = _jitter_ms(st, jitter) / 1000.0
        if delay > 0:
            threading.Thread(target=self._later, args=(delay,), daemon=True).start()
        else:
            self._emit()
        reboot = cfg.get("reboot_after")
        if reboot is not None and int(str(reboot), 0) == self.op:
            st["gone"] = True
        return None


    def _later(self, delay):
        time.sleep(delay)
        self._emit()

    def _emit(self):
        cfg = _settings(self.radio)
        mac = cfg.get("answer_from_mac")
        port = cfg.get("answer_from_port")
        for n, p in enumerate(self.packets):
            if n and self.gap:
                time.sleep(self.gap)
            if _lost(self.radio, "answers", self.op):
                continue
            # Sent and counted under one lock: the request an answer provokes is handled on
            # another thread, and must find that answer counted.
            with _COUNT_LOCK:
                if self.req.transport == "raw":
                    src = bytes(int(x, 16) for x in mac.split(":")) if mac else self.radio.mac
                    self.sim.send_raw(self.req.where, self.req.source, src, p)
                elif port:
                    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    s.bind((self.sim.udp.getsockname()[0], int(port)))
                    s.sendto(p, self.req.source)
                    s.close()
                else:
                    self.sim.udp.sendto(p, self.req.source)
                self.sim.sent += 1
                emitted = _state(self.radio)["emitted"]
                emitted[self.op] = emitted.get(self.op, 0) + 1


def _gate(req, radio):
    """False when this request gets no answer (radio gone, or one of the first k dropped)."""
    st = _state(radio)
    if st.get("gone"):
        return False
    if _lost(radio, "requests", req.command):
        return False
    op = req.command
    st["seen"][op] = st["seen"].get(op, 0) + 1
    k = int(_by_op(_settings(radio).get("drop_first", {}), op, 0))
    if st["seen"][op] in [int(n) for n in _by_op(_settings(radio).get("drop_nth", {}), op, [])]:
        return False
    return st["seen"][op] > k


def _result(radio, op):
    return int(_by_op(_settings(radio).get("result", {}), op, 0))


# ---- configuration get ----

def _served(radio):
    st = _state(radio)
    if "served" not in st:
        cfg = _settings(radio)
        path = cfg.get("config_file")
        if path:
            with open(path, "rb") as f:
                text = f.read()
        else:
            text = b"".join(b"key_%04d='value %d'\n" % (i, i * 7) for i in range(100))
        body = gzip.compress(text) if cfg.get("gzip", True) else text
        if cfg.get("bad_gzip_magic") and body:
            body = bytes([body[0] ^ 0xFF]) + body[1:]
        st["served"] = body
        if cfg.get("served_file"):
            with open(cfg["served_file"], "wb") as f:
                f.write(body)
    return st["served"]


def get_init(sim, req, radio):
    if not _gate(req, radio):
        return None
    body = _served(radio)
    bs = int(_settings(radio).get("get_block_size", 1024))
    out = _Out(sim, req, radio, 0x02)
    out.add(_answer(0x02, _result(radio, 0x02), struct.pack(">II", len(body), bs)))
    return out.send()


def get_burst(sim, req, radio):
    if not _gate(req, radio):
        return None
    cfg = _settings(radio)
    body = _served(radio)
    bs = max(1, int(cfg.get("get_block_size", 1024)))
    dropped = {int(b[1]) if isinstance(b, list) else int(b) for b in cfg.get("drop_blocks", [])}
    twice = {int(i) for i in cfg.get("duplicate_blocks", [])}
    out = _Out(sim, req, radio, 0x03, int(cfg.get("block_gap_us", 0)))
    lengths = cfg.get("block_lengths", {}) or {}
    for i in range((len(body) + bs - 1) // bs):
        if i in dropped:
            continue
        chunk = body[i * bs:(i + 1) * bs]
        if str(i) in lengths:
            n = int(lengths[str(i)])
            chunk = body[i * bs:i * bs + n]
            chunk += b"\xee" * (n - len(chunk))
        packet = _answer(0x03, 0, b"\x00" + struct.pack(">II", i, len(chunk)) + chunk)
        out.add(packet)
        if i in twice:
            out.add(packet)
    return out.send()


def get_done(sim, req, radio):
    if not _gate(req, radio):
        return None
    _state(radio)["get_done"] = True
    out = _Out(sim, req, radio, 0x04)
    out.add(_answer(0x04, 0))
    return out.send()


# ---- configuration put and software update ----

def _write(radio, name, data):
    d = _settings(radio).get("store_dir")
    if not d:
        return
    tmp = os.path.join(d, name + ".tmp")
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, os.path.join(d, name))


def _put_state(radio, kind):
    return _state(radio).setdefault(kind["name"], {"body": b"", "burst": -1, "slots": [], "open": False})


def _handlers(kind):
    def init(sim, req, radio):
        if not _gate(req, radio):
            return None
        f = req.fields
        if len(f) < 6:
            return None
        ps = _put_state(radio, kind)
        ps.update(body=b"", burst=-1, slots=[], open=False)
        ps["size"], ps["block_size"] = struct.unpack(">IH", f[:6])
        if kind is UPDATE and len(f) >= 7:
            n = f[6]
            ps["model"] = f[7:7 + n]
            _write(radio, "model.txt", ps["model"])
        out = _Out(sim, req, radio, kind["init"])
        out.add(_answer(kind["init"], _result(radio, kind["init"])))
        return out.send()

    def burst_init(sim, req, radio):
        if not _gate(req, radio):
            return None
        if len(req.fields) < 1:
            return None
        ps = _put_state(radio, kind)
        if not ps["open"]:
            ps["burst"] += 1
            ps["slots"] = [None] * req.fields[0]
            ps["open"] = True
        out = _Out(sim, req, radio, kind["burst_init"])
        out.add(_answer(kind["burst_init"], _result(radio, kind["burst_init"])))
        return out.send()

    def block(sim, req, radio):
        loss = _settings(radio).get("loss") or {}
        if _state(radio).get("gone") or _lost(radio, "blocks" if "blocks" in loss else "requests", req.command):
            return None
        f = req.fields
        if len(f) < 3:
            return None
        ps = _put_state(radio, kind)
        index = f[0]
        length = struct.unpack(">H", f[1:3])[0]
        key = (ps["burst"], index)
        lost = {(int(b[0]), int(b[1])): int(b[2]) if len(b) > 2 else 1
                for b in _settings(radio).get("drop_blocks", []) if isinstance(b, list)}
        st = _state(radio)
        st["after_block"][kind["name"]] = None
        times = st.setdefault("dropped_times", {})
        if times.get(key, 0) < lost.get(key, 0):
            times[key] = times.get(key, 0) + 1
            st["dropped_blocks"].add(key)
            return None
        if not ps["open"]:
            # The burst was closed: a radio takes nothing outside one, and says so in its log.
            outside = st["outside"]
            outside[kind["block"]] = outside.get(kind["block"], 0) + 1
            _write(radio, "outside_%02x.txt" % kind["block"], str(outside[kind["block"]]).encode())
        elif index < len(ps["slots"]) and len(f) >= 3 + length:
            ps["slots"][index] = f[3:3 + length]
        out = _Out(sim, req, radio, kind["block"])
        out.add(_answer(kind["block"], 0))
        return out.send()

    def burst_done(sim, req, radio):
        if not _gate(req, radio):
            return None
        ps = _put_state(radio, kind)
        missing = [i for i, s in enumerate(ps["slots"]) if s is None]
        st = _state(radio)
        if st["after_block"].get(kind["name"], 0) is None:
            st["after_block"][kind["name"]] = st["seen"][kind["burst_done"]]
        if _settings(radio).get("missing_out_of_range") and not st.get("named_out_of_range"):
            st["named_out_of_range"] = True
            missing.append(min(255, len(ps["slots"]) + 5))
        if not missing and ps["open"]:
            ps["body"] += b"".join(ps["slots"])
            ps["open"] = False
        out = _Out(sim, req, radio, kind["burst_done"])
        out.add(_answer(kind["burst_done"], _result(radio, kind["burst_done"]), bytes([len(missing)]) + bytes(missing)))
        return out.send()

    def tx_done(sim, req, radio):
        if not _gate(req, radio):
            return None
        if len(req.fields) < 32:
            return None
        digest = req.fields[:32].decode("ascii", "replace")
        ps = _put_state(radio, kind)
        _write(radio, "digest_%02x.txt" % kind["tx_done"], digest.encode())
        st_all = _state(radio)
        with _COUNT_LOCK:
            answered = st_all["emitted"].get(kind["burst_done"], 0)
        _write(radio, "answered_%02x.txt" % kind["burst_done"], str(answered).encode())
        first = st_all["after_block"].get(kind["name"])
        _write(radio, "after_block_%02x.txt" % kind["burst_done"], str(first).encode())
        if digest == ABORT_DIGEST:
            ps["aborted"] = True
            return None
        good = digest == hashlib.md5(ps["body"]).hexdigest()
        if good:
            _write(radio, kind["name"] + ".bin", ps["body"])
            _write(radio, kind["name"] + ".md5", hashlib.md5(ps["body"]).hexdigest().encode())
            silence = float(_settings(radio).get("reboot_silence_ms", 0)) / 1000.0
            if silence > 0:
                radio.state["rebooting_until"] = time.monotonic() + silence
        code = _result(radio, kind["tx_done"])
        if not code and not good:
            code = ERR_CORRUPT_FILE if kind is PUT else ERR_SWUPDATE_FAILED
        out = _Out(sim, req, radio, kind["tx_done"])
        out.add(_answer(kind["tx_done"], code))
        return out.send()

    return init, burst_init, block, burst_done, tx_done


def register(registry):
    registry.add(0x02, get_init)
    registry.add(0x03, get_burst)
    registry.add(0x04, get_done)
    for kind in (PUT, UPDATE):
        init, burst_init, block, burst_done, tx_done = _handlers(kind)
        registry.add(kind["init"], init)
        registry.add(kind["burst_init"], burst_init)
        registry.add(kind["block"], block)
        registry.add(kind["burst_done"], burst_done)
        registry.add(kind["tx_done"], tx_done)
