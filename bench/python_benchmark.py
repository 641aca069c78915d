#!/usr/bin/python3
"""The Python package against the engine underneath, in one run: a pixel read, a full colour
scan (beside the same scan from C++, bench/colour_benchmark in the same run), adding a 1170 x 2532
screenshot, and two threads searching two screenshots against one.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_benchmark.py build
"""

import json
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

import vistrel

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build")


def median_seconds(run, repeats=15, number=1):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(number):
            run()
        times.append((time.perf_counter() - start) / number)
    return statistics.median(times)


def cpp_find_color_absent_us():
    """The C++ benchmark of the same scan (order 1), run now."""
    out = subprocess.run([str(BUILD / "bench" / "colour_benchmark"),
                          "--benchmark_filter=BM_FindColorAbsent/orz:1$",
                          "--benchmark_repetitions=15", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    runs = json.loads(out)["benchmarks"]
    return next(b["real_time"] for b in runs if b.get("aggregate_name") == "median")


def main():
    screen = vistrel.image(vistrel.add_image(ROOT / "examples" / "screen.png"))
    image_id = vistrel.add_image(screen)

    pixel = median_seconds(lambda: vistrel.pixel(image_id, 100, 1420), number=100_000) * 1e6
    python_scan = median_seconds(lambda: vistrel.find_color(image_id, "FF00FF", order=1), repeats=31) * 1e6
    cpp_scan = cpp_find_color_absent_us()
    add = median_seconds(lambda: vistrel.remove_image(vistrel.add_image(screen)), repeats=31) * 1e3
    vistrel.use_matrix_mode(True)
    add_matrix = median_seconds(lambda: vistrel.remove_image(vistrel.add_image(screen)), repeats=31) * 1e3
    vistrel.use_matrix_mode(False)

    # Two rendered pages, each searched 40 times for crops of its own: one thread, then two at once.
    pages = {}
    for name in ("settings", "shop"):
        page = vistrel.add_image(ROOT / "tests" / "data" / "pages" / f"{name}@3x.png")
        crops = [vistrel.clip(page, (x, y, 120, 80)) for x, y in ((93, 812), (300, 1500), (600, 2100))]
        pages[page] = crops

    def searches(target, count=40):
        crops = pages[target]
        for i in range(count):
            vistrel.find_image(target, crops[i % len(crops)])

    first, second = pages
    one = median_seconds(lambda: (searches(first), searches(second)), repeats=5)

    def two_threads():
        workers = [threading.Thread(target=searches, args=(t,)) for t in (first, second)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()

    two = median_seconds(two_threads, repeats=5)

    print(f"pixel from Python:                {pixel:8.2f} us per call (target <= 2)")
    print(f"find_color full scan from Python: {python_scan:8.1f} us")
    print(f"the same scan from C++:           {cpp_scan:8.1f} us   Python / C++ = {python_scan / cpp_scan:.3f} "
          "(target <= 1.05)")
    print(f"add a 1170 x 2532 screenshot:     {add:8.2f} ms pixel form, {add_matrix:.2f} ms matrix form "
          "(target <= 2)")
    print(f"80 picture searches, one thread:  {one * 1e3:8.1f} ms; two threads: {two * 1e3:.1f} ms; "
          f"speed-up {one / two:.2f} (target >= 1.8)")


main()
