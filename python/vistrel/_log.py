"""The engine's diagnostic lines reach Python's logging (logger "vistrel") while the package is
in use: a failure's reason as a warning, notices as info. A thread of the package takes them."""

from __future__ import annotations

import atexit as _atexit
import logging as _logging
import threading as _threading

from . import _native as raw

logger = _logging.getLogger("vistrel")

_stop = _threading.Event()


def _pump() -> None:
    while not _stop.is_set():
        for failure, line in raw.next_log_lines(0.5):
            logger.log(_logging.WARNING if failure else _logging.INFO, line)


def _end() -> None:
    _stop.set()
    raw.stop_log()
    _thread.join(timeout=2)
    raw.capture_log(False)
    for failure, line in raw.next_log_lines(0):
        logger.log(_logging.WARNING if failure else _logging.INFO, line)


raw.capture_log(True)
_thread = _threading.Thread(target=_pump, name="vistrel-log", daemon=True)
_thread.start()
_atexit.register(_end)
