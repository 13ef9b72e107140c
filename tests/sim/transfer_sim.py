#!/usr/bin/env python3
"""The radio simulator with the burst transfers: radiosim.py plus the handlers of
transfer_handlers.py, whatever radiosim itself loads. Same arguments as radiosim.py."""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def _load(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


def register(registry):
    """Nothing here: this file only starts the simulator."""


def main():
    radiosim = _load("radiosim")
    transfers = _load("transfer_handlers")
    own_handlers = radiosim.Simulator._load_handlers

    def load_handlers(self):
        own_handlers(self)
        if 0x02 not in self.registry.handlers:
            transfers.register(self.registry)

    radiosim.Simulator._load_handlers = load_handlers
    radiosim.main()


if __name__ == "__main__":
    main()
