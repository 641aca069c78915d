"""Searches on stored images with the engine's own parameters: colours, pictures, text, and
results drawn on images."""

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
from ._images import ImageLike, Region, Screen, stored as _stored
from ._results import Match, OcrLine, Point, PointMatch


def _points(text: str) -> list:
    found = _parse(text)
    if not isinstance(found, list):
        return []
    return [Point(p["x"], p["y"], p.get("index")) for p in found]


def cmp_color(img: ImageLike, points: str, threshold: float = 0.9) -> int:
    """The index of the first group of "x|y|colour" points that all match, or -1."""
    with _stored(img) as image_id:
        return int(raw.cmpColor(_json.dumps({"imageId": image_id, "firstColor": _text("points", points),
                                              "threshold": _number("threshold", threshold)})))


def cmp_multi_color(img: ImageLike, groups: Sequence[str], threshold: float = 0.9) -> int:
    """As cmp_color over a list of point-group texts."""
    if not isinstance(groups, (list, tuple)) or not all(isinstance(g, str) for g in groups):
        raise _type_error("groups", groups, "a list of str")
    with _stored(img) as image_id:
        return int(raw.cmpMultiColor(_json.dumps({"imageId": image_id, "firstColor": _json.dumps(list(groups)),
                                                   "threshold": _number("threshold", threshold)})))


def find_color(img: ImageLike, color: str, threshold: float = 0.9, region: Optional[Region] = None,
               limit: int = 1, order: int = 1) -> list:
    """Points of the colour ("RRGGBB", "RRGGBB-OFFSET", alternatives "A|B"), scanned in order
    1-8, at most ``limit`` of them. (The call surface's own limit and order default to 0, which
    finds at most one point, and nothing.)"""
    with _stored(img) as image_id:
        return _points(raw.findColor(_json.dumps({
            "imageId": image_id, "firstColor": _text("color", color),
            "threshold": _number("threshold", threshold), "limit": _integer("limit", limit),
            "orz": _integer("order", order), **_region(region)})))


def find_not_color(img: ImageLike, color: str, threshold: float = 0.9, region: Optional[Region] = None,
                   limit: int = 1, order: int = 1, all_not_equals: bool = False) -> list:
    """Points whose colour is not the colour (or, with all_not_equals, none of the alternatives)."""
    with _stored(img) as image_id:
        return _points(raw.findNotColor(_json.dumps({
            "imageId": image_id, "firstColor": _text("color", color),
            "threshold": _number("threshold", threshold), "limit": _integer("limit", limit),
            "orz": _integer("order", order), "allNotEquals": 1 if all_not_equals else 0,
            **_region(region)})))


def find_multi_color(img: ImageLike, first_color: str, points: str, threshold: float = 0.9,
                     region: Optional[Region] = None, limit: int = 1, order: int = 1) -> list:
    """Points of the first colour around which every "dx|dy|colour" offset point matches too."""
    with _stored(img) as image_id:
        return _points(raw.findMultiColor(_json.dumps({
            "imageId": image_id, "firstColor": _text("first_color", first_color),
            "colorPoints": _text("points", points), "threshold": _number("threshold", threshold),
            "limit": _integer("limit", limit), "orz": _integer("order", order), **_region(region)})))


def find_image_by_color(img: ImageLike, template: ImageLike, threshold: float = 0.9,
                        region: Optional[Region] = None, limit: int = 1) -> list:
    """Top-left points where the template's colours all match (its background left out)."""
    with _stored(img) as image_id, _stored(template) as template_id:
        return _points(raw.findImageByColor(_json.dumps({
            "imageId": image_id, "templateId": template_id, "threshold": _number("threshold", threshold),
            "limit": _integer("limit", limit), **_region(region)})))


# --- picture searches --------------------------------------------------------------------------

def _match_request(image_id: str, template_id: str, threshold: float, weak_threshold: float,
                   region: Optional[Region], limit: int, method: int, verify: bool,
                   scales: Optional[Sequence[float]]) -> dict:
    request = {"imageId": image_id, "templateId": template_id,
               "threshold": _number("threshold", threshold),
               "weakThreshold": _number("weak_threshold", weak_threshold),
               "limit": _integer("limit", limit), "method": _integer("method", method),
               **_region(region)}
    if not isinstance(verify, bool):
        raise _type_error("verify", verify, "a bool")
    if not verify:
        request["verify"] = False
    if scales is not None:
        if not isinstance(scales, (list, tuple)):
            raise _type_error("scales", scales, "(min, max)")
        request["scales"] = [_number("scales", s) for s in scales]
    return request


def find_image(img: ImageLike, template: ImageLike, threshold: float = 0.9, weak_threshold: float = 0.9,
               region: Optional[Region] = None, limit: int = 1, method: int = 5, verify: bool = True,
               scales: Optional[Sequence[float]] = None) -> list:
    """Windows where the template occurs, best first, each at its exact place with its
    full-resolution similarity. ``verify=False`` gives the plain pyramid answer; ``scales=(min,
    max)`` also searches the template resized over that range (another pixel density)."""
    with _stored(img) as image_id, _stored(template) as template_id:
        found = _parse(raw.findImage(_json.dumps(_match_request(
            image_id, template_id, threshold, weak_threshold, region, limit, method, verify, scales))))
    if not isinstance(found, list):
        return []
    return [Match.window(m) for m in found]


def match_template(img: ImageLike, template: ImageLike, threshold: float = 0.9,
                   weak_threshold: float = 0.9, region: Optional[Region] = None, limit: int = 1,
                   method: int = 5, max_level: int = -1, verify: bool = True,
                   scales: Optional[Sequence[float]] = None) -> list:
    """As find_image, answering top-left points; ``max_level`` chooses the pyramid level."""
    with _stored(img) as image_id, _stored(template) as template_id:
        request = _match_request(image_id, template_id, threshold, weak_threshold, region, limit,
                                 method, verify, scales)
        request["maxLevel"] = _integer("max_level", max_level)
        found = _parse(raw.matchTemplate(_json.dumps(request)))
    if not isinstance(found, list):
        return []
    return [PointMatch(m["point"]["x"], m["point"]["y"], m["similarity"], m.get("scale")) for m in found]


# --- annotation --------------------------------------------------------------------------------

def _place(item: Any) -> dict:
    if isinstance(item, Point):
        return {"x": item.x, "y": item.y, **({"index": item.index} if item.index is not None else {})}
    if isinstance(item, Match):
        return {"kind": item.kind, "x": item.x, "y": item.y, "width": item.width,
                "height": item.height, "score": item.score,
                **({"text": item.text} if item.text is not None else {})}
    if isinstance(item, PointMatch):
        return {"point": {"x": item.x, "y": item.y}, "similarity": item.similarity}
    if isinstance(item, OcrLine):
        return {"label": item.text, "x": item.x, "y": item.y, "width": item.width, "height": item.height}
    if isinstance(item, dict):
        return item
    raise _type_error("results", item, "Points, Matches, PointMatches, OcrLines or element dicts")


def annotate(img: ImageLike, results: Any, scale: float = 1.0) -> Optional[str]:
    """A new image: the image with the places of results drawn on it (crosshairs at points,
    boxes at windows, text lines and elements with their labels). ``scale`` multiplies element
    bounds (page-source points) into image pixels. None when the results have no place."""
    if isinstance(results, str):
        text = results
    else:
        items = results if isinstance(results, (list, tuple)) else [results]
        text = _json.dumps([_place(r) for r in items])
    with _stored(img) as image_id:
        answer = _json.loads(raw.protocol(_json.dumps(
            {"op": "annotate", "args": [image_id, text, _number("scale", scale)]})))
    return answer.get("result") or None


# --- text recognition --------------------------------------------------------------------------

def set_ocr_options(options: dict) -> None:
    """Options of later recognitions (languages, level) as the "extra" record takes them."""
    raw.setInitOcr(_json.dumps({"extra": _json.dumps(options)}))


def ocr(img: ImageLike) -> list:
    """The lines of text recognised, top to bottom."""
    with _stored(img) as image_id:
        found = _parse(raw.ocrImage(_json.dumps({"imageId": image_id})))
    return [OcrLine(line.get("label", ""), line.get("x", 0), line.get("y", 0), line.get("width", 0),
                    line.get("height", 0), line.get("confidence"))
            for line in (found if isinstance(found, list) else [])]


