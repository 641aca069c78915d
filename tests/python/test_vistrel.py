"""The Python package: each group of operations on its main path, numpy layouts, failures as None
or [] and TypeError, threads running while a search runs, and no image kept after release."""

import json
import os
import sys
import threading
from pathlib import Path

import numpy as np
import pytest

import vistrel

EXAMPLES = Path(os.environ.get("VISTREL_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))
PAGES = Path(__file__).resolve().parents[1] / "data" / "pages"


def read_png(path):
    """A PNG as an H x W x 3 array in blue, green, red order (as OpenCV reads it)."""
    image_id = vistrel.add_image(path)
    try:
        return vistrel.image(image_id)
    finally:
        vistrel.remove_image(image_id)


@pytest.fixture(scope="module")
def screen():
    return read_png(EXAMPLES / "screen.png")


@pytest.fixture
def screen_id(screen):
    image_id = vistrel.add_image(screen)
    yield image_id
    vistrel.remove_image(image_id)


# --- images and numpy layouts ------------------------------------------------------------------

def test_round_trip_keeps_every_pixel(screen, screen_id):
    assert screen.shape == (2532, 1170, 3) and screen.dtype == np.uint8
    assert vistrel.width(screen_id) == 1170 and vistrel.height(screen_id) == 2532
    assert (vistrel.image(screen_id) == screen).all()
    assert (vistrel.image(screen_id, order="rgb") == screen[:, :, ::-1]).all()


@pytest.mark.parametrize("layout", ["contiguous", "strided view", "reversed channels", "rgba", "gray",
                                    "fortran order"])
def test_layouts_are_read_as_given(screen, layout):
    window = screen[883:963, 61:181]
    arrays = {
        "contiguous": (np.ascontiguousarray(window), "bgr"),
        "strided view": (window, "bgr"),
        "reversed channels": (window[:, :, ::-1], "rgb"),
        "rgba": (np.dstack([window[:, :, ::-1], np.full(window.shape[:2], 255, np.uint8)]), "rgb"),
        "gray": (window.mean(axis=2).astype(np.uint8), "bgr"),
        "fortran order": (np.asfortranarray(window), "bgr"),
    }
    array, order = arrays[layout]
    template = vistrel.add_image(array, order=order)
    stored = vistrel.image(template)
    vistrel.remove_image(template)
    if layout == "gray":
        assert (stored[:, :, 0] == array).all()
    else:
        assert (stored == window).all()
    if layout != "gray":
        found = vistrel.find_image(screen, array if order == "bgr" else window)
        assert found and (found[0].left, found[0].top) == (61, 883)


def test_matrix_images_are_shared_without_a_copy(screen):
    vistrel.use_matrix_mode(True)
    try:
        image_id = vistrel.add_image(screen)
        assert image_id.endswith("-mat")
        view = vistrel.image(image_id)
        assert not view.flags["OWNDATA"] and (view == screen).all()
        vistrel.remove_image(image_id)
        assert view[100, 100].tolist() == screen[100, 100].tolist()  # the array keeps its pixels
    finally:
        vistrel.use_matrix_mode(False)


def test_bad_images_and_arguments():
    with pytest.raises(TypeError):
        vistrel.add_image(42)
    with pytest.raises(TypeError):
        vistrel.add_image(np.zeros((4, 4, 2), np.uint8))
    with pytest.raises(TypeError):
        vistrel.find_color(123, "FF0000")
    with pytest.raises(TypeError):
        vistrel.find_color("id", 0xFF0000)
    with pytest.raises(TypeError):
        vistrel.find_image("id", "template", threshold="high")
    with pytest.raises(ValueError):
        vistrel.add_image(np.zeros((4, 4, 3), np.uint8), order="xyz")
    assert vistrel.add_image("/no/such/file.png") is None
    assert vistrel.image("NOSUCHID") is None
    assert vistrel.width("NOSUCHID") is None
    assert vistrel.find_color("NOSUCHID", "FF0000") == []
    assert vistrel.find_image("NOSUCHID", "NOSUCHID") == []


# --- searches ----------------------------------------------------------------------------------

def test_colour_searches(screen_id):
    assert vistrel.pixel_rgb(screen_id, 100, 1420) == "#FF3B30"
    assert vistrel.pixel(screen_id, 100, 1420) == 0xFF303BFF
    red = vistrel.find_color(screen_id, "FF3B30", limit=3)
    assert len(red) == 3 and all(isinstance(p, vistrel.Point) for p in red)
    assert vistrel.find_color(screen_id, "FF00FF") == []
    assert vistrel.cmp_color(screen_id, "100|1420|FF3B30") == 0
    assert vistrel.cmp_color(screen_id, "100|1420|00FF00") == -1
    p = red[0]
    assert vistrel.find_multi_color(screen_id, "FF3B30", f"1|0|FF3B30", region=(p.x, p.y, 50, 50))


def test_picture_searches(screen_id):
    template = vistrel.clip(screen_id, (61, 883, 120, 80))
    found = vistrel.find_image(screen_id, template)
    assert found == [vistrel.Match("image", 61, 883, 120, 80, 1.0)]
    assert (found[0].left, found[0].top, found[0].right, found[0].bottom) == (61, 883, 181, 963)
    assert found[0].center == (121.0, 923.0)
    points = vistrel.match_template(screen_id, template)
    assert (points[0].x, points[0].y) == (61, 883)
    # The plain pyramid answer: decided at level 2, where blur lowers the similarity.
    assert vistrel.find_image(screen_id, template, threshold=0.5, weak_threshold=0.5,
                              verify=False)[0].left % 4 == 0
    scaled = vistrel.find_image(screen_id, template, scales=(0.5, 2))
    assert scaled[0].scale == 1.0
    assert vistrel.find_image(screen_id, template, scales=(2, 1)) == []  # an inverted range
    vistrel.remove_image(template)


def test_annotation_draws_results(screen_id):
    found = vistrel.find_color(screen_id, "FF3B30", limit=1)
    drawn = vistrel.annotate(screen_id, found)
    assert drawn is not None
    before, after = vistrel.image(screen_id), vistrel.image(drawn)
    assert (before != after).any() and before.shape == after.shape
    vistrel.remove_image(drawn)
    assert vistrel.annotate(screen_id, []) is None
    with pytest.raises(TypeError):
        vistrel.annotate(screen_id, [42])


def test_transforms(screen_id):
    for made in (vistrel.gray(screen_id), vistrel.binarize(screen_id, 128), vistrel.rotate(screen_id, "90"),
                 vistrel.binarize_adaptive(screen_id, block_size=9)):
        assert made is not None
        vistrel.remove_image(made)
    assert vistrel.rotate(screen_id, "45") is None
    assert vistrel.encode(screen_id)[:2] == b"\xff\xd8"


def test_text_recognition():
    lines = vistrel.ocr(read_png(PAGES / "article@2x.png"))
    text = " ".join(line.text for line in lines)
    assert "Garden" in text and all(line.width > 0 for line in lines)


# --- element trees -----------------------------------------------------------------------------

def test_element_tree():
    source = (EXAMPLES / "page.xml").read_text()
    assert vistrel.set_document(source, thread="py")
    nodes = vistrel.find_nodes({"nameMatch": ".+"}, thread="py")
    assert nodes and all(isinstance(n, dict) for n in nodes)
    cell = vistrel.find_node({"type": "Cell", "name": "Wi-Fi"}, thread="py")
    assert cell["name"] == "Wi-Fi"
    table = vistrel.node_parent(cell["nid"], thread="py")
    assert table is not None
    assert cell["nid"] in [c["nid"] for c in vistrel.node_children(table["nid"], thread="py")]
    assert vistrel.node_child(cell["nid"], 0, thread="py")["name"] == "Wi-Fi"
    assert vistrel.find_node({"name": "no such element"}, thread="py") is None
    with pytest.raises(TypeError):
        vistrel.find_nodes("name=x", thread="py")


# --- files, settings, gestures -----------------------------------------------------------------

def test_text_streams(tmp_path):
    path = tmp_path / "lines.txt"
    with vistrel.TextWriter(path) as writer:
        for line in ("alpha", "", "gamma"):
            assert writer.write(line)
    with vistrel.TextReader(path, chunk_size=2) as reader:
        assert list(reader) == ["alpha", "", "gamma"]
        reader.rewind()
        assert reader.next_line() == "alpha"
    with pytest.raises(ValueError):
        vistrel.TextReader(tmp_path / "missing.txt")


def test_settings_take_any_value(tmp_path, monkeypatch):
    monkeypatch.setenv("VISTREL_HOME", str(tmp_path))
    for value, text in ((5, "5"), ("5", "5"), (True, "1"), ("hello", "hello")):
        vistrel.save_config("k", value)
        assert vistrel.get_config("k") == text
    vistrel.save_config("list", [1, {"a": 2}])
    vistrel.remove_config("k")
    assert vistrel.get_config("k") is None
    with pytest.raises(TypeError):
        vistrel.save_config("k", object())


def test_gesture_converter_accumulates():
    converter = vistrel.GestureConverter()
    tap = {"finger1": [{"action": 0, "x": 10, "y": 20}, {"action": 1, "x": 10, "y": 20}]}
    assert len(converter.parse(tap, scale=2)) == 1
    second = converter.parse(tap, scale=2)
    assert len(second) == 2 and second[0]["actions"][0]["x"] == 5
    assert converter.parse("not a gesture") is None


def test_http_against_a_local_server():
    from http.server import BaseHTTPRequestHandler, HTTPServer

    class Echo(BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"ok " + self.path.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = HTTPServer(("127.0.0.1", 0), Echo)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    url = f"http://127.0.0.1:{server.server_port}/x"
    try:
        assert vistrel.http_get(url) == "ok /x"
        response = vistrel.request(url, data={"a": 1})
        assert response["statusCode"] == 200 and response["body"] == "ok /x?a=1"
        assert vistrel.http_get("http://127.0.0.1:1/nothing", timeout=500) is None
    finally:
        server.shutdown()


def test_protocol_reaches_every_operation():
    assert vistrel.protocol("Path.join", '["a", "b"]') == "a/b"
    with pytest.raises(ValueError):
        vistrel.protocol("noSuchOperation")
    assert json.loads(vistrel.raw.findColor("not json") or "null") is None


# --- threads and references --------------------------------------------------------------------

def test_searches_let_other_threads_run(screen):
    """A long search runs without the interpreter lock: the main thread keeps counting while the
    search is under way. (With the lock held through the call, the main thread would not run at
    all until it returned, however short the switch interval.)"""
    big = np.ascontiguousarray(np.tile(screen, (3, 3, 1)))
    image_id = vistrel.add_image(big)
    inside = threading.Event()
    done = threading.Event()
    took = []

    def search():
        import time
        inside.set()
        start = time.perf_counter()
        vistrel.find_multi_color(image_id, "FF00FF|00FF01|0100FF", "1|1|FF00FF")  # absent: all read
        took.append(time.perf_counter() - start)
        inside.clear()
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    try:
        worker = threading.Thread(target=search)
        worker.start()
        during = 0
        while not done.is_set():
            if inside.is_set():
                during += 1
        worker.join()
    finally:
        sys.setswitchinterval(interval)
        vistrel.remove_image(image_id)
    assert took[0] > 0.01, "the search must take long enough to be seen"
    assert during > 1000


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_image_is_kept_after_release():
    image = np.random.default_rng(1).integers(0, 255, (64, 64, 3), dtype=np.uint8)
    references = sys.getrefcount(image)
    for _ in range(200):  # warm up the allocator
        vistrel.remove_image(vistrel.add_image(image))
    before = resident_bytes()
    ids = []
    for _ in range(10_000):
        image_id = vistrel.add_image(image)
        ids.append(image_id)
        vistrel.remove_image(image_id)
    assert sys.getrefcount(image) == references
    assert all(vistrel.raw.isRecycled(i) == "ok" for i in ids[-10:])
    assert resident_bytes() - before < 8 << 20


# --- devices -----------------------------------------------------------------------------------

def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(ready, seconds=20):
    import time
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if ready():
            return True
        time.sleep(0.05)
    return False


def test_desktop_device_as_a_context_manager():
    import subprocess
    number = 40 + os.getpid() % 20
    while Path(f"/tmp/.X11-unix/X{number}").exists():
        number += 1
    display = f":{number}"
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert wait_until(lambda: Path(f"/tmp/.X11-unix/X{number}").exists())
        with vistrel.Desktop(display) as desktop:
            shot = desktop.screenshot()
            assert vistrel.width(shot) == 640 and vistrel.image(shot).shape == (480, 640, 3)
            assert desktop.window_size() == (640, 480)
            assert desktop.tap(10, 10)
            vistrel.remove_image(shot)
        with pytest.raises(ConnectionError):
            vistrel.Desktop(display, window="no such window")
    finally:
        server.terminate()
        server.wait()


def test_webdriver_device_as_a_context_manager():
    import subprocess
    import urllib.request
    port = free_port()
    driver = subprocess.Popen(["chromedriver", f"--port={port}", "--allowed-ips=127.0.0.1"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    endpoint = f"http://127.0.0.1:{port}"

    def ready():
        try:
            return b'"ready":true' in urllib.request.urlopen(endpoint + "/status", timeout=1).read()
        except OSError:
            return False

    capabilities = {"browserName": "chrome", "goog:chromeOptions": {
        "binary": "/usr/bin/chromium",
        "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
        "mobileEmulation": {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3}}}}
    try:
        assert wait_until(ready)
        with vistrel.WebDriver(endpoint, capabilities) as phone:
            assert phone.navigate((EXAMPLES / "live.html").as_uri())
            assert phone.scale() == 3.0
            shot = phone.screenshot()
            button = vistrel.find_color(shot, "00A86B")
            assert button and phone.tap(button[0].x + 30, button[0].y + 30)
            after = phone.screenshot()
            assert vistrel.find_color(after, "D81B60")
            assert phone.page_source(thread="web")
            # Found, with its rectangle in the page's CSS pixels.
            status = vistrel.find_node({"xpath": "//div[@id='status'][contains(., 'click 1')]"},
                                       thread="web")
            assert status["visible"] and status["bounds"]["right"] > status["bounds"]["left"]
            assert vistrel.find_node({"xpath": "//div[@id='status'][contains(., 'click 2')]"},
                                     thread="web") is None
        with pytest.raises(ConnectionError):
            vistrel.WebDriver(f"http://127.0.0.1:{free_port()}", capabilities, timeout_ms=2000)
    finally:
        driver.terminate()
        driver.wait()


# --- hostile input -----------------------------------------------------------------------------

class _SpoiledWebDriver:
    """A WebDriver server of our own on loopback whose answers a test spoils."""

    def __init__(self):
        import http.server
        self.viewport = [390, 844]
        self.rect = {"x": 0, "y": 0, "width": 390, "height": 844}
        self.session = "s1"
        self.seen = []
        shot_id = vistrel.add_image(np.full((844, 390, 3), 200, np.uint8))
        encoded = vistrel.protocol("getAutoImageData", shot_id)
        vistrel.remove_image(shot_id)
        self.screenshot = encoded["base64"]
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                owner.seen.append(self.command + " " + self.path)
                value = None
                if self.command == "POST" and self.path == "/session":
                    value = {"sessionId": owner.session, "capabilities": {}}
                elif self.path.endswith("/screenshot"):
                    value = owner.screenshot
                elif self.path.endswith("/execute/sync"):
                    value = owner.viewport
                elif self.path.endswith("/window/rect"):
                    value = owner.rect
                body = json.dumps({"value": value}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = do_DELETE = answer

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.endpoint = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def spoiled():
    server = _SpoiledWebDriver()
    yield server
    server.close()


def _array_cases():
    """Arrays the package must refuse before it copies or casts a pixel."""
    return [
        ("float64 pixels", lambda: np.full((4, 4, 3), 300.7), TypeError, "float64"),
        ("int16 pixels", lambda: np.full((4, 4, 3), -5, np.int16), TypeError, "int16"),
        ("int64 pixels", lambda: np.zeros((4, 4, 3), np.int64), TypeError, "int64"),
        ("bool pixels", lambda: np.zeros((4, 4, 3), bool), TypeError, "bool"),
        ("complex pixels", lambda: np.zeros((4, 4, 3), complex), TypeError, "complex"),
        ("a broadcast of 60000 x 60000", lambda: np.broadcast_to(np.uint8(7), (60000, 60000, 3)),
         ValueError, "larger than"),
        ("a view of 20000 x 20000", lambda: np.lib.stride_tricks.as_strided(
            np.zeros(3, np.uint8), (20000, 20000, 3), (0, 0, 1)), ValueError, "larger than"),
        ("two channels", lambda: np.zeros((4, 4, 2), np.uint8), TypeError, "channels"),
    ]


@pytest.mark.parametrize("what,make,error,named", _array_cases(), ids=[c[0] for c in _array_cases()])
def test_hostile_arrays_are_refused_before_any_copy(screen_id, what, make, error, named):
    before = resident_bytes()
    with pytest.raises(error, match=named):
        vistrel.add_image(make())
    with pytest.raises(error, match=named):
        vistrel.find_color(make(), "FF0000")
    assert resident_bytes() - before < 64 << 20, what
    assert vistrel.width(screen_id) == 1170  # the session still answers


def test_one_text_reader_shared_by_threads(tmp_path):
    """Regression: two threads reading one reader (or one closing it) crashed the process."""
    path = tmp_path / "lines.txt"
    path.write_text("".join(f"line {i}\n" for i in range(20_000)))
    reader = vistrel.TextReader(path, chunk_size=7)
    got = [[], []]

    def read(into):
        while (line := reader.next_line()) is not None:
            into.append(line)

    threads = [threading.Thread(target=read, args=(got[i],)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(got[0] + got[1], key=lambda l: int(l.split()[1])) == [f"line {i}" for i in range(20_000)]
    # One reading while another closes it: the reading ends, nothing breaks.
    reader = vistrel.TextReader(path, chunk_size=7)
    worker = threading.Thread(target=read, args=([],))
    worker.start()
    reader.close()
    worker.join()
    assert reader.next_line() is None


def test_matrix_views_are_read_only_and_searches_see_changed_copies(screen):
    """Regression: writing into the view of a stored matrix image left the search's kept levels
    stale (a search answered [] though the pixels held the template). Views are read-only now;
    a drawn-on copy is a new image and is searched as it is."""
    vistrel.use_matrix_mode(True)
    try:
        image_id = vistrel.add_image(screen)
        view = vistrel.image(image_id)
        with pytest.raises(ValueError):
            view[0, 0] = 0
        template = np.ascontiguousarray(screen[883:963, 61:181])
        assert vistrel.find_image(image_id, template)
        drawn = view.copy()
        drawn[1043:1123, 461:581] = template
        found = vistrel.find_image(drawn, template, limit=2)
        assert {(m.left, m.top) for m in found} == {(61, 883), (461, 1043)}
        vistrel.remove_image(image_id)
    finally:
        vistrel.use_matrix_mode(False)


def _webdriver_cases():
    """Spoiled server answers: each a failure value (never an exception), with its reason."""
    return [
        ("a viewport of 1e308 x 1e308", {"viewport": [1e308, 1e308]}),
        ("a viewport of 390 x 1e20", {"viewport": [390, 1e20]}),
        ("a negative viewport", {"viewport": [-390, -844]}),
        ("a viewport 1e-308 wide", {"viewport": [1e-308, 844]}),
        ("a viewport with a text in it", {"viewport": [390, "x"]}),
        ("a window width that is a text", {"viewport": None, "rect": {"width": "abc", "height": 1}}),
    ]


@pytest.mark.parametrize("what,spoils", _webdriver_cases(), ids=[c[0] for c in _webdriver_cases()])
def test_spoiled_webdriver_answers_are_failures_with_reasons(spoiled, screen_id, what, spoils):
    for key, value in spoils.items():
        setattr(spoiled, key, value)
    with vistrel.WebDriver(spoiled.endpoint, {}, timeout_ms=5000) as phone:
        assert phone.scale() is None, what
        assert phone.window_size() is None, what
        with pytest.raises(vistrel.DeviceError, match="viewport|window rectangle"):
            phone.tap(10, 10)
        assert not any(s.endswith("/actions") for s in spoiled.seen), what
    assert vistrel.width(screen_id) == 1170


def test_webdriver_session_ids_are_escaped(spoiled):
    spoiled.session = "../../admin?x=1"
    with vistrel.WebDriver(spoiled.endpoint, {}, timeout_ms=5000) as phone:
        assert phone.screenshot()
    assert "GET /session/..%2F..%2Fadmin%3Fx%3D1/screenshot" in spoiled.seen
    assert not any("/admin" in s and "%2F" not in s for s in spoiled.seen)
    with pytest.raises(ConnectionError, match="session id"):
        vistrel.WebDriver(spoiled.endpoint, session_id="..", timeout_ms=5000)
