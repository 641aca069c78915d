"""Argument checks shared by the package's modules: a wrong type raises TypeError naming the
argument and what it must be."""

from __future__ import annotations

import json as _json
from typing import Any, Optional, Sequence

import numpy as _np


def type_error(name: str, value: Any, wanted: str) -> TypeError:
    return TypeError(f"{name} must be {wanted}, not {type(value).__name__}")


def text(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise type_error(name, value, "a str")
    return value


def number(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise type_error(name, value, "a number")
    return float(value)


def integer(name: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, _np.integer)):
        raise type_error(name, value, "an int")
    return int(value)


def region(region: Optional[Sequence[int]]) -> dict:
    """A search rectangle (x, y, width, height) as the engine's record members."""
    if region is None:
        return {}
    if not isinstance(region, (tuple, list)) or len(region) != 4:
        raise type_error("region", region, "(x, y, width, height)")
    x, y, w, h = (integer("region", v) for v in region)
    return {"x": x, "y": y, "w": w, "h": h}


def parsed(answer: str) -> Any:
    """An engine answer read as JSON; None for the empty text, "null" or no JSON."""
    if not answer or answer == "null":
        return None
    try:
        return _json.loads(answer)
    except ValueError:
        return None
