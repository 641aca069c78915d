"""Targets: immutable descriptions of what to look for on a screen, searched by ``Screen.find``
and by the devices' ``find``, ``wait`` and ``tap``."""

from __future__ import annotations

import json as _json
import os as _os
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as _np

from . import _native as raw
from ._checks import number as _number
from ._checks import text as _text
from ._checks import type_error as _type_error
from ._errors import TargetError
from ._images import Screen

Source = Union[str, "_os.PathLike[str]", _np.ndarray, Screen]


class _Target:
    """What every target has: its JSON form for the engine, checked when the target is made."""

    _spec: dict

    def _checked(self) -> None:
        raw.check_target(self.json())

    def json(self) -> str:
        return _json.dumps(self._spec)

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self._describe()})"

    def _describe(self) -> str:
        return _json.dumps(self._spec)


def _region(region: Optional[Sequence[int]]) -> dict:
    if region is None:
        return {}
    if not isinstance(region, (tuple, list)) or len(region) != 4:
        raise _type_error("region", region, "(x, y, width, height)")
    return {"region": [_number("region", v) for v in region]}


def _threshold(value: float) -> float:
    value = _number("threshold", value)
    if not 0 <= value <= 1:
        raise TargetError(f"threshold: {value} is no number from 0 to 1")
    return value


class Image(_Target):
    """A picture: a template (a file, an array, a Screen) or several (any of them), found where
    it looks alike at ``threshold``. ``scales`` searches other pixel densities: (low, high) or a
    list of factors. ``screen`` is the (width, height) of the screen the template was cut from:
    the search then follows the ratio of the screens' widths.

    >>> phone.tap(vistrel.Image("buy.png", screen=(1170, 2532)))
    """

    def __init__(self, source: Union[Source, Sequence[Source]], threshold: float = 0.9,
                 scales: Optional[Sequence[float]] = None, region: Optional[Sequence[int]] = None,
                 screen: Optional[Tuple[int, int]] = None):
        sources = list(source) if isinstance(source, (list, tuple)) else [source]
        if not sources:
            raise TargetError("image: an empty list of pictures")
        self._screens = [s if isinstance(s, Screen) else Screen(s) for s in sources]
        self._spec = {"image": [s.id for s in self._screens], "threshold": _threshold(threshold),
                      **_region(region)}
        if scales is not None:
            if not isinstance(scales, (list, tuple)):
                raise _type_error("scales", scales, "(low, high) or a list of factors")
            self._spec["scales"] = [_number("scales", v) for v in scales]
        if screen is not None:
            if not isinstance(screen, (list, tuple)) or len(screen) not in (1, 2):
                raise _type_error("screen", screen, "(width, height)")
            self._spec["from"] = [int(v) for v in screen]
        self._checked()

    def _describe(self) -> str:
        return f"{len(self._screens)} picture(s), threshold {self._spec['threshold']}"


class Colour(_Target):
    """A colour ("FF3B30", "#FF3B30", "0xFF3B30"; alternatives "A,B"; an allowance "FF3B30-101010")
    or a pattern: ``points`` are offsets from it with their colours, "dx|dy|RRGGBB,..." or a
    list of (dx, dy, colour).

    >>> screen.find(vistrel.Colour("FF3B30", points=[(10, 0, "FFFFFF")]))
    """

    def __init__(self, colour: str, points: Optional[Union[str, Sequence[Tuple[int, int, str]]]] = None,
                 threshold: float = 0.9, region: Optional[Sequence[int]] = None):
        self._spec = {"colour": _text("colour", colour), "threshold": _threshold(threshold),
                      **_region(region)}
        if points is not None:
            if isinstance(points, str):
                self._spec["points"] = points
            else:
                self._spec["points"] = ",".join(f"{int(dx)}|{int(dy)}|{_text('colour', c)}"
                                                for dx, dy, c in points)
        self._checked()


Color = Colour


class Text(_Target):
    """Words on the screen, read by text recognition: ``match`` "contains" (the default), "exact"
    or "regex"; blanks never count, case only unless ``ignore_case``. The match's box is the
    matched words' own. ``languages``: "zh-Hans,en-US" (the default) or a list.

    >>> phone.wait(vistrel.Text("Order placed"), timeout=10)
    """

    def __init__(self, text: str, match: str = "contains", ignore_case: bool = False,
                 languages: Optional[Union[str, Sequence[str]]] = None,
                 region: Optional[Sequence[int]] = None):
        self._spec = {"text": _text("text", text), "match": _text("match", match),
                      "ignoreCase": bool(ignore_case), **_region(region)}
        if languages is not None:
            self._spec["languages"] = languages if isinstance(languages, str) else list(languages)
        self._checked()


class Node(_Target):
    """An element of the device's page source: selector keys (``name``, ``label``, ``id``,
    ``value``, ``type``, ``nameMatch``, ..., see ``vistrel --help selectors``) or an ``xpath``
    written as the server writes its page source. Its box is the element's bounds in screenshot
    pixels.

    >>> phone.tap(vistrel.Node(name="OK", type="XCUIElementTypeButton"))
    >>> phone.tap(vistrel.Node(xpath="//android.widget.Button[@text='OK']"))
    """

    def __init__(self, xpath: Optional[str] = None, **selector_keys: Any):
        if xpath is not None:
            if selector_keys:
                raise TargetError("node: an xpath replaces every other key; give one or the other")
            self._spec = {"node": {"xpath": _text("xpath", xpath)}}
        else:
            if not selector_keys:
                raise TargetError("node: give selector keys (name=..., type=...) or an xpath")
            self._spec = {"node": [{k: str(v) for k, v in selector_keys.items()}]}
        self._checked()


class AnyOf(_Target):
    """The first of several targets found, in the order given."""

    def __init__(self, *targets: Any):
        if not targets:
            raise TargetError("any: no target given")
        self._targets = [as_target(t) for t in targets]
        self._spec = {"any": [t._spec for t in self._targets]}
        self._checked()


def as_target(value: Any) -> _Target:
    """A target as given; TypeError for anything else."""
    if isinstance(value, _Target):
        return value
    raise _type_error("target", value, "a target: Image, Colour, Text, Node or AnyOf")


def uses_elements(target: _Target) -> bool:
    if isinstance(target, Node):
        return True
    return isinstance(target, AnyOf) and any(uses_elements(t) for t in target._targets)


def check_on_frame(target: _Target) -> None:
    """Element targets read a device's page source: on a screen alone they cannot be found."""
    if uses_elements(target):
        raise TargetError("node: an element target needs a device's page source: find it on a "
                          "device (device.find), not on a Screen")
