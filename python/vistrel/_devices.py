"""Real screens: a W3C WebDriver session and an X11 desktop, with the script layer's one-line
forms (find, wait, tap on targets) beside the point forms."""

from __future__ import annotations

import json as _json
from typing import Any, Optional, Sequence, Tuple, Union

from . import _native as raw
from ._checks import number as _number
from ._checks import parsed as _parsed
from ._checks import text as _text
from ._errors import DeviceError, NotFound, StillThere
from ._images import Screen
from ._results import Match
from ._targets import as_target

Point = Tuple[float, float]


def _ms(name: str, seconds: Optional[float]) -> float:
    if seconds is None:
        return 0.0
    value = _number(name, seconds)
    if not 0 <= value <= 86400:
        raise ValueError(f"{name} must be from 0 to a day (in seconds), not {value}")
    return value * 1000.0


class _Device:
    """What both devices do, in screenshot pixels."""

    _device: Any

    # --- failures -------------------------------------------------------------------------------

    def last_error(self) -> Optional[str]:
        """Why the device's last failed operation failed."""
        return raw.last_error() or None

    def _failed(self, what: str) -> DeviceError:
        return DeviceError(f"{what}: {self.last_error() or 'the device failed'}")

    def _done(self, ok: bool, what: str) -> bool:
        if not ok:
            raise self._failed(what)
        return True

    def _not_found(self, target: Any, why: str) -> NotFound:
        reason = _parsed(why) or {}
        best = Match.of(reason["best"]) if reason.get("best") else None
        screen = Screen.owning(reason["screenshot"]) if reason.get("screenshot") else None
        if reason.get("reason", "").startswith(("no screenshot", "no element tree")):
            if screen is not None:
                screen.close()
            raise DeviceError(reason["reason"])
        return NotFound(target, reason.get("reason", "not found"), best, reason.get("threshold"), screen)

    # --- looking -------------------------------------------------------------------------------

    def screenshot(self) -> Optional[str]:
        """The screen stored in the engine (pixel or matrix form by matrix mode): its id, the
        caller's to release. ``screen()`` answers one that releases itself."""
        return self._device.screenshot() or None

    def screen(self) -> Screen:
        """A fresh screenshot, released when the Screen is closed or collected."""
        image_id = self._device.screenshot()
        if not image_id:
            raise self._failed("no screenshot")
        return Screen.owning(image_id)

    def find(self, target: Any, timeout: float = 0) -> Optional[Match]:
        """The target's best match on a fresh screenshot, looking again until ``timeout``
        seconds have passed (0: one look); None when it is not there. DeviceError when the
        device cannot look."""
        spec = as_target(target)
        found, why = self._device.find(spec.json(), _ms("timeout", timeout), 0.0, False)
        if found:
            return Match.of(_json.loads(found))
        reason = _parsed(why) or {}
        if reason.get("reason", "").startswith(("no screenshot", "no element tree")):
            raise DeviceError(reason["reason"])
        return None

    def find_all(self, target: Any) -> list:
        """Every match of the target on a fresh screenshot, best first."""
        spec = as_target(target)
        found, failure = self._device.find_all(spec.json())
        if failure:
            raise DeviceError(failure)
        return [Match.of(m) for m in _json.loads(found)]

    def exists(self, target: Any, timeout: float = 0) -> bool:
        """Whether the target is there (within ``timeout`` seconds)."""
        return self.find(target, timeout) is not None

    def wait(self, target: Any, timeout: float = 10, interval: Optional[float] = None) -> Match:
        """Waits until the target appears: its match. A new screenshot is taken as fast as the
        device delivers one (or every ``interval`` seconds). NotFound, with the best candidate
        seen and the last screenshot, when ``timeout`` seconds pass first.

        >>> phone.wait(vistrel.Text("Welcome"), timeout=15)
        """
        spec = as_target(target)
        found, why = self._device.find(spec.json(), _ms("timeout", timeout), _ms("interval", interval),
                                       True)
        if found:
            return Match.of(_json.loads(found))
        raise self._not_found(spec, why)

    def wait_gone(self, target: Any, timeout: float = 10, interval: Optional[float] = None) -> None:
        """Waits until the target is no longer there; StillThere when it stays."""
        spec = as_target(target)
        gone, why = self._device.wait_gone(spec.json(), _ms("timeout", timeout), _ms("interval", interval))
        if gone:
            return
        reason = _parsed(why) or {}
        if reason.get("reason", "").startswith(("no screenshot", "no element tree")):
            raise DeviceError(reason["reason"])
        match = Match.of(reason["best"]) if reason.get("best") else None
        screen = Screen.owning(reason["screenshot"]) if reason.get("screenshot") else None
        raise StillThere(spec, reason.get("reason", "still there"), match, screen)

    # --- acting --------------------------------------------------------------------------------

    def tap(self, target_or_x: Union[Any, float], y: Optional[float] = None, timeout: float = 10) -> Any:
        """Taps a target (waiting up to ``timeout`` seconds for it; its match is answered) or the
        point (x, y) (True). NotFound or DeviceError when it cannot.

        >>> phone.tap(vistrel.Image("buy.png"))
        >>> phone.tap(585, 330)
        """
        if y is not None:
            return self._done(self._device.tap(_number("x", target_or_x), _number("y", y)), "the tap failed")
        spec = as_target(target_or_x)
        found, why = self._device.tap_on(spec.json(), _ms("timeout", timeout))
        if found:
            return Match.of(_json.loads(found))
        raise self._not_found(spec, why)

    def long_press(self, target_or_x: Union[Any, float], y: Optional[float] = None, ms: float = 800,
                   timeout: float = 10) -> Any:
        """Presses a target or the point (x, y) for ``ms`` milliseconds."""
        if y is not None:
            return self._done(self._device.long_press(_number("x", target_or_x), _number("y", y),
                                                      _number("ms", ms)), "the press failed")
        spec = as_target(target_or_x)
        found, why = self._device.long_press_on(spec.json(), _ms("timeout", timeout), _number("ms", ms))
        if found:
            return Match.of(_json.loads(found))
        raise self._not_found(spec, why)

    def _point(self, where: Any, timeout: float) -> Point:
        if isinstance(where, (tuple, list)) and len(where) == 2:
            return (_number("x", where[0]), _number("y", where[1]))
        return self.wait(where, timeout).center

    def swipe(self, start: Any, end: Any, *more: float, ms: float = 300, timeout: float = 10) -> bool:
        """Swipes from one place to another over ``ms`` milliseconds: each a target (waited for)
        or a point (x, y). ``swipe(x1, y1, x2, y2, ms)`` is the point form."""
        if more:
            if len(more) not in (2, 3):
                raise TypeError("swipe takes (start, end) or (x1, y1, x2, y2[, ms])")
            x1, y1, x2, y2 = start, end, more[0], more[1]
            ms = more[2] if len(more) == 3 else ms
            return self._done(self._device.swipe(*(_number("point", v) for v in (x1, y1, x2, y2)),
                                                 _number("ms", ms)), "the swipe failed")
        a, b = self._point(start, timeout), self._point(end, timeout)
        return self._done(self._device.swipe(a[0], a[1], b[0], b[1], _number("ms", ms)), "the swipe failed")

    def perform(self, gesture: Union[dict, str]) -> bool:
        """A gesture record ({"finger1": [{"action": 0, "x": .., "y": ..}, ...]}) in screenshot
        pixels."""
        return self._done(self._device.perform(gesture if isinstance(gesture, str) else _json.dumps(gesture)),
                          "the gesture failed")

    def type(self, text: str) -> bool:
        return self._done(self._device.type(_text("text", text)), "typing failed")

    def window_size(self) -> Optional[Tuple[int, int]]:
        found = _parsed(self._device.window_size())
        return (found["width"], found["height"]) if isinstance(found, dict) else None

    def __enter__(self) -> "_Device":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def close(self) -> None:
        pass


class WebDriver(_Device):
    """A screen behind a W3C WebDriver endpoint (a browser driver, a phone automation server, a
    grid hub). Positions are screenshot pixels. Closing ends the session it started.

    >>> with vistrel.WebDriver("http://127.0.0.1:9515", {"browserName": "chrome"}) as phone:
    ...     phone.tap(vistrel.Node(id="buy"))
    """

    def __init__(self, endpoint: str, capabilities: Optional[dict] = None, session_id: Optional[str] = None,
                 timeout_ms: float = 30000):
        if session_id is not None:
            device, why = raw.WebDriverDevice.attach(_text("endpoint", endpoint), _text("session_id", session_id),
                                                     _number("timeout_ms", timeout_ms))
        else:
            if not isinstance(capabilities, dict):
                raise TypeError(f"capabilities must be a dict, not {type(capabilities).__name__}")
            device, why = raw.WebDriverDevice.create(_text("endpoint", endpoint), _json.dumps(capabilities),
                                                     _number("timeout_ms", timeout_ms))
        if device is None:
            raise DeviceError(f"no WebDriver session at {endpoint}: {why}")
        self._device = device

    def last_error(self) -> Optional[str]:
        """Why the device's last failed operation failed (status, W3C code, message)."""
        error = self._device.last_error()
        return None if error is None else error["text"]

    def _failed(self, what: str) -> DeviceError:
        error = self._device.last_error()
        return DeviceError(f"{what}: {error['text'] if error else 'the device failed'}", error)

    @property
    def session_id(self) -> str:
        return self._device.session_id

    def scale(self) -> Optional[float]:
        """Screenshot pixels per pointer point."""
        return self._device.scale()

    def navigate(self, url: str) -> bool:
        return self._done(self._device.navigate(_text("url", url)), "navigation failed")

    def execute(self, script: str) -> Any:
        """Runs a script in the page (browsers): its value."""
        answer = self._device.execute(_text("script", script))
        if not answer:
            raise self._failed("the script failed")
        return _json.loads(answer)

    def page_source(self, thread: str = "main") -> bool:
        """Loads the page source as the element-tree document of the thread (find_node and the
        other element functions read it)."""
        return self._done(bool(self._device.page_source(_text("thread", thread))), "no page source")

    def close(self) -> None:
        self._device.close()


class Desktop(_Device):
    """An X11 screen (``display`` None: $DISPLAY), whole or one window by id or name."""

    def __init__(self, display: Optional[str] = None, window: Optional[str] = None):
        device, why = raw.DesktopDevice.open(display or "", window or "")
        if device is None:
            raise DeviceError(why or "no X11 display")
        self._device = device

    def windows(self) -> list:
        found = self._device.windows()
        if not found:
            raise self._failed("no window list")
        return _json.loads(found)

    def move(self, x: float, y: float) -> bool:
        return self._done(self._device.move(_number("x", x), _number("y", y)), "the move failed")

    def key(self, name: str) -> bool:
        return self._done(self._device.key(_text("name", name)), "the key failed")

    def close(self) -> None:
        self._device.close()
