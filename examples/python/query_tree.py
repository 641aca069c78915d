"""Query the bundled element tree: a cell by name, its parent, its children.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/query_tree.py
"""
from pathlib import Path

import vistrel

source = (Path(__file__).resolve().parents[1] / "page.xml").read_text()
vistrel.set_document(source)

cell = vistrel.find_node({"type": "Cell", "name": "Wi-Fi"})
print("Wi-Fi cell:", cell["bounds"])
print("inside:", [child["name"] for child in vistrel.node_children(cell["nid"])])
print("its table holds", len(vistrel.node_children(vistrel.node_parent(cell["nid"])["nid"])), "cells")
switches = vistrel.find_nodes({"type": "Switch"})
print("switches that are on:", [s["name"] for s in switches if s.get("value") == "1"])
