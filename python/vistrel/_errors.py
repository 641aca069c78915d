"""The package's exceptions: each a subclass of the standard one that fits, its message the
engine's or the server's reason."""

from __future__ import annotations

from typing import Any, Optional

from . import _native as raw

TargetError = raw.TargetError
TargetError.__doc__ = """A target that cannot be used (a colour that is no colour, a selector or
XPath that does not parse, a region off the screen): a ValueError naming the input."""


class ImageFileError(FileNotFoundError):
    """An image file that cannot be read or does not decode."""


class DeviceError(ConnectionError):
    """A device could not do what was asked: no server, a refused session, a session gone, no
    display. ``error`` holds the server's answer where there was one ({"status", "code",
    "message"})."""

    def __init__(self, message: str, error: Optional[dict] = None):
        super().__init__(message)
        self.error = error


class NotFound(TimeoutError):
    """A wait or tap found nothing in time. ``target`` is what was looked for, ``best`` the best
    candidate seen (a Match, or None), ``threshold`` the threshold it missed, ``screen`` the last
    screenshot (a Screen, or None) and ``reason`` the engine's words."""

    def __init__(self, target: Any, reason: str, best: Any = None, threshold: Optional[float] = None,
                 screen: Any = None):
        text = f"{_describe(target)} not found: {reason}"
        super().__init__(text)
        self.target = target
        self.reason = reason
        self.best = best
        self.threshold = threshold
        self.screen = screen


class StillThere(TimeoutError):
    """A wait for a target to go away ended with it still there. ``match`` is where it was last
    seen, ``screen`` the last screenshot."""

    def __init__(self, target: Any, reason: str, match: Any = None, screen: Any = None):
        super().__init__(f"{_describe(target)} still there: {reason}")
        self.target = target
        self.reason = reason
        self.match = match
        self.screen = screen


def _describe(target: Any) -> str:
    return repr(target) if target is not None else "the target"
