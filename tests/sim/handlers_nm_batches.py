"""What the network manager's configuration batches need of a radio beyond the transfers: a radio
that restarts after a put answers no discovery until its restart is over.

Radio state used: "rebooting_until" (monotonic seconds), set by the put handler of
transfer_handlers.py when its setting "reboot_silence_ms" is given. Each discovery request the
radio leaves unanswered is logged as "<unix time> rebooting <serial>".
"""

import time


def _wrap_discover(previous):
    def discover(sim, req, radio):
        if time.monotonic() < radio.state.get("rebooting_until", 0):
            with sim.log_lock:
                if sim.log:
                    sim.log.write("%.6f rebooting %d\n" % (time.time(), radio.serial))
            return None
        return previous(sim, req, radio) if previous else None
    return discover


def register(registry):
    # Loaded after handlers_discovery.py (the modules load in name order): wraps its discovery.
    registry.add(0x01, _wrap_discover(registry.handlers.get(0x01)))
