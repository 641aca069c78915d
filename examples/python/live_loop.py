"""Look, decide, act on a real browser: open the live page in headless Chromium, find the button,
tap it, and see the page change. Needs Debian's chromium and chromium-driver.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/live_loop.py
Point it at your own WebDriver server (a phone automation server, a grid hub) with
    VISTREL_WEBDRIVER=http://host:port ... live_loop.py
"""
import os
import socket
import subprocess
import time
import urllib.request
from pathlib import Path

import vistrel

PAGE = (Path(__file__).resolve().parents[1] / "live.html").as_uri()
CAPABILITIES = {"browserName": "chrome", "goog:chromeOptions": {
    "binary": "/usr/bin/chromium",
    "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
    "mobileEmulation": {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3}}}}


def local_driver():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    driver = subprocess.Popen(["chromedriver", f"--port={port}"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    endpoint = f"http://127.0.0.1:{port}"
    for _ in range(200):
        try:
            urllib.request.urlopen(endpoint + "/status", timeout=1)
            return driver, endpoint
        except OSError:
            time.sleep(0.05)
    raise SystemExit("chromedriver did not start")


driver, endpoint = (None, os.environ["VISTREL_WEBDRIVER"]) if "VISTREL_WEBDRIVER" in os.environ \
    else local_driver()
try:
    with vistrel.WebDriver(endpoint, CAPABILITIES) as phone:
        phone.navigate(PAGE)
        print(f"{phone.scale()} screenshot pixels per point")
        for step in range(2):
            started = time.perf_counter()
            screen = phone.screenshot()                                   # look
            button = vistrel.find_color(screen, "00A86B") or vistrel.find_color(screen, "D81B60")
            x, y = button[0].x + 30, button[0].y + 30                     # decide
            phone.tap(x, y)                                               # act
            print(f"tapped ({x}, {y}) in {(time.perf_counter() - started) * 1000:.0f} ms")
        after = phone.screenshot()
        print("the button turned pink:", bool(vistrel.find_color(after, "D81B60")))
finally:
    if driver:
        driver.terminate()
