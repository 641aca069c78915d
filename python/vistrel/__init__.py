"""vistrel: find colours, pictures, text and elements on screenshots, and act on real screens.

The one-line forms first: targets say what to look for, screens and devices find, wait for and
tap them.

>>> import vistrel
>>> with vistrel.WebDriver("http://127.0.0.1:9515", {"browserName": "chrome"}) as phone:
...     phone.tap(vistrel.Image("buy.png"))                  # wait for the picture, tap it
...     phone.wait(vistrel.Text("Order placed"), timeout=10)  # wait for words to appear
...     phone.tap(vistrel.Node(id="confirm"))                 # an element of the page source
>>> screen = vistrel.Screen("shot.png")                       # any picture, searched as it is
>>> screen.find(vistrel.Colour("FF3B30"))
Match(kind='colour', x=94.0, y=929.0, width=33.0, height=33.0, score=0.9, ...)

Failures say why: ``NotFound`` (with the best candidate seen and the last screenshot),
``StillThere``, ``TargetError`` (a ValueError naming the input), ``ImageFileError`` (a
FileNotFoundError), ``DeviceError`` (a ConnectionError with the server's reason). The engine's
diagnostic lines go to the logger "vistrel". Screens free their stored images when closed or
collected.

Images are numpy arrays of 8-bit pixels: H x W (gray), H x W x 3 or H x W x 4, blue, green, red
as OpenCV gives them (``order="rgb"`` for PIL). The engine's own functions stay reachable: the
searches with their parameters below (``find_color``, ``find_image``, ``ocr``, ``find_node``,
...), the exact texts in ``vistrel.raw`` and every operation of the line protocol through
``vistrel.protocol``. Searches, waits and device calls release the interpreter lock.
"""

from __future__ import annotations

from . import _native as raw
from . import _log  # noqa: F401  (diagnostics to the logger "vistrel")
from ._devices import Desktop, WebDriver
from ._errors import DeviceError, ImageFileError, NotFound, StillThere, TargetError
from ._files import TextReader, TextWriter, get_config, remove_config, save_config
from ._images import (ImageLike, Region, Screen, add_image, binarize, binarize_adaptive, clip,
                      encode, gray, height, image, pixel, pixel_rgb, remove_all_images,
                      remove_image, rotate, save_image, use_matrix_mode, width)
from ._nodes import (find_node, find_nodes, has_document, node_child, node_children, node_parent,
                     node_siblings, set_document)
from ._report import Report
from ._results import Match, OcrLine, Point, PointMatch
from ._search import (annotate, cmp_color, cmp_multi_color, find_color, find_image,
                      find_image_by_color, find_multi_color, find_not_color, match_template, ocr,
                      set_ocr_options)
from ._services import (GestureConverter, clipboard, http_get, http_post_json, open_url,
                        play_mp3, protocol, request, save_file, set_clipboard, stop_mp3)
from ._targets import AnyOf, Color, Colour, Image, Node, Text

__all__ = [
    # the one-line forms
    "Image", "Colour", "Color", "Text", "Node", "AnyOf", "Screen", "Match", "WebDriver", "Desktop",
    "Report", "NotFound", "StillThere", "TargetError", "ImageFileError", "DeviceError",
    # images
    "raw", "Point", "PointMatch", "OcrLine", "Region", "ImageLike", "use_matrix_mode", "add_image",
    "image", "remove_image", "remove_all_images", "width", "height", "pixel", "pixel_rgb",
    "save_image", "clip", "rotate", "gray", "binarize", "binarize_adaptive", "encode",
    # searches with the engine's parameters
    "cmp_color", "cmp_multi_color", "find_color", "find_not_color", "find_multi_color",
    "find_image_by_color", "find_image", "match_template", "ocr", "set_ocr_options", "annotate",
    # element trees
    "set_document", "has_document", "find_node", "find_nodes", "node_parent", "node_children",
    "node_child", "node_siblings",
    # services
    "request", "http_get", "http_post_json", "save_file", "TextReader", "TextWriter", "save_config",
    "get_config", "remove_config", "GestureConverter", "set_clipboard", "clipboard", "open_url",
    "play_mp3", "stop_mp3", "protocol",
]
