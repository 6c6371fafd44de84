#!/usr/bin/python3
"""Checks the program the way a screen reader or a magnifier meets it: through AT-SPI.

Usage: atspi_check.py SCENE_PROGRAM
       atspi_check.py --window CLIENT_PROGRAM

The first form runs SCENE_PROGRAM (tests/ui/a11y_scene) and checks the kit's buttons. The second
starts a reparenting window manager (openbox), runs the client and checks that the window's
accessible frame reports the place where the X server has the window, at start and after it has
been moved, and that a click on the title bar that does not drag leaves the window where it is.
Either talks to the program over the accessibility bus with pyatspi. It needs an X display and a
session bus, so it runs as
    xvfb-run -a dbus-run-session -- atspi_check.py ...
with QT_QPA_PLATFORM=xcb and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in the environment.

The scene prints "clicked <name>" for each click. A press through AT-SPI is handled before
its reply comes back, so the line it causes is written by then; pressing another button
afterwards and reading up to that button's line shows that nothing else was clicked, and the
end of the program's output after it quits shows the same for the last press.
"""

import os
import queue
import subprocess
import sys
import threading
import time

START_TIMEOUT = 60.0  # seconds for the scene to appear on the bus (slow under AddressSanitizer)
STEP_TIMEOUT = 15.0  # seconds for any one answer or output line
POLL_INTERVAL = 0.05


class CheckFailed(Exception):
    pass


try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import GLib
    import pyatspi
except (ImportError, ValueError) as error:
    print(f"FAIL: pyatspi is not available ({error}); scripts/install-deps.sh installs "
          "python3-pyatspi", file=sys.stderr)
    sys.exit(1)


def wait_for(what, condition, timeout, scene=None):
    """Polls `condition` until it returns something true; fails naming `what` otherwise, or as
    soon as `scene` has ended."""
    deadline = time.monotonic() + timeout
    while True:
        if scene is not None and scene.process.poll() is not None:
            scene.error_reader.join(timeout=STEP_TIMEOUT)
            raise CheckFailed(f"the scene ended (exit code {scene.process.returncode}) while "
                              f"waiting for {what}")
        try:
            result = condition()
        except GLib.Error:  # the tree changed under us while it was read
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise CheckFailed(f"timed out after {timeout:.0f} s waiting for {what}")
        pump_events()
        time.sleep(POLL_INTERVAL)


def pump_events():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def buttons_of(node):
    """Every button under `node`, in tree order."""
    found = [node] if node.getRoleName() in ("push button", "check box", "toggle button") else []
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            found += buttons_of(child)
    return found


def states_of(node):
    return set(node.getState().getStates())


def describe_states(states):
    return ", ".join(sorted(pyatspi.stateToString(state) for state in states)) or "none"


def press(node, action_name):
    action = node.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if action_name not in names:
        raise CheckFailed(f"{node.name!r} offers no {action_name!r} action (it has {names})")
    action.doAction(names.index(action_name))


class Scene:
    """The scene program, its output lines and its warnings."""

    def __init__(self, program):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen(
            [program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=env, text=True)
        self.lines = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read_output, daemon=True).start()
        self.error_reader = threading.Thread(target=self._read_errors, daemon=True)
        self.error_reader.start()

    def _read_output(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)  # end of output

    def _read_errors(self):
        for line in self.process.stderr:
            sys.stderr.write(line)  # the test runner judges these too
            self.errors.append(line.rstrip("\n"))

    def expect_line(self, expected, after):
        try:
            line = self.lines.get(timeout=STEP_TIMEOUT)
        except queue.Empty:
            raise CheckFailed(f"after {after}: no output line within {STEP_TIMEOUT:.0f} s, "
                              f"expected {expected!r}") from None
        if line != expected:
            got = "the end of the output" if line is None else repr(line)
            raise CheckFailed(f"after {after}: expected {expected!r}, got {got}")

    def quit(self):
        """Closes the scene's input, which ends it; returns its exit code."""
        self.process.stdin.close()
        try:
            return self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"the scene did not end within {STEP_TIMEOUT:.0f} s after its "
                              "input closed") from None
        finally:
            self.error_reader.join(timeout=STEP_TIMEOUT)

    def rest_of_output(self):
        rest = []
        while True:
            try:
                line = self.lines.get(timeout=STEP_TIMEOUT)
            except queue.Empty:
                raise CheckFailed("the scene's output did not end after it quit") from None
            if line is None:
                return rest
            rest.append(line)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Events:
    """State and name changes that the scene announces, as a screen reader would hear them."""

    def __init__(self):
        self.seen = []
        self.kinds = ("object:state-changed:enabled", "object:state-changed:sensitive",
                      "object:state-changed:checked", "object:property-change:accessible-name")
        for kind in self.kinds:
            pyatspi.Registry.registerEventListener(self._on_event, kind)

    def _on_event(self, event):
        self.seen.append((event.type, event.source, event.detail1))

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._on_event, kind)

    def expect(self, kind, source, detail, after):
        wait_for(f"the event {kind} ({detail}) from {source.name!r} after {after}",
                 lambda: (kind, source, detail) in self.seen, STEP_TIMEOUT)


def expect_states(node, present, absent, when):
    states = states_of(node)
    missing = {state for state in present if state not in states}
    unexpected = {state for state in absent if state in states}
    if missing or unexpected:
        raise CheckFailed(
            f"{node.name!r} {when}: states are [{describe_states(states)}]; missing "
            f"[{describe_states(missing)}], should not have [{describe_states(unexpected)}]")


def expect_role(node, roles):
    if node.getRoleName() not in roles:
        raise CheckFailed(f"{node.name!r} has the role {node.getRoleName()!r}, expected one of {roles}")


def run_checks(scene, events):
    application = wait_for("the scene to register on the accessibility bus",
                           lambda: find_application(scene.process.pid), START_TIMEOUT, scene)
    application.set_cache_mask(0)  # ask the program itself each time, not libatspi's cache
    found = wait_for("the scene's three buttons on the bus",
                     lambda: (lambda found: found if len(found) >= 3 else None)(
                         buttons_of(application)), START_TIMEOUT, scene)
    names = [button.name for button in found]
    if names != ["Stop", "Download", "Start"]:
        raise CheckFailed(f"the buttons are named {names}, expected ['Stop', 'Download', 'Start']")
    stop, download, start = found

    enabled = {pyatspi.STATE_ENABLED, pyatspi.STATE_SENSITIVE}
    expect_role(stop, ("push button",))
    expect_role(download, ("push button",))
    expect_role(start, ("check box",))
    expect_states(stop, present=enabled | {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE},
                  absent=set(), when="at start")
    expect_states(download, present=set(), absent=enabled, when="while disabled")
    # Qt's bridge sends no CHECKABLE state; the check-box role says as much.
    expect_states(start, present=enabled, absent={pyatspi.STATE_CHECKED}, when="at start")
    if download.parent is None or download.parent.getRoleName() != "frame":
        raise CheckFailed("the buttons' parent is not the window's frame")

    # A disabled button ignores Press; the next line is Stop's own, from its one click.
    press(download, "Press")
    press(stop, "Press")
    scene.expect_line("clicked Stop", after="pressing the disabled 'Download', then 'Stop'")

    # Pressing Start checks it (so its name becomes "Pause") and enables Download; no second
    # "clicked Stop" came first.
    press(start, "Press")
    scene.expect_line("clicked Start", after="pressing 'Start'")
    events.expect("object:state-changed:checked", start, 1, after="pressing 'Start'")
    events.expect("object:state-changed:enabled", download, 1, after="'Start' was checked")
    expect_states(start, present={pyatspi.STATE_CHECKED}, absent=set(), when="after its press")
    if start.name != "Pause":
        raise CheckFailed(f"the checked start button is called {start.name!r}, expected 'Pause'")
    expect_states(download, present=enabled, absent=set(), when="once 'Start' is checked")

    press(download, "Press")
    scene.expect_line("clicked Download", after="pressing the enabled 'Download'")

    # Toggle unchecks Start and disables Download again.
    press(start, "Toggle")
    scene.expect_line("clicked Start", after="toggling 'Pause'")
    expect_states(start, present=set(), absent={pyatspi.STATE_CHECKED}, when="after its toggle")
    expect_states(download, present=set(), absent=enabled, when="once 'Start' is unchecked")
    events.expect("object:state-changed:enabled", download, 0, after="'Start' was unchecked")
    press(download, "Press")

    exit_code = scene.quit()
    rest = scene.rest_of_output()
    if rest:
        raise CheckFailed(f"unexpected output at the end (a second click, or a click while "
                          f"disabled): {rest}")
    if exit_code != 0:
        raise CheckFailed(f"the scene ended with exit code {exit_code}")
    if scene.errors:
        raise CheckFailed(f"the scene wrote to standard error: {scene.errors}")


class WindowManager:
    """openbox on the test's display: it reparents each window into a frame of its own, as the
    window managers of most X11 desktops do."""

    def __init__(self):
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the display",
                 lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x_output("xprop", "-root"),
                 START_TIMEOUT)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def x_output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def x_window_of(pid):
    """The X window that shows the program's main window (the one with the program's title)."""
    for window in x_output("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        if x_output("xdotool", "getwindowname", window).strip() == "Korvane.Client":
            return window
    return None


def x_geometry(window):
    """The window's place on the screen as the X server has it: x, y, width, height."""
    fields = {}
    for line in x_output("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    try:
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))
    except (KeyError, ValueError):
        return None


def desktop_extents(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (extents.x, extents.y, extents.width, extents.height)


def find_frame(application):
    for index in range(application.childCount):
        child = application.getChildAtIndex(index)
        if child is not None and child.getRoleName() == "frame":
            return child
    return None


def find_named(node, name):
    if node.name == name:
        return node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        found = find_named(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def expect_frame_at(frame, button, window, when):
    """The frame reports what the X server has, and a button lies inside it."""
    geometry = wait_for(f"the X window's geometry {when}", lambda: x_geometry(window), STEP_TIMEOUT)
    try:
        wait_for(f"the frame to report {geometry} {when}",
                 lambda: desktop_extents(frame) == geometry, STEP_TIMEOUT)
    except CheckFailed:
        raise CheckFailed(f"{when}: the frame reports {desktop_extents(frame)} (x, y, width, "
                          f"height on the desktop), the X server has the window at {geometry}") from None
    x, y, width, height = desktop_extents(button)
    if not (geometry[0] <= x and x + width <= geometry[0] + geometry[2]
            and geometry[1] <= y and y + height <= geometry[1] + geometry[3]):
        raise CheckFailed(f"{when}: the button {button.name!r} reports {(x, y, width, height)}, "
                          f"outside the window at {geometry}")
    return geometry


def screen_size():
    for line in x_output("xwininfo", "-root").splitlines():
        key, _, value = line.strip().partition(":")
        if key == "Width":
            width = int(value)
        elif key == "Height":
            height = int(value)
    return width, height


def run_window_checks(client):
    application = wait_for("the client to register on the accessibility bus",
                           lambda: find_application(client.process.pid), START_TIMEOUT, client)
    application.set_cache_mask(0)
    frame = wait_for("the client's frame on the bus", lambda: find_frame(application),
                     START_TIMEOUT, client)
    button = wait_for("the 'Download' button on the bus", lambda: find_named(frame, "Download"),
                      START_TIMEOUT, client)
    window = wait_for("the client's X window", lambda: x_window_of(client.process.pid),
                      START_TIMEOUT, client)

    x, y, width, height = expect_frame_at(frame, button, window, "at start")
    screen_width, screen_height = screen_size()
    if abs(2 * x + width - screen_width) > 1 or abs(2 * y + height - screen_height) > 1:
        raise CheckFailed(f"the window at {(x, y, width, height)} is not centred on the "
                          f"{screen_width} x {screen_height} screen")

    hints = x_output("xprop", "-id", window, "WM_NORMAL_HINTS")
    for limit in ("minimum", "maximum"):
        if f"program specified {limit} size: {width} by {height}" not in hints:
            raise CheckFailed(f"the window of {width} x {height} does not tell the window manager "
                              f"that this is its {limit} size: {hints}")

    # Moved by the window manager, as the keyboard or another program would move it.
    subprocess.run(["xdotool", "windowmove", window, "40", "30"], check=True)
    wait_for("the window manager to move the window",
             lambda: (x_geometry(window) or (0, 0))[:2] == (40, 30), STEP_TIMEOUT)
    x, y, width, height = expect_frame_at(frame, button, window, "after a move to (40, 30)")

    # A click on the title bar, press and release at one spot, starts no move: the pointer
    # going on afterwards with no button held leaves the window where it is.
    title_x, title_y = x + width // 2, y + 20
    subprocess.run(["xdotool", "mousemove", "--sync", str(title_x), str(title_y), "click", "1"],
                   check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "mousemove", "--sync", str(title_x + 150), str(title_y + 120)],
                   check=True)
    time.sleep(0.5)
    pump_events()
    if x_geometry(window) != (x, y, width, height):
        raise CheckFailed(f"after a click on the title bar and a move of the pointer with no "
                          f"button held, the window went from {(x, y, width, height)} to "
                          f"{x_geometry(window)}")

    # A drag of the title bar moves the window with the pointer (the window manager takes it
    # over once the pointer has gone past the drag threshold), and the frame follows.
    subprocess.run(["xdotool", "mousemove", "--sync", str(title_x), str(title_y), "mousedown", "1"],
                   check=True)
    for step in range(1, 11):
        subprocess.run(["xdotool", "mousemove", "--sync", str(title_x + 10 * step),
                        str(title_y + 6 * step)], check=True)
        time.sleep(0.03)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    def followed():
        moved_x, moved_y = (x_geometry(window) or (x, y))[:2]
        return 70 <= moved_x - x <= 100 and 30 <= moved_y - y <= 60
    wait_for("the window to follow the drag", followed, STEP_TIMEOUT)
    time.sleep(0.3)
    expect_frame_at(frame, button, window, "after a drag of the title bar")

    client.kill()
    if client.errors:
        raise CheckFailed(f"the client wrote to standard error: {client.errors}")


def check_window(program):
    manager = WindowManager()
    client = Scene(program)
    try:
        run_window_checks(client)
    finally:
        client.kill()
        manager.stop()
    print("PASS: the window's place over AT-SPI matches the X server's, at start and after moves")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--window":
        try:
            check_window(sys.argv[2])
        except CheckFailed as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
        except GLib.Error as error:
            print(f"FAIL: AT-SPI call failed: {error}", file=sys.stderr)
            return 1
        return 0
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    scene = Scene(sys.argv[1])
    events = Events()
    try:
        run_checks(scene, events)
    except CheckFailed as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    except GLib.Error as error:
        print(f"FAIL: AT-SPI call failed: {error}", file=sys.stderr)
        return 1
    finally:
        events.close()
        scene.kill()
    print("PASS: names, roles, states, events and presses of the kit's buttons over AT-SPI")
    return 0


if __name__ == "__main__":
    sys.exit(main())
