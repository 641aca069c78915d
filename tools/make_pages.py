#!/usr/bin/python3
"""Writes the test pages (HTML of our own) and renders them with headless Chromium.

For each page NAME it writes tests/data/pages/NAME.html and the screenshot NAME@3x.png
(390 x 844 CSS pixels at device scale factor 3, 1170 x 2532 pixels). Text pages are also rendered
at factor 2 (NAME@2x.png) and their visible text, in reading order, is kept in NAME.txt.
Needs Debian's chromium; run it once, by hand, and commit the output:
    /usr/bin/python3 tools/make_pages.py tests/data/pages [NAME ...]
"""
import html
import os
import subprocess
import sys
import tempfile

STYLE = """
* { box-sizing: border-box; }
body { margin: 0; font-family: 'DejaVu Sans', sans-serif; background: #f2f2f7; color: #111; }
header { padding: 14px 16px; font-size: 21px; color: #fff; }
.card { background: #fff; margin: 10px 12px; padding: 10px 14px; border-radius: 12px;
        box-shadow: 0 1px 3px rgba(0,0,0,.2); }
.row { display: flex; align-items: center; padding: 9px 0; border-bottom: 1px solid #e3e3e8; }
.row:last-child { border-bottom: 0; }
.icon { width: 30px; height: 30px; border-radius: 7px; margin-right: 12px; flex: none; }
.label { flex: 1; font-size: 16px; }
.value { color: #8a8a8e; font-size: 15px; margin-right: 8px; }
.switch { width: 50px; height: 30px; border-radius: 15px; position: relative; flex: none; }
.switch::after { content: ''; position: absolute; top: 2px; width: 26px; height: 26px;
                 border-radius: 13px; background: #fff; box-shadow: 0 1px 2px rgba(0,0,0,.3); }
.on { background: #34c759; } .on::after { right: 2px; }
.off { background: #e5e5ea; } .off::after { left: 2px; }
.btn { display: inline-block; border-radius: 9px; padding: 10px 20px; color: #fff;
       font-size: 16px; margin: 6px 6px 6px 0; }
"""


def page(title, body, header_colour="#2a5bd7", extra_style=""):
    return (f"<!doctype html><html><head><meta charset='utf-8'>"
            f"<meta name='viewport' content='width=device-width'>"
            f"<style>{STYLE}{extra_style}</style></head><body>"
            f"<header style='background:{header_colour}'>{html.escape(title)}</header>"
            f"{body}</body></html>")


def settings():
    rows = [("Airplane Mode", "#ff9500", "off", None), ("Wi-Fi", "#007aff", None, "Harbour-5G"),
            ("Bluetooth", "#007aff", None, "On"), ("Mobile Data", "#34c759", "on", None),
            ("Personal Hotspot", "#34c759", "off", None), ("Notifications", "#ff3b30", None, ""),
            ("Sounds", "#ff2d55", None, ""), ("Focus", "#5856d6", "on", None),
            ("Screen Time", "#5856d6", None, "2h 14m"),
            ("Battery", "#34c759", None, "87%"), ("Privacy", "#007aff", "on", None)]
    cards = []
    for start in range(0, len(rows), 5):
        items = []
        for label, colour, switch, value in rows[start:start + 5]:
            tail = (f"<div class='switch {switch}'></div>" if switch else
                    f"<span class='value'>{html.escape(value)}</span><span class='value'>&#x203A;</span>")
            items.append(f"<div class='row'><div class='icon' style='background:{colour}'></div>"
                         f"<div class='label'>{html.escape(label)}</div>{tail}</div>")
        cards.append(f"<div class='card'>{''.join(items)}</div>")
    buttons = ("<div class='card'><span class='btn' style='background:#e53935'>Delete</span>"
               "<span class='btn' style='background:#1e63e9'>Delete</span>"
               "<span class='btn' style='background:#2e7d32'>Keep</span></div>")
    return page("Settings", "".join(cards) + buttons)


def shop():
    colours = [("#e57373", "Coral Mug", "12.90"), ("#64b5f6", "Sky Bottle", "18.50"),
               ("#81c784", "Fern Pot", "9.99"), ("#ffd54f", "Sun Lamp", "44.00"),
               ("#ba68c8", "Plum Scarf", "23.40"), ("#4db6ac", "Lagoon Towel", "15.75"),
               ("#ff8a65", "Amber Vase", "31.20"), ("#90a4ae", "Slate Clock", "27.00")]
    tiles = []
    for i, (colour, name, price) in enumerate(colours):
        pattern = ["radial-gradient(circle at 30% 30%, #fff8, transparent 60%)",
                   "repeating-linear-gradient(45deg, #fff4 0 6px, transparent 6px 14px)",
                   "linear-gradient(160deg, #fff6, transparent)",
                   "repeating-radial-gradient(circle, #0002 0 3px, transparent 3px 9px)"][i % 4]
        tiles.append(f"<div class='tile'><div class='pic' style='background:{pattern},{colour}'>"
                     f"</div><div class='name'>{name}</div><div class='price'>&#x20AC; {price}"
                     f"</div><span class='add'>Add</span></div>")
    style = (".grid{display:grid;grid-template-columns:1fr 1fr;gap:10px;padding:10px}"
             ".tile{background:#fff;border-radius:12px;padding:8px;box-shadow:0 1px 3px #0003}"
             ".pic{height:96px;border-radius:8px}.name{font-size:15px;margin-top:6px}"
             ".price{font-weight:bold;font-size:15px;margin:2px 0 6px}"
             ".add{display:inline-block;background:#ff6f00;color:#fff;border-radius:14px;"
             "padding:4px 14px;font-size:13px}")
    return page("Shop", f"<div class='grid'>{''.join(tiles)}</div>", "#ff6f00", style)


def chat():
    messages = [(False, "Are we still on for the hike on Saturday?"),
                (True, "Yes! Meeting at the north trailhead at 8."),
                (False, "Great. I will bring the map and some snacks."),
                (True, "Perfect, I have water and the first aid kit."),
                (False, "Forecast says clear skies until noon."),
                (True, "Then let us aim to be at the ridge by eleven."),
                (False, "Deal. See you there!")]
    bubbles = []
    for mine, text in messages:
        side = "me" if mine else "them"
        bubbles.append(f"<div class='line {side}'><div class='avatar {side}'></div>"
                       f"<div class='bubble {side}'>{html.escape(text)}</div></div>")
    style = (".line{display:flex;align-items:flex-end;margin:10px}.line.me{flex-direction:row-reverse}"
             ".avatar{width:34px;height:34px;border-radius:17px;flex:none}"
             ".avatar.them{background:conic-gradient(#f06292,#ba68c8,#4fc3f7,#f06292)}"
             ".avatar.me{background:conic-gradient(#ffb74d,#aed581,#4db6ac,#ffb74d)}"
             ".bubble{max-width:70%;padding:9px 13px;border-radius:18px;margin:0 8px;font-size:16px}"
             ".bubble.them{background:#e5e5ea}.bubble.me{background:#0a84ff;color:#fff}"
             ".composer{position:fixed;bottom:0;left:0;right:0;background:#fff;padding:10px;"
             "display:flex;gap:8px;border-top:1px solid #ddd}.composer .box{flex:1;border:1px solid"
             " #ccc;border-radius:18px;padding:8px 12px;color:#999}.send{width:38px;height:38px;"
             "border-radius:19px;background:#0a84ff;color:#fff;text-align:center;line-height:38px}")
    composer = "<div class='composer'><div class='box'>Message</div><div class='send'>&#x2191;</div></div>"
    return page("Dana Reyes", "".join(bubbles) + composer, "#0a84ff", style)


ARTICLE = [
    ("h1", "Keeping a Garden Through the Winter"),
    ("p", "A garden does not stop when the first frost arrives. Roots keep growing while the soil "
          "stays above freezing, and many plants store sugar in their leaves to survive cold "
          "nights. The work of the gardener changes, but it does not end."),
    ("p", "Start by clearing away diseased leaves, which can shelter fungus until spring. Healthy "
          "leaves are better left where they fall: they protect the soil and feed the worms that "
          "keep it loose and full of air."),
    ("h2", "Protecting young plants"),
    ("p", "Cover tender seedlings with fleece on clear nights, when the temperature drops "
          "fastest. Remove the cover in the morning so that the plants get light and the air can "
          "move. A cold frame made from old windows works just as well and costs almost nothing."),
    ("p", "Water less often but more deeply. Plants lose little water in winter, and wet soil "
          "freezes harder than dry soil. Check pots twice a week and lift them onto bricks so "
          "that they drain."),
]

NOTES = [
    ("h1", "Release Notes 4.2"),
    ("p", "This version makes searching faster on large screens and fixes a crash when a "
          "document had no title."),
    ("pre", "build 4217 checksum 9f3a61c2"),
    ("h2", "Improvements"),
    ("p", "Pages with many images now load in half the time. The reader remembers your place "
          "in each book, even after a restart."),
    ("p", "Dark mode follows the system setting by default. You can still choose light or dark "
          "in the display menu."),
    ("h2", "Fixes"),
    ("p", "Links in footnotes open the right page again. The search box no longer loses its "
          "text when the keyboard is hidden. Exported notes keep their dates."),
]


HELP = [
    ("h1", "If It Is Slow, Read This"),
    ("p", "I tried the app on an old phone and it was slow. In most cases the cause is one of "
          "three things, and all of them are easy to fix in a minute or two."),
    ("small", "Last updated 12 March, by the support team"),
    ("h2", "1. Storage is nearly full"),
    ("p", "Open Settings, then Storage. If less than 1 GB is free, delete old videos or move "
          "them to a computer. Illustrations in shared albums also take room."),
    ("h2", "2. Too many apps run at once"),
    ("p", "Close the apps you do not use. Is the battery warm? That is a sign that something "
          "runs in the background: look in Battery for the app that uses the most."),
    ("pre", "error 0x1F: cache limit 512 MB"),
    ("h2", "3. The system is out of date"),
    ("p", "Install the latest update in Settings, General, Software Update. It includes fixes "
          "for the issue that made lists scroll in steps on models from 2019."),
    ("small", "Still slow? Write to support with your model number and the steps above."),
]


def text_page(title, blocks, header_colour, dark=False, serif=False, dense=False):
    style = (".text{padding:4px 18px}h1{font-size:24px}h2{font-size:19px;margin:18px 0 6px}"
             "p{font-size:16px;line-height:1.45;margin:8px 0}pre{font-size:15px}"
             "small{display:block;font-size:13px;color:#6e6e73;margin:6px 0}")
    if dense:
        style += ("h1{font-size:21px}h2{font-size:17px;margin:12px 0 4px}"
                  "p{font-size:15px;line-height:1.35;margin:6px 0}"
                  "h2{font-family:'DejaVu Serif',serif}")
    if serif:
        style += "p{font-family:'DejaVu Serif',serif}"
    if dark:
        style += "body{background:#1c1c1e;color:#e8e8ea}"
    body = "".join(f"<{tag}>{html.escape(text)}</{tag}>" for tag, text in blocks)
    text = "\n".join(text for _, text in blocks)
    return page(title, f"<div class='text'>{body}</div>", header_colour, style), title + "\n" + text


def render(html_path, png_path, scale):
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                        "--disable-quic", "--no-first-run", "--disable-background-networking",
                        "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                        f"--user-data-dir={profile}", "--window-size=390,844",
                        f"--force-device-scale-factor={scale}", f"--screenshot={png_path}",
                        "file://" + os.path.abspath(html_path)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    out = sys.argv[1]
    only = set(sys.argv[2:])  # page names to render; all when none is given
    os.makedirs(out, exist_ok=True)
    pages = {"settings": (settings(), None), "shop": (shop(), None), "chat": (chat(), None),
             "article": text_page("Garden Journal", ARTICLE, "#2e7d32", serif=True),
             "notes": text_page("What is New", NOTES, "#37474f", dark=True),
             "help": text_page("Help", HELP, "#6a1b9a", dense=True)}
    for name, (markup, text) in pages.items():
        if only and name not in only:
            continue
        html_path = os.path.join(out, name + ".html")
        with open(html_path, "w") as f:
            f.write(markup)
        render(html_path, os.path.join(out, name + "@3x.png"), 3)
        if text is not None:
            render(html_path, os.path.join(out, name + "@2x.png"), 2)
            with open(os.path.join(out, name + ".txt"), "w") as f:
                f.write(text + "\n")


main()
