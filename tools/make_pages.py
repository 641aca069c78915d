#!/usr/bin/python3
"""Writes the test pages (HTML of our own) and renders them with headless Chromium.

For each page NAME it writes tests/data/pages/NAME.html and the screenshots NAME@3x.png and
NAME@2x.png (390 x 844 CSS pixels at device scale factors 3 and 2: 1170 x 2532 and 780 x 1688
pixels); the pages picture search is tested on also NAME@1x.png (390 x 844). The visible text of
text pages and app screens, line by line in reading order, is kept in NAME.txt.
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


# App screens: icons beside text in every row, a status bar, avatars, white-on-colour buttons,
# tab bars with small labels, a dark theme, Chinese and mixed lines. Icons are drawn shapes (SVG),
# never characters, so the known text holds exactly the words a reader should find.
ICONS = {
    "signal": "<rect x='1' y='14' width='4' height='6'/><rect x='7' y='10' width='4' height='10'/>"
              "<rect x='13' y='6' width='4' height='14'/><rect x='19' y='2' width='4' height='18'/>",
    "wifi": "<path d='M2 9a15 15 0 0 1 20 0l-2 2a12 12 0 0 0-16 0zM6 13a9 9 0 0 1 12 0l-2 2a6 6 0 0 0-8 0z"
            "M10 17a3 3 0 0 1 4 0l-2 3z'/>",
    "battery": "<rect x='1' y='6' width='19' height='12' rx='3' fill='none' stroke='currentColor' "
               "stroke-width='2'/><rect x='4' y='9' width='11' height='6'/><rect x='21' y='10' "
               "width='2' height='4'/>",
    "mail": "<rect x='2' y='5' width='20' height='14' rx='2' fill='none' stroke='currentColor' "
            "stroke-width='2'/><path d='M3 6l9 7 9-7' fill='none' stroke='currentColor' stroke-width='2'/>",
    "lock": "<rect x='4' y='10' width='16' height='11' rx='2'/><path d='M8 10V7a4 4 0 0 1 8 0v3' "
            "fill='none' stroke='currentColor' stroke-width='2'/>",
    "eye": "<path d='M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z' fill='none' stroke='currentColor' "
           "stroke-width='2'/><circle cx='12' cy='12' r='3'/>",
    "check": "<rect x='2' y='2' width='20' height='20' rx='4'/><path d='M6 12l4 4 8-8' fill='none' "
             "stroke='#fff' stroke-width='3'/>",
    "key": "<circle cx='7' cy='12' r='5' fill='none' stroke='currentColor' stroke-width='2'/>"
           "<path d='M12 12h10v4M18 12v3' fill='none' stroke='currentColor' stroke-width='2'/>",
    "home": "<path d='M3 11l9-8 9 8v10h-6v-6H9v6H3z'/>",
    "card": "<rect x='2' y='5' width='20' height='14' rx='2'/><rect x='2' y='8' width='20' height='3' "
            "fill='#fff'/>",
    "chart": "<rect x='3' y='12' width='4' height='9'/><rect x='10' y='7' width='4' height='14'/>"
             "<rect x='17' y='3' width='4' height='18'/>",
    "user": "<circle cx='12' cy='8' r='5'/><path d='M3 22a9 9 0 0 1 18 0z'/>",
    "arrow": "<path d='M12 3l8 8h-5v10H9V11H4z'/>",
    "bell": "<path d='M12 2a6 6 0 0 1 6 6v6l3 4H3l3-4V8a6 6 0 0 1 6-6zM9 20a3 3 0 0 0 6 0z'/>",
    "plane": "<path d='M2 13l9-2V4a1.5 1.5 0 0 1 3 0v7l9 2v2l-9-1v5l3 2v1l-4.5-1L8 22v-1l3-2v-5l-9 1z'/>",
    "bt": "<path d='M7 7l10 10-5 4V3l5 4L7 17' fill='none' stroke='currentColor' stroke-width='2'/>",
    "cell": "<rect x='3' y='14' width='4' height='7'/><rect x='10' y='9' width='4' height='12'/>"
            "<rect x='17' y='3' width='4' height='18'/>",
    "moon": "<path d='M20 15A9 9 0 0 1 9 4a9 9 0 1 0 11 11z'/>",
    "gear": "<circle cx='12' cy='12' r='4' fill='none' stroke='currentColor' stroke-width='3'/>"
            "<path d='M11 1h2v4h-2zM11 19h2v4h-2zM1 11h4v2H1zM19 11h4v2h-4z'/>",
    "search": "<circle cx='10' cy='10' r='6' fill='none' stroke='currentColor' stroke-width='2.5'/>"
              "<path d='M15 15l6 6' stroke='currentColor' stroke-width='3'/>",
    "chevron": "<path d='M8 4l8 8-8 8' fill='none' stroke='currentColor' stroke-width='2.5'/>",
    "camera": "<rect x='2' y='7' width='20' height='14' rx='3'/><rect x='8' y='4' width='8' height='4'/>"
              "<circle cx='12' cy='14' r='4' fill='#fff'/>",
    "send": "<path d='M2 21l21-9L2 3v7l15 2-15 2z'/>",
}


def icon(name, size=22, colour="currentColor", style=""):
    return (f"<svg width='{size}' height='{size}' viewBox='0 0 24 24' fill='{colour}' "
            f"style='color:{colour};flex:none;{style}'>{ICONS[name]}</svg>")


def status_bar(colour):
    return (f"<div style='display:flex;align-items:center;padding:10px 22px 6px;color:{colour};"
            f"font-weight:bold;font-size:16px'><span style='flex:1'>9:41</span>"
            f"{icon('signal', 18, colour)}&nbsp;{icon('wifi', 18, colour)}&nbsp;"
            f"{icon('battery', 24, colour)}</div>")


APP_STYLE = """
* { box-sizing: border-box; }
body { margin: 0; font-family: 'DejaVu Sans', 'WenQuanYi Micro Hei', sans-serif; }
.tabs { position: fixed; bottom: 0; left: 0; right: 0; display: flex; padding: 6px 0 18px;
        border-top: 1px solid #ddd; background: #fafafa; }
.tab { flex: 1; display: flex; flex-direction: column; align-items: center; font-size: 11px;
       color: #8e8e93; gap: 3px; }
.tab.on { color: #0a84ff; }
"""


def app_page(body, background, extra_style=""):
    return (f"<!doctype html><html><head><meta charset='utf-8'>"
            f"<meta name='viewport' content='width=device-width'>"
            f"<style>{APP_STYLE}body{{background:{background}}}{extra_style}</style></head>"
            f"<body>{body}</body></html>")


def tab_bar(tabs, chosen):
    return "<div class='tabs'>" + "".join(
        f"<div class='tab{' on' if i == chosen else ''}'>{icon(name, 24)}<span>{html.escape(label)}"
        f"</span></div>" for i, (name, label) in enumerate(tabs)) + "</div>"


def app_chat():
    messages = [(False, "Hi! Did you get the tickets for Friday?"),
                (True, "Yes, two seats in row 12."),
                (False, "Great, the show starts at 7:30 pm."),
                (True, "Let us meet at the café next door at 6:45."),
                (False, "Perfect. I will bring the umbrella."),
                (True, "See you then!")]
    lines = []
    text = ["9:41", "Maya Lindqvist", "online"]
    for mine, message in messages:
        side = "me" if mine else "them"
        lines.append(f"<div class='line {side}'><div class='avatar {side}'></div>"
                     f"<div class='bubble {side}'>{html.escape(message)}</div></div>")
        text.append(message)
    text.append("Message")
    header = ("<div class='head'>" + icon("chevron", 22, "#0a84ff", "transform:scaleX(-1)") +
              "<div class='avatar them big'></div><div><div class='who'>Maya Lindqvist</div>"
              "<div class='seen'>online</div></div></div>")
    composer = ("<div class='composer'>" + icon("camera", 26, "#0a84ff") +
                "<div class='box'>Message</div><div class='send'>" + icon("send", 20, "#fff") +
                "</div></div>")
    style = (".head{display:flex;align-items:center;gap:10px;padding:6px 14px 10px;"
             "border-bottom:1px solid #ddd}.who{font-size:17px;font-weight:bold}"
             ".seen{font-size:12px;color:#34c759}"
             ".line{display:flex;align-items:flex-end;margin:12px 10px}.line.me{flex-direction:row-reverse}"
             ".avatar{width:34px;height:34px;border-radius:17px;flex:none}.avatar.big{width:40px;height:40px;border-radius:20px}"
             ".avatar.them{background:radial-gradient(circle at 50% 35%,#ffe0c2 0 28%,transparent 30%),"
             "radial-gradient(circle at 50% 100%,#ffe0c2 0 45%,transparent 47%),#7e57c2}"
             ".avatar.me{background:radial-gradient(circle at 50% 35%,#f1c27d 0 28%,transparent 30%),"
             "radial-gradient(circle at 50% 100%,#f1c27d 0 45%,transparent 47%),#26a69a}"
             ".bubble{max-width:68%;padding:9px 13px;border-radius:18px;margin:0 8px;font-size:16px}"
             ".bubble.them{background:#e9e9eb}.bubble.me{background:#0a84ff;color:#fff}"
             ".composer{position:fixed;bottom:0;left:0;right:0;background:#fff;padding:10px 10px 24px;"
             "display:flex;align-items:center;gap:10px;border-top:1px solid #ddd}"
             ".composer .box{flex:1;border:1px solid #ccc;border-radius:18px;padding:8px 12px;color:#999}"
             ".send{width:36px;height:36px;border-radius:18px;background:#0a84ff;display:flex;"
             "align-items:center;justify-content:center}")
    return app_page(status_bar("#000") + header + "".join(lines) + composer, "#fff", style), "\n".join(text)


def app_login():
    style = (".wrap{padding:40px 28px}.logo{width:64px;height:64px;border-radius:16px;margin:20px auto;"
             "background:linear-gradient(135deg,#5e5ce6,#0a84ff)}h1{color:#fff;font-size:28px;"
             "text-align:center;margin:10px 0 4px}.sub{color:#8e8e93;text-align:center;font-size:15px;"
             "margin-bottom:34px}.field{display:flex;align-items:center;gap:12px;background:#2c2c2e;"
             "border-radius:12px;padding:14px 14px;margin:12px 0;color:#8e8e93;font-size:16px}"
             ".field .v{flex:1;color:#f2f2f7}.row{display:flex;align-items:center;gap:10px;"
             "color:#d1d1d6;font-size:15px;margin:18px 0}.row .fill{flex:1}.link{color:#0a84ff}"
             ".button{background:#0a84ff;color:#fff;text-align:center;border-radius:12px;"
             "padding:15px;font-size:17px;font-weight:bold;margin-top:26px}"
             ".alt{display:flex;align-items:center;justify-content:center;gap:10px;border:1px solid #48484a;"
             "color:#f2f2f7;border-radius:12px;padding:13px;font-size:16px;margin-top:14px}"
             ".foot{color:#8e8e93;text-align:center;font-size:14px;margin-top:40px}")
    body = (status_bar("#fff") + "<div class='wrap'><div class='logo'></div><h1>Welcome back</h1>"
            "<div class='sub'>Sign in to continue</div>"
            f"<div class='field'>{icon('mail', 22, '#8e8e93')}<span class='v'>alex.moreno@example.com</span></div>"
            f"<div class='field'>{icon('lock', 22, '#8e8e93')}<span class='v'>Password</span>"
            f"{icon('eye', 22, '#8e8e93')}</div>"
            f"<div class='row'>{icon('check', 22, '#0a84ff')}<span class='fill'>Remember me</span>"
            "<span class='link'>Forgot password?</span></div>"
            "<div class='button'>Log in</div>"
            f"<div class='alt'>{icon('key', 22, '#f2f2f7')}<span>Sign in with a passkey</span></div>"
            "<div class='foot'>New here? <span class='link'>Create an account</span></div></div>")
    text = ["9:41", "Welcome back", "Sign in to continue", "alex.moreno@example.com", "Password",
            "Remember me", "Forgot password?", "Log in", "Sign in with a passkey",
            "New here? Create an account"]
    return app_page(body, "#000", style), "\n".join(text)


def app_bank():
    rows = [("card", "#ff9f0a", "Corner Grocery", "Today, 8:12", "-23.40"),
            ("home", "#30d158", "Rent for May", "Yesterday", "-950.00"),
            ("arrow", "#0a84ff", "Salary from Northwind", "28 April", "+2,480.00"),
            ("bell", "#ff375f", "Phone bill", "26 April", "-19.99"),
            ("chart", "#bf5af2", "Savings plan", "25 April", "-150.00")]
    style = (".top{padding:8px 20px}.hello{font-size:14px;color:#6e6e73}.name{font-size:22px;font-weight:bold}"
             ".bal{margin:14px 16px;border-radius:18px;padding:18px;color:#fff;"
             "background:linear-gradient(135deg,#1d4ed8,#0ea5e9)}.bal .l{font-size:13px;opacity:.85}"
             ".bal .v{font-size:30px;font-weight:bold;margin:4px 0}.bal .n{font-size:13px;opacity:.85}"
             ".acts{display:flex;gap:10px;margin:0 16px}.act{flex:1;background:#fff;border-radius:14px;"
             "padding:10px 4px;display:flex;flex-direction:column;align-items:center;gap:4px;font-size:12px;"
             "color:#1c1c1e;box-shadow:0 1px 3px #0002}h3{font-size:16px;margin:20px 20px 6px}"
             ".list{background:#fff;margin:0 16px;border-radius:14px;padding:2px 12px}"
             ".item{display:flex;align-items:center;gap:12px;padding:10px 0;border-bottom:1px solid #eee}"
             ".item:last-child{border:0}.ic{width:34px;height:34px;border-radius:17px;display:flex;"
             "align-items:center;justify-content:center}.what{flex:1}.t{font-size:15px}"
             ".d{font-size:12px;color:#8e8e93}.amt{font-size:15px;font-weight:bold}.plus{color:#248a3d}")
    items = []
    text = ["9:41", "Good morning,", "Priya Shah", "Total balance", "€ 12,845.60", "Main account •• 4821",
            "Send", "Request", "Top up", "Recent activity"]
    for name, colour, what, when, amount in rows:
        cls = "amt plus" if amount.startswith("+") else "amt"
        items.append(f"<div class='item'><div class='ic' style='background:{colour}'>{icon(name, 18, '#fff')}"
                     f"</div><div class='what'><div class='t'>{html.escape(what)}</div>"
                     f"<div class='d'>{html.escape(when)}</div></div><div class='{cls}'>{html.escape(amount)}</div></div>")
        text += [what, amount, when]
    tabs = [("home", "Home"), ("card", "Cards"), ("chart", "Insights"), ("user", "Profile")]
    text += [label for _, label in tabs]
    body = (status_bar("#000") + "<div class='top'><div class='hello'>Good morning,</div>"
            "<div class='name'>Priya Shah</div></div><div class='bal'><div class='l'>Total balance</div>"
            "<div class='v'>€ 12,845.60</div><div class='n'>Main account •• 4821</div></div>"
            "<div class='acts'>" + "".join(
                f"<div class='act'>{icon(n, 22, '#0a84ff')}<span>{l}</span></div>"
                for n, l in [("send", "Send"), ("arrow", "Request"), ("plane", "Top up")]) +
            "</div><h3>Recent activity</h3><div class='list'>" + "".join(items) + "</div>" +
            tab_bar(tabs, 0))
    return app_page(body, "#f2f2f7", style), "\n".join(text)


def app_settings_zh():
    rows = [[("plane", "#ff9500", "飞行模式", None, "off")],
            [("wifi", "#007aff", "无线局域网", "Home-5G", None), ("bt", "#007aff", "蓝牙 Bluetooth", "打开", None),
             ("cell", "#34c759", "蜂窝网络", None, None), ("signal", "#34c759", "个人热点", "关闭", None)],
            [("bell", "#ff3b30", "通知", None, None), ("moon", "#5856d6", "专注模式", None, None),
             ("gear", "#8e8e93", "通用", None, None), ("search", "#8e8e93", "搜索", None, None)],
            [("lock", "#34c759", "隐私与安全性", None, None), ("battery", "#34c759", "电池 Battery", "87%", None)]]
    style = (".head{font-size:32px;font-weight:bold;padding:4px 18px 8px}.find{margin:0 16px 10px;"
             "background:#e3e3e8;border-radius:10px;padding:8px 10px;display:flex;gap:8px;align-items:center;"
             "color:#8e8e93;font-size:16px}.group{background:#fff;margin:14px 16px;border-radius:12px;"
             "padding:0 12px}.row{display:flex;align-items:center;gap:12px;padding:9px 0;"
             "border-bottom:1px solid #e5e5ea}.row:last-child{border:0}.ic{width:30px;height:30px;"
             "border-radius:7px;display:flex;align-items:center;justify-content:center}"
             ".label{flex:1;font-size:16px}.value{color:#8a8a8e;font-size:15px}"
             ".switch{width:50px;height:30px;border-radius:15px;background:#e5e5ea;position:relative}"
             ".switch::after{content:'';position:absolute;top:2px;left:2px;width:26px;height:26px;"
             "border-radius:13px;background:#fff;box-shadow:0 1px 2px #0004}")
    text = ["9:41", "设置", "搜索"]
    groups = []
    for group in rows:
        items = []
        for name, colour, label, value, switch in group:
            tail = "<div class='switch'></div>" if switch else (
                (f"<span class='value'>{html.escape(value)}</span>" if value else "") + icon("chevron", 16, "#c7c7cc"))
            items.append(f"<div class='row'><div class='ic' style='background:{colour}'>{icon(name, 20, '#fff')}"
                         f"</div><div class='label'>{html.escape(label)}</div>{tail}</div>")
            text.append(label + (" " + value if value else ""))
        groups.append("<div class='group'>" + "".join(items) + "</div>")
    body = (status_bar("#000") + "<div class='head'>设置</div><div class='find'>" +
            icon("search", 18, "#8e8e93") + "<span>搜索</span></div>" + "".join(groups))
    return app_page(body, "#f2f2f7", style), "\n".join(text)


DENSITY_PAGES = ("settings", "shop", "chat", "article", "notes")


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
             "help": text_page("Help", HELP, "#6a1b9a", dense=True),
             "app-chat": app_chat(), "app-login": app_login(), "app-bank": app_bank(),
             "app-settings-zh": app_settings_zh()}
    for name, (markup, text) in pages.items():
        if only and name not in only:
            continue
        html_path = os.path.join(out, name + ".html")
        with open(html_path, "w") as f:
            f.write(markup)
        # Every page at device scale factors 3 and 2; the pages picture search is tested on (those
        # of crops.tsv) at 1 as well, for searches across pixel densities.
        for scale in (3, 2) + ((1,) if name in DENSITY_PAGES else ()):
            render(html_path, os.path.join(out, f"{name}@{scale}x.png"), scale)
        if text is not None:
            with open(os.path.join(out, name + ".txt"), "w") as f:
                f.write(text + "\n")


main()
