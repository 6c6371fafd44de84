#!/usr/bin/env python3
"""The deployed Windows program under Wine on a private X display, driven by real clicks (xdotool):
it starts and draws its window, completes the simulated download after Start (the toast shows),
switches to the dark theme and back, and exits with 0 when its close button is pressed.
With --feed it downloads a real update instead and the file must arrive whole; with --serve-update
it first lays out an update in the directory with-nginx.sh serves and downloads it over https, the
server's certificate checked through Windows' own store (Schannel). With --close-only it
only starts, draws and closes, in the environment given with --environment NAME=VALUE (a renderer
asked for, say).

usage: program-under-wine.py SOURCE_DIR DEPLOYED_DIR [--screenshots DIR] [--feed URL --output DIR --expect FILE]
                             [--serve-update] [--close-only] [--environment NAME=VALUE]... [--prefix NAME]
"""

import argparse
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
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


# A Wine prefix of this test's own (each run of this script that may run beside another names its
# own): Wine's desktop process stays bound to the X display it started on, so a prefix shared with
# tests on another display would be left with a desktop on this display once it is gone. Its Wine
# server is ended with the test.
CACHE = os.environ.get("KORVANE_CACHE", os.path.expanduser("~/.cache/korvane"))


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Program:
    def __init__(self, source_dir, deployed, display, prefix, arguments, environment):
        env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, KORVANE_PROBE_FRAMES="1", **environment)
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
    parser.add_argument("--close-only", action="store_true")
    parser.add_argument("--environment", action="append", default=[])
    parser.add_argument("--prefix", default="wine-own-display")
    parser.add_argument("--serve-update", action="store_true")
    options = parser.parse_args()
    prefix = os.path.join(CACHE, options.prefix)
    payload = None
    if options.serve_update:
        payload, output = serve_update()
        options.feed = os.environ["KORVANE_NGINX_HTTPS"] + "/feed.json"
        options.output = windows_path(output)
        options.expect = os.path.join(output, "update.bin")

    screen = xscreen.Screen()
    trusted = None
    try:
        if options.serve_update:
            trusted = trust_test_ca(options.source_dir, screen.display, prefix)
        arguments = ["--feed", options.feed, "--output", options.output] if options.feed else []
        environment = dict(setting.split("=", 1) for setting in options.environment)
        program = Program(options.source_dir, options.deployed, screen.display, prefix, arguments, environment)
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
        if options.close_only:
            close(program, click)
            print("started, drew its window and closed with 0")
            return
        before = shot(TOAST)
        click(START)
        if options.feed:
            # Start is enabled once the feed is read: pressed again until the download begins.
            def arrived():
                if os.path.exists(options.expect) or any(name.endswith(".part") for name in os.listdir(
                        os.path.dirname(options.expect)) if os.path.isdir(os.path.dirname(options.expect))):
                    return True
                click(START)
                return False
            wait_for(arrived, 60, "the download did not begin")
            wait_for(lambda: os.path.exists(options.expect), 120, "the update did not arrive")
            if payload is not None:
                with open(options.expect, "rb") as arrived_file:
                    if arrived_file.read() != payload:
                        fail("the update arrived with other bytes than were served")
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

        close(program, click)
        print("started, downloaded, switched the theme and closed with 0")
    finally:
        if trusted:
            wine(options.source_dir, screen.display, prefix, "reg", "delete", trusted, "/f")
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), check=False)
        screen.close()
        if options.serve_update:
            shutil.rmtree(os.path.dirname(options.expect), ignore_errors=True)


def wine(source_dir, display, prefix, *arguments):
    subprocess.run([os.path.join(os.path.abspath(source_dir), "scripts/windows/wine.sh"), *arguments],
                   env=dict(os.environ, DISPLAY=display, WINEPREFIX=prefix), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def trust_test_ca(source_dir, display, prefix):
    """The test's certificate authority in the prefix's root store for the user, kept in the
    registry as Windows keeps it: the key is its SHA-1, the blob the certificate as a serialized
    property (CERT_CERT_PROP_ID, X509_ASN_ENCODING, length, DER). Returns the key."""
    ca = os.environ["KORVANE_TEST_CA"]
    ca = ca[2:].replace("\\", "/") if ca.startswith("Z:") else ca
    der = subprocess.run(["openssl", "x509", "-in", ca, "-outform", "DER"], check=True, capture_output=True).stdout
    key = "HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + hashlib.sha1(der).hexdigest().upper()
    blob = (struct.pack("<III", 32, 1, len(der)) + der).hex()
    wine(source_dir, display, prefix, "reg", "add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", blob, "/f")
    return key


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def serve_update():
    """A 4 MiB update and its feed in the served directory; returns the bytes and an empty output
    directory for them."""
    root = os.environ["KORVANE_NGINX_ROOT"]
    root = root[2:].replace("\\", "/") if root.startswith("Z:") else root
    payload = os.urandom(4 * 1024 * 1024 + 5)
    with open(os.path.join(root, "update.bin"), "wb") as out:
        out.write(payload)
    feed = {"version": "12.0.1", "url": "update.bin", "size": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest()}
    with open(os.path.join(root, "feed.json"), "w") as out:
        json.dump(feed, out)
    output = tempfile.mkdtemp(prefix="korvane-wine-update-")
    return payload, output


def close(program, click):
    """Presses the close button: the program must exit with 0 within 30 s (about 2 s under Wine)."""
    click(CLOSE)
    try:
        code = program.process.wait(30)
    except subprocess.TimeoutExpired:
        program.process.kill()
        fail("the program kept running after its close button was pressed")
    if code != 0:
        fail(f"the program exited with {code}")


if __name__ == "__main__":
    main()
