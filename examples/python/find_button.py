"""Find the red button on the bundled screenshot, and read its text.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/find_button.py
"""
from pathlib import Path

import vistrel

screen = vistrel.add_image(Path(__file__).resolve().parents[1] / "screen.png")

# The first pixel of the button's red, then the button's whole area around it.
red = vistrel.find_color(screen, "FF3B30", limit=1)
if not red:
    raise SystemExit("no red on screen")
print(f"red starts at ({red[0].x}, {red[0].y})")

button = vistrel.clip(screen, (red[0].x, red[0].y, 1010, 120))
for line in vistrel.ocr(button):
    print(f"the button reads {line.text!r} (confidence {line.confidence:.2f})")

# The same button found again by its picture: the exact place, similarity 1.
match = vistrel.find_image(screen, button)[0]
print(f"found by picture at {match.left},{match.top} to {match.right},{match.bottom}, "
      f"similarity {match.similarity:.3f}")
