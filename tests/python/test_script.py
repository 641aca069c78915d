"""The one-line forms: targets found on screens and real devices (headless Chromium through
chromedriver, an X display), waits that time out with their reasons, taps that land, screens
that free themselves, reports that show misses, diagnostics in the logger."""

import json
import logging
import os
import socket
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

import vistrel

EXAMPLES = Path(os.environ.get("VISTREL_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))
WEB = Path(__file__).resolve().parents[1] / "data" / "web"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(ready, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if ready():
            return True
        time.sleep(0.05)
    return False


# --- targets on screens ------------------------------------------------------------------------

@pytest.fixture(scope="module")
def screen():
    with vistrel.Screen(EXAMPLES / "screen.png") as s:
        yield s


def test_each_kind_of_target_on_a_screen(screen):
    picture = screen.array()[883:963, 61:181]
    cases = [
        (vistrel.Image(np.ascontiguousarray(picture)), "image", (61, 883, 120, 80)),
        (vistrel.Colour("FF3B30"), "colour", None),
        (vistrel.Text("Wi-Fi"), "text", None),
        (vistrel.AnyOf(vistrel.Colour("123456", threshold=1.0), vistrel.Text("Wi-Fi")), "text", None),
    ]
    for target, kind, box in cases:
        match = screen.find(target)
        assert match is not None and match.kind == kind, target
        if box:
            assert (match.x, match.y, match.width, match.height) == box
        assert match.center == (match.x + match.width / 2, match.y + match.height / 2)
    assert screen.find(vistrel.Text("Wi-Fi")).text == "Wi-Fi"
    assert len(screen.find_all(vistrel.Colour("FF3B30"))) >= 1
    assert screen.find(vistrel.Text("no such words here")) is None


def test_targets_that_are_no_targets_name_their_input(tmp_path):
    (tmp_path / "not-an-image.png").write_text("hello")
    refused = [
        (lambda: vistrel.Colour("red"), vistrel.TargetError, "red"),
        (lambda: vistrel.Colour("FF3B3"), vistrel.TargetError, "FF3B3"),
        (lambda: vistrel.Colour("FF3B30", points="1|x|FFFFFF"), vistrel.TargetError, "1|x"),
        (lambda: vistrel.Colour("FF3B30", threshold=2), vistrel.TargetError, "threshold"),
        (lambda: vistrel.Text("x", match="fuzzy"), vistrel.TargetError, "fuzzy"),
        (lambda: vistrel.Text("(", match="regex"), vistrel.TargetError, "compile"),
        (lambda: vistrel.Node(xpath="//*["), vistrel.TargetError, "XPath"),
        (lambda: vistrel.Node(), vistrel.TargetError, "selector"),
        (lambda: vistrel.Image(tmp_path / "none.png"), FileNotFoundError, "none.png"),
        (lambda: vistrel.Image(tmp_path / "not-an-image.png"), vistrel.ImageFileError, "decode"),
        (lambda: vistrel.Image(np.zeros((4, 4), float)), TypeError, "float64"),
        (lambda: vistrel.Screen(EXAMPLES / "screen.png").find("FF3B30"), TypeError, "target"),
    ]
    for make, error, named in refused:
        with pytest.raises(error, match=named):
            make()
    assert issubclass(vistrel.TargetError, ValueError)
    with vistrel.Screen(EXAMPLES / "screen.png") as s:
        with pytest.raises(vistrel.TargetError, match="device"):
            s.find(vistrel.Node(name="OK"))


def test_screens_free_their_images_and_save_as_asked(tmp_path):
    screen = vistrel.Screen(EXAMPLES / "screen.png")
    image_id = screen.id
    assert vistrel.width(image_id) == 1170
    screen.save(tmp_path / "copy.png")
    screen.save(tmp_path / "copy.jpg")
    assert (tmp_path / "copy.png").read_bytes().startswith(b"\x89PNG")
    assert (tmp_path / "copy.jpg").read_bytes().startswith(b"\xff\xd8")
    with pytest.raises(OSError, match="png"):
        screen.save(tmp_path / "copy.gif")
    del screen  # collected: its image goes
    assert vistrel.raw.isRecycled(image_id) == "ok"
    with vistrel.Screen(EXAMPLES / "screen.png") as closed:
        pass
    with pytest.raises(ValueError, match="closed"):
        closed.find(vistrel.Colour("FF3B30"))


def test_diagnostics_reach_the_logger(caplog, tmp_path):
    caplog.set_level(logging.INFO, logger="vistrel")
    (tmp_path / "junk.png").write_bytes(b"no picture")
    assert vistrel.add_image(tmp_path / "junk.png") is None
    assert wait_until(lambda: any(r.name == "vistrel" for r in caplog.records), 5)


# --- a browser ---------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def browser():
    port = free_port()
    driver = subprocess.Popen(["chromedriver", f"--port={port}", "--allowed-ips=127.0.0.1"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        endpoint = f"http://127.0.0.1:{port}"
        assert wait_until(lambda: vistrel.http_get(endpoint + "/status", 500) is not None)
        capabilities = {"browserName": "chrome", "goog:chromeOptions": {
            "binary": "/usr/bin/chromium",
            "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync"],
            "mobileEmulation": {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3}}}}
        with vistrel.WebDriver(endpoint, capabilities) as phone:
            yield phone
    finally:
        os.killpg(driver.pid, 15)
        driver.wait()


def status(phone):
    return phone.execute("return document.getElementById('status').textContent")


def test_waits_and_taps_on_a_live_page(browser):
    phone = browser
    phone.navigate((WEB / "app.html").as_uri())
    # The button comes after a while: waited for by its picture-free forms.
    match = phone.wait(vistrel.Colour("00A86B"), timeout=10)
    assert match.kind == "colour" and match.width > 300
    phone.wait_gone(vistrel.Colour("E53935"), timeout=10)  # the spinner goes away
    assert phone.tap(vistrel.Node(id="buy")).kind == "node"
    assert status(phone) == "tapped bought"
    assert phone.tap(vistrel.Text("Bananas")).text == "Bananas"
    assert status(phone) == "tapped row 2"
    assert phone.tap(vistrel.Node(xpath="//li[contains(., 'Cherries')]"))
    assert status(phone) == "tapped row 3"
    assert phone.exists(vistrel.Node(name="Buy now"))
    assert len(phone.find_all(vistrel.Node(type="li"))) == 4
    # Two Chinese characters at the start of a mixed line: their own box is tapped.
    tapped = phone.tap(vistrel.Text("设置"))
    assert tapped.text == "设置" and tapped.width < 200
    assert status(phone) == "tapped settings"


def test_a_wait_that_times_out_says_why(browser):
    phone = browser
    phone.navigate((WEB / "app.html").as_uri())
    start = time.monotonic()
    with pytest.raises(vistrel.NotFound) as missed:
        phone.wait(vistrel.Text("Checkout"), timeout=1.5)
    assert time.monotonic() - start < 20
    error = missed.value
    assert isinstance(error, TimeoutError)
    assert "Checkout" in str(error) and "nearest" in error.reason
    assert error.best is not None and error.best.kind == "text"
    assert error.screen is not None and error.screen.size == (1170, 2532)
    with pytest.raises(vistrel.NotFound, match="no element matched"):
        phone.tap(vistrel.Node(id="nothing"), timeout=0.5)
    with pytest.raises(vistrel.StillThere):
        phone.wait_gone(vistrel.Text("Apples"), timeout=0.5)


def test_a_report_records_finds_and_misses(browser, tmp_path):
    phone = browser
    phone.navigate((WEB / "app.html").as_uri())
    with vistrel.Report(tmp_path / "report", "a shop") as report:
        phone.wait(vistrel.Node(id="buy"), timeout=10)
        assert phone.find(vistrel.Colour("123456", threshold=1.0)) is None
    assert report.steps == 2 and report.misses == 1
    page = (tmp_path / "report" / "index.html").read_text()
    assert "missed" in page and "best" in page
    assert len(list((tmp_path / "report" / "images").iterdir())) == 2


# --- a desktop ---------------------------------------------------------------------------------

def test_desktop_screens_in_a_loop_hold_no_memory():
    number = 60 + os.getpid() % 20
    while Path(f"/tmp/.X11-unix/X{number}").exists():
        number += 1
    display = f":{number}"
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                               "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert wait_until(lambda: Path(f"/tmp/.X11-unix/X{number}").exists())
        with vistrel.Desktop(display) as desktop:
            for _ in range(20):  # warm up
                desktop.screen()
            with open("/proc/self/statm") as f:
                before = int(f.read().split()[1])
            for _ in range(300):
                screen = desktop.screen()
                screen.find(vistrel.Colour("FF00FF"))
            with open("/proc/self/statm") as f:
                after = int(f.read().split()[1])
            assert (after - before) * os.sysconf("SC_PAGE_SIZE") < 64 << 20
            with pytest.raises(vistrel.NotFound) as missed:
                desktop.wait(vistrel.Colour("FF00FF"), timeout=0.3)
            assert missed.value.best is not None  # the nearest colour on a black screen
            with pytest.raises(vistrel.DeviceError, match="element tree"):
                desktop.find(vistrel.Node(name="x"))
        desktop.close()
        with pytest.raises(vistrel.DeviceError, match="closed"):
            desktop.tap(10, 10)
    finally:
        server.terminate()
        server.wait()
