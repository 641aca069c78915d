"""Images: stored in the engine under ids, and screens as objects that free what they hold."""

from __future__ import annotations

import json as _json
import os as _os
import weakref as _weakref
from contextlib import contextmanager as _contextmanager
from typing import Any, Iterator, Optional, Sequence, Tuple, Union

import numpy as _np

from . import _native as raw
from ._checks import integer as _integer
from ._checks import number as _number
from ._checks import region as _region
from ._checks import text as _text
from ._checks import type_error as _type_error
from ._errors import ImageFileError

Region = Tuple[int, int, int, int]
"""A search rectangle: x, y, width, height. ``None`` searches the whole image."""

ImageLike = Union[str, _np.ndarray, "Screen"]
"""An image id, an array stored for the call, or a Screen."""


@_contextmanager
def stored(img: ImageLike, order: str = "bgr") -> Iterator[str]:
    """An image id for the call: the id given (a Screen's), or an array stored until the call
    ends."""
    if isinstance(img, Screen):
        yield img.id
        return
    if isinstance(img, str):
        yield img
        return
    if not isinstance(img, _np.ndarray):
        raise _type_error("image", img, "an image id (str), a Screen or a numpy array")
    image_id = raw.add_array(img, order)
    try:
        yield image_id
    finally:
        raw.recycleImage(image_id)


def use_matrix_mode(on: bool = True) -> None:
    """Stores new images as OpenCV matrices (True) or as pixel arrays (False, the start)."""
    raw.useOpencvMat(_json.dumps({"use": 1 if on else 0}))


def add_image(img: Union[_np.ndarray, str, "_os.PathLike[str]"], order: str = "bgr") -> Optional[str]:
    """Stores an array (or decodes and stores an image file); the image id, or None. The id is
    the caller's to release (``remove_image``); a Screen releases its own."""
    if isinstance(img, _np.ndarray):
        image_id = raw.add_array(img, order)
    elif isinstance(img, (str, _os.PathLike)):
        image_id = raw.image_from_file(_os.fspath(img))
    else:
        raise _type_error("img", img, "a numpy array or a path")
    return image_id or None


def image(image_id: str, order: str = "bgr") -> Optional[_np.ndarray]:
    """A stored image's pixels; a matrix image's shared without a copy, read-only (copy it to
    draw on it: ``vistrel.image(id).copy()``). None when unknown."""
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


def encode(image_id: str) -> Optional[bytes]:
    """The stored image as JPEG bytes."""
    return raw.getAutoImageData(_text("image_id", image_id))


def save_image(image_id: str, path: Union[str, "_os.PathLike[str]"], quality: float = 0.9) -> None:
    """Writes a stored image to a PNG or JPEG file, as its extension says; OSError naming the
    reason when it cannot."""
    problem = raw.save_image(_text("image_id", image_id), _os.fspath(path), _number("quality", quality))
    if problem:
        raise OSError(problem)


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


# --- screens -----------------------------------------------------------------------------------

class Screen:
    """A screenshot (or any picture) held by the engine, searched as it is. Made from a file or
    an array, or answered by a device's ``screen()``; its stored image is released when the
    Screen is closed or collected.

    >>> screen = vistrel.Screen("shot.png")
    >>> screen.find(vistrel.Colour("FF3B30"))
    Match(kind='colour', x=94.0, y=929.0, width=33.0, height=33.0, score=0.9, ...)
    """

    def __init__(self, source: Union[str, "_os.PathLike[str]", _np.ndarray], order: str = "bgr"):
        if isinstance(source, _np.ndarray):
            image_id = raw.add_array(source, order)
        elif isinstance(source, (str, _os.PathLike)):
            path = _os.fspath(source)
            if not _os.path.isfile(path):
                raise ImageFileError(f"cannot read {path}: no such file")
            image_id = raw.image_from_file(path)
            if not image_id:
                raise ImageFileError(f"{path} does not decode as an image ({raw.last_error()})")
        else:
            raise _type_error("source", source, "a path or a numpy array")
        self._own(image_id)

    @classmethod
    def owning(cls, image_id: str) -> "Screen":
        """A Screen that takes over a stored image (releasing it when done)."""
        screen = cls.__new__(cls)
        screen._own(image_id)
        return screen

    def _own(self, image_id: str) -> None:
        self._id = image_id
        self._release = _weakref.finalize(self, raw.recycleImage, image_id)

    @property
    def id(self) -> str:
        """The stored image's id (for the engine's own functions)."""
        if not self._release.alive:
            raise ValueError("the screen is closed")
        return self._id

    @property
    def size(self) -> Tuple[int, int]:
        return (width(self.id) or 0, height(self.id) or 0)

    def find(self, target: Any) -> Optional[Any]:
        """The best match of the target (Image, Colour, Text or AnyOf), or None."""
        found = self.find_all(target, limit=1)
        return found[0] if found else None

    def find_all(self, target: Any, limit: int = 0) -> list:
        """Every match of the target, best first (at most ``limit``; 0: all)."""
        from ._targets import as_target, check_on_frame
        spec = as_target(target)
        check_on_frame(spec)
        from ._results import Match
        found, _ = raw.locate(self.id, spec.json(), _integer("limit", limit))
        return [Match.of(m) for m in _json.loads(found)]

    def save(self, path: Union[str, "_os.PathLike[str]"], quality: float = 0.9) -> None:
        """Writes the screen to a PNG or JPEG file, as the extension says."""
        save_image(self.id, path, quality)

    def array(self, order: str = "bgr") -> _np.ndarray:
        """The pixels as an array (read-only where shared with the engine)."""
        return image(self.id, order)

    def close(self) -> None:
        self._release()

    def __enter__(self) -> "Screen":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        if not self._release.alive:
            return "Screen(closed)"
        w, h = self.size
        return f"Screen({w} x {h})"
