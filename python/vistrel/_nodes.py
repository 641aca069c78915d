"""Element trees (page sources) per script thread: selectors, XPath, navigation."""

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
    ...}; ``vistrel --help selectors`` lists the keys, with an example for each kind of page
    source), as a dict; inside the node with nid ``inside`` when given. An element without
    bounds (the engine describes it as null) is ``{}``; None when nothing matches.

    >>> phone.page_source()
    >>> vistrel.find_node({"name": "OK", "type": "XCUIElementTypeButton"})
    {'bounds': {'bottom': 813, 'left': 233, 'right': 346, 'top': 780}, 'name': 'OK', ...}"""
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


