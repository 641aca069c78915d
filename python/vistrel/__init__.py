"""vistrel: find colours, pictures, text and elements on screenshots, and act on real screens.

Images are numpy arrays of 8-bit pixels: H x W (gray), H x W x 3 or H x W x 4. The channel order
is blue, green, red as OpenCV gives and takes them ("bgr", the default); PIL users pass
``order="rgb"``. An image stored in the engine is named by its id (a text); every search takes an
id or an array (an array is stored for the call and released after it).

Failures are values: ``None`` for a missing result, ``[]`` for a search that found nothing. A
wrong argument type raises ``TypeError``. The engine's own texts stay reachable in ``vistrel.raw``
(``vistrel.raw.findColor('{"imageId": ...}')``), and every operation of the vistrel line protocol
through ``vistrel.raw.protocol(line)``.

Searches, text recognition, HTTP and device calls release the interpreter lock: Python threads
run them side by side.
"""

from __future__ import annotations

import json as _json
import os as _os
from contextlib import contextmanager as _contextmanager
from dataclasses import dataclass
from typing import Any, Iterator, Optional, Sequence, Tuple, Union

import numpy as _np

from . import _native as raw

__all__ = [
    "raw", "Point", "Match", "PointMatch", "OcrLine", "Region", "ImageLike",
    "use_matrix_mode", "add_image", "image", "remove_image", "remove_all_images", "width", "height",
    "pixel", "pixel_rgb", "cmp_color", "cmp_multi_color", "find_color", "find_not_color",
    "find_multi_color", "find_image_by_color", "find_image", "match_template", "clip", "rotate",
    "gray", "binarize", "binarize_adaptive", "encode", "ocr", "set_ocr_options", "annotate",
    "set_document", "has_document", "find_node", "find_nodes", "node_parent", "node_children",
    "node_child", "node_siblings", "request", "http_get", "http_post_json", "save_file",
    "TextReader", "TextWriter", "save_config", "get_config", "remove_config",
    "GestureConverter", "WebDriver", "Desktop", "set_clipboard", "clipboard", "open_url",
    "play_mp3", "stop_mp3", "protocol",
]

Region = Tuple[int, int, int, int]
"""A search rectangle: x, y, width, height. ``None`` searches the whole image."""

ImageLike = Union[str, _np.ndarray]
"""An image id, or an array stored for the call."""


@dataclass(frozen=True)
class Point:
    """A point found by a colour search (``index``: the alternative colour or group that matched)."""

    x: int
    y: int
    index: Optional[int] = None


@dataclass(frozen=True)
class Match:
    """A window where a picture was found, with its similarity (and the scale found, when
    scales were searched)."""

    left: int
    top: int
    right: int
    bottom: int
    similarity: float
    scale: Optional[float] = None

    @property
    def center(self) -> Tuple[float, float]:
        return ((self.left + self.right) / 2, (self.top + self.bottom) / 2)

    @property
    def width(self) -> int:
        return self.right - self.left

    @property
    def height(self) -> int:
        return self.bottom - self.top


@dataclass(frozen=True)
class PointMatch:
    """The top-left corner where a template matched, with its similarity."""

    x: int
    y: int
    similarity: float
    scale: Optional[float] = None


@dataclass(frozen=True)
class OcrLine:
    """A line of recognised text and its box in image pixels."""

    text: str
    x: float
    y: float
    width: float
    height: float
    confidence: Optional[float] = None


# --- argument checks ---------------------------------------------------------------------------

def _type_error(name: str, value: Any, wanted: str) -> TypeError:
    return TypeError(f"{name} must be {wanted}, not {type(value).__name__}")


def _text(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise _type_error(name, value, "a str")
    return value


def _number(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise _type_error(name, value, "a number")
    return float(value)


def _integer(name: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, _np.integer)):
        raise _type_error(name, value, "an int")
    return int(value)


def _region(region: Optional[Sequence[int]]) -> dict:
    if region is None:
        return {}
    if not isinstance(region, (tuple, list)) or len(region) != 4:
        raise _type_error("region", region, "(x, y, width, height)")
    x, y, w, h = (_integer("region", v) for v in region)
    return {"x": x, "y": y, "w": w, "h": h}


def _parse(text: str) -> Any:
    if not text or text == "null":
        return None
    try:
        return _json.loads(text)
    except ValueError:
        return None


@_contextmanager
def _stored(img: ImageLike, order: str = "bgr") -> Iterator[str]:
    """An image id for the call: the id given, or an array stored until the call ends."""
    if isinstance(img, str):
        yield img
        return
    if not isinstance(img, _np.ndarray):
        raise _type_error("image", img, "an image id (str) or a numpy array")
    image_id = raw.add_array(img, order)
    try:
        yield image_id
    finally:
        raw.recycleImage(image_id)


# --- images ------------------------------------------------------------------------------------

def use_matrix_mode(on: bool = True) -> None:
    """Stores new images as OpenCV matrices (True) or as pixel arrays (False, the start)."""
    raw.useOpencvMat(_json.dumps({"use": 1 if on else 0}))


def add_image(img: Union[_np.ndarray, str, "_os.PathLike[str]"], order: str = "bgr") -> Optional[str]:
    """Stores an array (or decodes and stores an image file); the image id, or None."""
    if isinstance(img, _np.ndarray):
        image_id = raw.add_array(img, order)
    elif isinstance(img, (str, _os.PathLike)):
        image_id = raw.image_from_file(_os.fspath(img))
    else:
        raise _type_error("img", img, "a numpy array or a path")
    return image_id or None


def image(image_id: str, order: str = "bgr") -> Optional[_np.ndarray]:
    """A stored image's pixels (a matrix image's shared without a copy); None when unknown."""
    return raw.stored_array(_text("image_id", image_id), order)


def remove_image(image_id: str) -> None:
    """Releases a stored image."""
    raw.recycleImage(_text("image_id", image_id))


def remove_all_images() -> None:
    raw.removeAllImage()


def width(image_id: str) -> Optional[int]:
    value = int(raw.getWidth(_json.dumps({"imageId": _text("image_id", image_id)})))
    return value if value > 0 else None


def height(image_id: str) -> Optional[int]:
    value = int(raw.getHeight(_json.dumps({"imageId": _text("image_id", image_id)})))
    return value if value > 0 else None


def pixel(image_id: str, x: int, y: int) -> int:
    """The packed colour at a point: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31."""
    return raw.pixel_value(_text("image_id", image_id), _integer("x", x), _integer("y", y))


def pixel_rgb(image_id: str, x: int, y: int) -> str:
    """The colour at a point as "#RRGGBB"."""
    return raw.pixelRGB(_json.dumps({"imageId": _text("image_id", image_id),
                                      "x": _integer("x", x), "y": _integer("y", y)}))


# --- colour searches ---------------------------------------------------------------------------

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
    return [Match(m["left"], m["top"], m["right"], m["bottom"], m["similarity"], m.get("scale"))
            for m in found]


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
        return {"left": item.left, "top": item.top, "right": item.right, "bottom": item.bottom,
                "similarity": item.similarity}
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


# --- transforms --------------------------------------------------------------------------------

def clip(image_id: str, region: Region) -> Optional[str]:
    """A new image holding the region."""
    return raw.clip(_json.dumps({"imageId": _text("image_id", image_id), **_region(region)})) or None


def rotate(image_id: str, degree: str) -> Optional[str]:
    """A new image turned by "0", "90" or "-90"."""
    return raw.rotateImage(_json.dumps({"imageId": _text("image_id", image_id),
                                         "degree": _text("degree", degree)})) or None


def gray(image_id: str) -> Optional[str]:
    return raw.grayImage(_json.dumps({"imageId": _text("image_id", image_id)})) or None


def binarize(image_id: str, threshold: float = 200.0) -> Optional[str]:
    """A new two-level image: white above the threshold."""
    return raw.binaryzationImage(_json.dumps({"imageId": _text("image_id", image_id),
                                               "threshold": _number("threshold", threshold)})) or None


def binarize_adaptive(image_id: str, diameter: int = 0, adaptive_method: int = 0, block_size: int = 7,
                      c: int = 10, threshold_type: int = 0, max_value: int = 255) -> Optional[str]:
    """A new two-level image by smoothing and an adaptive threshold."""
    return raw.binaryzationEx(_json.dumps({
        "imageId": _text("image_id", image_id), "diameter": _integer("diameter", diameter),
        "adaptiveMethod": _integer("adaptive_method", adaptive_method),
        "blockSize": _integer("block_size", block_size), "c": _integer("c", c),
        "thresholdType": _integer("threshold_type", threshold_type),
        "maxValue": _integer("max_value", max_value)})) or None


def encode(image_id: str) -> Optional[bytes]:
    """The stored image as JPEG bytes."""
    return raw.getAutoImageData(_text("image_id", image_id))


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


# --- element trees -----------------------------------------------------------------------------

def set_document(xml: str, thread: str = "main") -> bool:
    """Loads the element-tree document (a page source) of the thread."""
    return raw.setDocument(_text("thread", thread), _text("xml", xml)) == "ok"


def has_document(thread: str = "main") -> bool:
    return raw.hasDocument(_text("thread", thread))


def _selectors(selectors: Union[dict, Sequence[dict]]) -> str:
    if isinstance(selectors, dict):
        selectors = [selectors]
    if not isinstance(selectors, (list, tuple)) or not all(isinstance(s, dict) for s in selectors):
        raise _type_error("selectors", selectors, "a dict or a list of dicts")
    return _json.dumps([{k: str(v) for k, v in s.items()} for s in selectors])


def _nodes(text: str) -> list:
    found = _parse(text)
    if isinstance(found, dict):
        return [found]
    return found if isinstance(found, list) else []


def find_node(selectors: Union[dict, Sequence[dict]], thread: str = "main",
              inside: Optional[str] = None) -> Optional[dict]:
    """The first element matching the selectors ({"name": ..., "nameMatch": regex, "xpath":
    ...}), as a dict; inside the node with nid ``inside`` when given. An element without bounds
    (the engine describes it as null; page sources of web pages have none) is ``{}``; None when
    nothing matches."""
    text = (raw.getOneNodeInfo(_text("thread", thread), _selectors(selectors)) if inside is None
            else raw.getOneNodeInfoForNode(thread, _text("inside", inside), _selectors(selectors)))
    if text == "null":
        return {}
    found = _parse(text)
    return found if isinstance(found, dict) else None


def find_nodes(selectors: Union[dict, Sequence[dict]], thread: str = "main",
               inside: Optional[str] = None) -> list:
    """Every element matching the selectors, as dicts."""
    text = (raw.getNodeInfo(_text("thread", thread), _selectors(selectors)) if inside is None
            else raw.getNodeInfoForNode(thread, _text("inside", inside), _selectors(selectors)))
    return _nodes(text)


def node_parent(nid: str, thread: str = "main") -> Optional[dict]:
    found = _parse(raw.getNodeInfoParent(_text("thread", thread), _text("nid", nid)))
    return found if isinstance(found, dict) else None


def node_children(nid: str, thread: str = "main") -> list:
    return _nodes(raw.getNodeInfoAllChildren(_text("thread", thread), _text("nid", nid)))


def node_child(nid: str, index: int = 0, thread: str = "main") -> Optional[dict]:
    found = _parse(raw.getNodeInfoChild(_text("thread", thread), _text("nid", nid),
                                        str(_integer("index", index))))
    return found if isinstance(found, dict) else None


def node_siblings(nid: str, which: str = "all", thread: str = "main") -> list:
    """The node's siblings: "all" (the others), "previous" or "next"."""
    call = {"all": raw.getSiblingNodeInfo, "previous": raw.getPreviousSiblingNodeInfo,
            "next": raw.getNextSiblingNodeInfo}.get(which)
    if call is None:
        raise ValueError('which must be "all", "previous" or "next"')
    return _nodes(call(_text("thread", thread), _text("nid", nid)))


# --- HTTP --------------------------------------------------------------------------------------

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


# --- files and settings ------------------------------------------------------------------------

class TextReader:
    """The lines of a text file, read in chunks: iterate it, use it as a context manager."""

    def __init__(self, path: Union[str, "_os.PathLike[str]"], delimiter: str = "\n", chunk_size: int = 4096):
        self._stream = raw.TextFileStreamReader(_os.fspath(path), _text("delimiter", delimiter),
                                                _integer("chunk_size", chunk_size))

    def __iter__(self) -> Iterator[str]:
        return self

    def __next__(self) -> str:
        line = self._stream.next_line()
        if line is None:
            raise StopIteration
        return line

    def next_line(self) -> Optional[str]:
        return self._stream.next_line()

    def rewind(self) -> None:
        self._stream.rewind()

    @property
    def offset(self) -> int:
        return self._stream.offset()

    def seek(self, offset: int) -> None:
        self._stream.seek(_integer("offset", offset))

    def close(self) -> None:
        self._stream.close()

    def __enter__(self) -> "TextReader":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


class TextWriter:
    """Writes lines to a text file (never truncating it; ``append`` starts at its end)."""

    def __init__(self, path: Union[str, "_os.PathLike[str]"], delimiter: str = "\n", append: bool = False):
        self._stream = raw.TextFileStreamWriter(_os.fspath(path), _text("delimiter", delimiter), bool(append))

    def write(self, line: str, delimiter: bool = True) -> bool:
        return self._stream.write(_text("line", line), bool(delimiter))

    def synchronize(self) -> None:
        self._stream.synchronize()

    @property
    def offset(self) -> int:
        return self._stream.offset()

    def close(self) -> None:
        self._stream.close()

    def __enter__(self) -> "TextWriter":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


def _protocol_result(op: str, *args: Any) -> Any:
    answer = _json.loads(raw.protocol(_json.dumps({"op": op, "args": list(args)})))
    if "error" in answer:
        raise ValueError(answer["error"])
    return answer["result"]


def save_config(key: str, value: Any) -> None:
    """Stores any JSON value under the key in the settings store."""
    _json.dumps(value)  # TypeError for a value JSON cannot hold
    _protocol_result("FileUtil.saveConfig", _text("key", key), value)


def get_config(key: str) -> Optional[str]:
    """The stored value as text (numbers and booleans too); None when missing."""
    return _protocol_result("FileUtil.getConfig", _text("key", key))


def remove_config(key: str) -> None:
    _protocol_result("FileUtil.removeConfig", _text("key", key))


# --- gestures and devices ----------------------------------------------------------------------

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


class _Device:
    _device: Any

    def screenshot(self) -> Optional[str]:
        """The screen stored in the engine (pixel or matrix form by matrix mode): its id."""
        return self._device.screenshot() or None

    def tap(self, x: float, y: float) -> bool:
        return self._device.tap(_number("x", x), _number("y", y))

    def long_press(self, x: float, y: float, ms: float = 800) -> bool:
        return self._device.long_press(_number("x", x), _number("y", y), _number("ms", ms))

    def swipe(self, x1: float, y1: float, x2: float, y2: float, ms: float = 300) -> bool:
        return self._device.swipe(*(_number("point", v) for v in (x1, y1, x2, y2)), _number("ms", ms))

    def perform(self, gesture: Union[dict, str]) -> bool:
        """A gesture record in screenshot pixels."""
        return self._device.perform(gesture if isinstance(gesture, str) else _json.dumps(gesture))

    def type(self, text: str) -> bool:
        return self._device.type(_text("text", text))

    def window_size(self) -> Optional[Tuple[int, int]]:
        found = _parse(self._device.window_size())
        return (found["width"], found["height"]) if isinstance(found, dict) else None

    def __enter__(self) -> "_Device":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def close(self) -> None:
        pass


class WebDriver(_Device):
    """A screen behind a W3C WebDriver endpoint (a browser driver, a phone automation server, a
    grid hub). Positions are screenshot pixels. Closing ends the session it started."""

    def last_error(self) -> Optional[str]:
        """Why the device's last failed operation failed (status, W3C code, message)."""
        error = self._device.last_error()
        return None if error is None else error["text"]

    def __init__(self, endpoint: str, capabilities: Optional[dict] = None, session_id: Optional[str] = None,
                 timeout_ms: float = 30000):
        if session_id is not None:
            device, why = raw.WebDriverDevice.attach(_text("endpoint", endpoint), _text("session_id", session_id),
                                                     _number("timeout_ms", timeout_ms))
        else:
            if not isinstance(capabilities, dict):
                raise _type_error("capabilities", capabilities, "a dict")
            device, why = raw.WebDriverDevice.create(_text("endpoint", endpoint), _json.dumps(capabilities),
                                                     _number("timeout_ms", timeout_ms))
        if device is None:
            raise ConnectionError(f"no WebDriver session at {endpoint}: {why}")
        self._device = device

    @property
    def session_id(self) -> str:
        return self._device.session_id

    def scale(self) -> Optional[float]:
        return self._device.scale()

    def navigate(self, url: str) -> bool:
        return self._device.navigate(_text("url", url))

    def page_source(self, thread: str = "main") -> bool:
        """Loads the page source as the element-tree document of the thread."""
        return bool(self._device.page_source(_text("thread", thread)))

    def close(self) -> None:
        self._device.close()


class Desktop(_Device):
    """An X11 screen (``display`` None: $DISPLAY), whole or one window by id or name."""

    def __init__(self, display: Optional[str] = None, window: Optional[str] = None):
        device, why = raw.DesktopDevice.open(display or "", window or "")
        if device is None:
            raise ConnectionError(why)
        self._device = device

    def windows(self) -> list:
        return _json.loads(self._device.windows())

    def move(self, x: float, y: float) -> bool:
        return self._device.move(_number("x", x), _number("y", y))

    def key(self, name: str) -> bool:
        return self._device.key(_text("name", name))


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
    return _protocol_result(_text("op", op), *args)
