"""What searches answer: points, matches and text lines, frozen."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Optional, Tuple


@dataclass(frozen=True)
class Point:
    """A point found by a colour search (``index``: the alternative colour or group that matched)."""

    x: int
    y: int
    index: Optional[int] = None


@dataclass(frozen=True)
class Match:
    """Where something was found, in screenshot pixels: its ``kind`` ("image", "colour", "text",
    "node"), its box (``x``, ``y``, ``width``, ``height``) and ``center``, its ``score``
    (similarity, or the reading's confidence), the words read (``text``) or the element's
    description (``node``), and the template scale found (pictures searched over scales).

    >>> match = screen.find(vistrel.Text("Buy"))
    >>> device.tap(*match.center)
    """

    kind: str
    x: float
    y: float
    width: float
    height: float
    score: float
    text: Optional[str] = None
    node: Optional[dict] = None
    scale: Optional[float] = None

    @property
    def center(self) -> Tuple[float, float]:
        return (self.x + self.width / 2, self.y + self.height / 2)

    # The window's edges and similarity, as picture searches name them.
    @property
    def left(self) -> float:
        return self.x

    @property
    def top(self) -> float:
        return self.y

    @property
    def right(self) -> float:
        return self.x + self.width

    @property
    def bottom(self) -> float:
        return self.y + self.height

    @property
    def similarity(self) -> float:
        return self.score

    @staticmethod
    def of(found: Any) -> "Match":
        """A match from the engine's JSON form."""
        return Match(found["kind"], found["x"], found["y"], found["width"], found["height"],
                     found["score"], found.get("text"), found.get("node"), found.get("scale"))

    @staticmethod
    def window(found: Any) -> "Match":
        """A match from a picture search's rectangle {"left", "top", "right", "bottom",
        "similarity"}."""
        return Match("image", found["left"], found["top"], found["right"] - found["left"],
                     found["bottom"] - found["top"], found["similarity"], scale=found.get("scale"))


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
