"""K41 radio link: "connect", "disconnect", "isconn" and the link test ("senddiag", "getstate").

The link to the remote connects when the current "deviation" key lies inside the configured
window (faults "deviation_window": [low, high]); without a window it connects always, unless
"never_connects" is set. "isconn_script": answers that "isconn" gives first, in order (for
example ["2"]), before the link state. Console scripts run "connect" and "disconnect" lines too.

Link test: "getstate" answers follow "link_script" (a list of answer texts, each sent once, the
last one repeated), default a single "\\r\\nacked,<counter>,1,0,-61.4,-70".
"""


def _link(sim):
    st = sim.radio_state_for(sim.address)
    st.setdefault("connected", False)
    st.setdefault("isconn_script", list(sim.faults.get("isconn_script", [])))
    st.setdefault("counter", 0)
    return st


def _window_ok(sim):
    if sim.faults.get("never_connects"):
        return False
    window = sim.faults.get("deviation_window")
    if not window:
        return True
    try:
        dev = float(sim.get_key("deviation") or "0")
    except ValueError:
        return False
    return window[0] <= dev <= window[1]


def _do_connect(sim, _rest=""):
    _link(sim)["connected"] = _window_ok(sim)


def _do_disconnect(sim, _rest=""):
    _link(sim)["connected"] = False


def _active(sim, rest):
    """An "active" line sets a running value; a new connection path drops the link."""
    word, _, value = rest.partition(" ")
    value = value.strip()
    if word == "setcon" and value != (sim.get_key("setcon") or ""):
        _do_disconnect(sim)
    sim.set_key(word, value)


def _connect(sim, req):
    _do_connect(sim)
    return [b"\r\nprocessed 1 commands."]


def _disconnect(sim, req):
    _do_disconnect(sim)
    return [b"\r\nprocessed 1 commands."]


def _isconn(sim, req):
    st = _link(sim)
    if st["isconn_script"]:
        return [("\r\n" + st["isconn_script"].pop(0)).encode("latin-1")]
    return [b"\r\n1" if st["connected"] else b"\r\n0"]


def _senddiag(sim, req):
    st = _link(sim)
    st["polls"] = list(sim.faults.get("link_script", []))
    return [b"\r\nprocessed 1 commands."]


def _getstate(sim, req):
    st = _link(sim)
    polls = st.get("polls") or []
    if polls:
        text = polls.pop(0) if len(polls) > 1 else polls[0]
        st["polls"] = polls
    else:
        text = "\r\nacked,%d,1,0,-61.4,-70" % st["counter"]
    return [text.replace("{counter}", str(st["counter"])).encode("latin-1")]


def register(registry):
    registry.add("connect", _connect)
    registry.add("disconnect", _disconnect)
    registry.add("isconn", _isconn)
    registry.add("getstate", _getstate)
    registry.add_prefix("senddiag ", _senddiag)
    registry.add_line_command("connect", _do_connect)
    registry.add_line_command("active", _active)
    registry.add_line_command("disconnect", _do_disconnect)
