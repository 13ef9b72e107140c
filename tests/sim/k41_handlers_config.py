"""K41 configuration commands: the route and append tables, "helpd all", console scripts,
"reset" and "factory".

Reply lines of "helpd all": "key = value" followed by the key's type suffix, CR LF after each,
then the configured extra lines. Faults: "helpd_text" replaces the reply, "helpd_text_later"
replaces every reply after the first.
"""


def _tables_read(sim, req):
    return [b"ext_rt_app_r64_ok" + b"\0" + bytes(sim.image)]


def _tables_write(sim, req):
    if len(req.payload) >= 512:
        sim.image[:] = req.payload[:512]
    return [b"ext_rt_app_w64_ok"]


def _helpd(sim, req):
    sim.helpd_count = getattr(sim, "helpd_count", 0) + 1
    text = sim.faults.get("helpd_text")
    if sim.helpd_count > 1 and sim.faults.get("helpd_text_later") is not None:
        text = sim.faults["helpd_text_later"]
    if text is None:
        lines = ["%s = %s%s" % (k[0], k[1], k[2] if len(k) > 2 else "") for k in sim.keys]
        lines += sim.extra_lines
        text = "".join(line + "\r\n" for line in lines)
    return [text.encode("latin-1") + b"\0"]


def _reset(sim, req):
    sim.reboot()
    return [b"\r\nRebooting..."]


def _factory(sim, req):
    sim.keys = [list(k) for k in sim.factory_keys]
    sim.image[:] = bytes(512)
    return [b"\r\nFactory defaults restored."]


def _script(sim, req):
    lines = [line for line in req.command.split("\n") if line.strip()]
    reboot = False
    for line in lines:
        word, _, value = line.partition(" ")
        if word in ("save", "zerotables"):
            continue
        if word == "reset":
            reboot = True
            continue
        if word in sim.registry.line_commands:
            sim.registry.line_commands[word](sim, value)
            continue
        if word == "active":
            word, _, value = value.partition(" ")
        sim.set_key(word, value.strip())
    answer = ("\r\nprocessed %d commands." % len(lines)).encode("latin-1")
    if reboot:
        sim.reboot()
    return [answer]


def register(registry):
    registry.add("ext_rt_app_r0064", _tables_read)
    registry.add("ext_rt_app_w0064", _tables_write)
    registry.add("helpd all", _helpd)
    registry.add("reset", _reset)
    registry.add("factory", _factory)
    registry.add_default(_script)
