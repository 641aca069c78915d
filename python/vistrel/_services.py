"""HTTP, the device services (clipboard, audio, URLs), the gesture converter and the line
protocol."""

from __future__ import annotations

import json as _json
from typing import Any, Optional, Sequence, Union

import numpy as _np

from . import _native as raw
from ._checks import integer as _integer
from ._checks import number as _number
from ._checks import parsed as _parse
from ._checks import region as _region
from ._checks import text as _text
from ._checks import type_error as _type_error


def request(url: str, method: str = "GET", data: Optional[dict] = None, headers: Optional[dict] = None,
            cookies: Optional[dict] = None, files: Optional[dict] = None, body: Optional[str] = None,
            user_agent: Optional[str] = None, timeout: float = 10000) -> Optional[dict]:
    """An HTTP request: the response as {"statusCode", "body", "headers", ...}; None when it
    failed to leave or to come back (``timeout`` in milliseconds)."""
    options = {"url": _text("url", url), "method": _text("method", method),
               "timeout": str(_number("timeout", timeout))}
    for key, value in (("data", data), ("header", headers), ("cookie", cookies), ("file", files)):
        if value is not None:
            if not isinstance(value, dict):
                raise _type_error(key, value, "a dict")
            options[key] = value
    if body is not None:
        options["requestBody"] = _text("body", body)
    if user_agent is not None:
        options["userAgent"] = _text("user_agent", user_agent)
    found = _parse(raw.requestEx(_json.dumps(options)))
    return found if isinstance(found, dict) and found else None


def http_get(url: str, timeout: float = 10000) -> Optional[str]:
    """The body of a GET, or None."""
    return raw.httpGet(_text("url", url), str(_number("timeout", timeout))) or None


def http_post_json(url: str, body: Any, timeout: float = 10000) -> Optional[str]:
    """POSTs a JSON value; the response body, or None."""
    return raw.httpPostJson(_text("url", url), str(_number("timeout", timeout)), _json.dumps(body)) or None


def save_file(data: bytes, name: str) -> Optional[str]:
    """Bytes saved in the caches directory; the path, or None."""
    if not isinstance(data, (bytes, bytearray)):
        raise _type_error("data", data, "bytes")
    return raw.saveFile(bytes(data), _text("name", name)) or None


def protocol_result(op: str, *args: Any) -> Any:
    answer = _json.loads(raw.protocol(_json.dumps({"op": op, "args": list(args)})))
    if "error" in answer:
        raise ValueError(answer["error"])
    return answer["result"]


class GestureConverter:
    """Turns gestures ({"finger1": [{"action": 0, "x": .., "y": .., "delay": ..}, ...], ...})
    into W3C WebDriver pointer actions; input sources accumulate across calls."""

    def __init__(self) -> None:
        self._converter = raw.MultiTouchProcessArray()

    def parse(self, gesture: Union[dict, str], scale: float = 1.0) -> Optional[list]:
        text = gesture if isinstance(gesture, str) else _json.dumps(gesture)
        found = self._converter.parse(text, _number("scale", scale))
        return None if found is None else _json.loads(found)

    def actions(self) -> list:
        return _json.loads(self._converter.to_action())


# --- device services ---------------------------------------------------------------------------

def set_clipboard(text: str) -> bool:
    return raw.setClipboardText(_text("text", text), "1") == "ok"


def clipboard() -> str:
    return raw.getClipboardText()


def open_url(url: str) -> bool:
    return raw.openUrl(_text("url", url)) == "ok"


def play_mp3(path: str, loop: bool = False, wait: bool = False) -> bool:
    """Plays an audio file; with ``wait`` returns after it ends."""
    if wait:
        return raw.playMp3WaitEnd(_text("path", path))
    return raw.playMp3(_json.dumps({"path": _text("path", path), "loop": "1" if loop else "0"})) == "ok"


def stop_mp3() -> None:
    raw.stopMp3()


def protocol(op: str, *args: Any) -> Any:
    """Any operation of the vistrel line protocol by name (``vistrel --help`` lists them): its
    result; ValueError for a request the protocol refuses."""
    return protocol_result(_text("op", op), *args)
