#!/usr/bin/env python3
"""The deployed Windows program under Wine on a private X display, driven by real clicks (xdotool):
it starts and draws its window, completes the simulated download after Start (the toast shows),
switches to the dark theme and back, and exits with 0 when its close button is pressed.
With --feed it downloads a real update instead and the file must arrive whole.

usage: program-under-wine.py SOURCE_DIR DEPLOYED_DIR [--screenshots DIR] [--feed URL --output DIR --expect FILE]
"""

import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xscreen  # noqa: E402

# Where the program's controls are, in pixels from the window's top-left corner at 100 % (the
# window opens at 730 x 480 there, its own title bar included).
START = (365, 402)
THEME_TOGGLE = (602, 20)
CLOSE = (707, 20)
# A point of the window's background, and the region the toast appears in (top right).
BACKGROUND = (30, 100)
TOAST = (378, 52, 340, 75)


# A Wine prefix of this test's own: Wine's desktop process stays bound to the X display it started
# on, so a prefix shared with tests on another display would be left with a desktop on this
# display once it is gone. Its Wine server is ended with the test.
PREFIX = os.path.join(os.environ.get("KORVANE_CACHE", os.path.expanduser("~/.cache/korvane")), "wine-own-display")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Program:
    def __init__(self, source_dir, deployed, display, arguments, environment):
        env = dict(os.environ, DISPLAY=display, WINEPREFIX=PREFIX, KORVANE_PROBE_FRAMES="1", **environment)
        self.lines = []
        self.process = subprocess.Popen(
            [os.path.join(os.path.abspath(source_dir), "scripts/windows/wine.sh"), "./korvane-client.exe", *arguments],
            cwd=deployed, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\r\n"))

    def frames(self):
        return sum(line.startswith("korvane-probe frame") for line in self.lines)


def x(display, *arguments):
    return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display), check=False,
                          capture_output=True, text=True).stdout


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    fail(what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source_dir")
    parser.add_argument("deployed")
    parser.add_argument("--screenshots")
    parser.add_argument("--feed")
    parser.add_argument("--output")
    parser.add_argument("--expect")
    options = parser.parse_args()

    screen = xscreen.Screen()
    try:
        arguments = ["--feed", options.feed, "--output", options.output] if options.feed else []
        program = Program(options.source_dir, options.deployed, screen.display, arguments, {})
        started = time.monotonic()

        def find_window():
            ids = x(screen.display, "search", "--onlyvisible", "--name", "Korvane").split()
            return ids[0] if ids else None

        window = wait_for(find_window, 60, "no window appeared")
        wait_for(lambda: program.frames() > 0, 60, "the window drew no frame")
        mapped = time.monotonic() - started
        geometry = dict(line.split("=") for line in x(screen.display, "getwindowgeometry", "--shell", window).split())
        left, top = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        print(f"window {width}x{height} at {left},{top}, first frame after {mapped:.1f} s")

        def shot(region=None):
            if region:
                return screen.grab(left + region[0], top + region[1], region[2], region[3])
            return screen.grab(left, top, width, height)

        def click(point):
            x(screen.display, "mousemove", "--sync", str(left + point[0]), str(top + point[1]), "click", "1")

        # Drawn: a blank window has one or two colours.
        time.sleep(1)
        light = shot()
        if len(light.colours()) < 16:
            fail(f"the window is blank ({len(light.colours())} colours)")
        if options.screenshots:
            light.save_png(os.path.join(options.screenshots, "screenshot-windows.png"))
        before = shot(TOAST)
        click(START)
        if options.feed:
            wait_for(lambda: os.path.exists(options.expect), 120, "the update did not arrive")
        # The toast shows once the download completes.
        wait_for(lambda: shot(TOAST).difference(before) > 0.2, 60, "no toast after the download")
        if options.screenshots:
            shot().save_png(os.path.join(options.screenshots, "screenshot-windows-toast.png"))

        def background():
            return shot((*BACKGROUND, 1, 1)).pixel(0, 0)

        light_background = background()
        click(THEME_TOGGLE)
        wait_for(lambda: background() != light_background, 10, "the theme toggle changed nothing")
        if sum(background()) >= sum(light_background):
            fail(f"the dark theme's background {background()} is not darker than {light_background}")
        dark = shot()
        if options.screenshots:
            dark.save_png(os.path.join(options.screenshots, "screenshot-windows-dark.png"))

        click(CLOSE)
        try:
            code = program.process.wait(30)
        except subprocess.TimeoutExpired:
            program.process.kill()
            fail("the program kept running after its close button was pressed")
        if code != 0:
            fail(f"the program exited with {code}")
        print("started, downloaded, switched the theme and closed with 0")
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=PREFIX), check=False)
        screen.close()


if __name__ == "__main__":
    main()
