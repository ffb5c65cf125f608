#!/usr/bin/env python3
"""Desktop tests of the real application under its own Xvfb, checked from outside.

Usage: desktop_test.py <case> <orbitcast> <orbitcast-probe> <recording-daemon> <orbitcast-daemon> <screenshot-dir>

Each case copies an application next to a stand-in daemon, the real daemon or none into a temporary folder, runs it
with a temporary HOME and XDG_DATA_HOME, and checks the files, the daemon's record or its stored presets, the window,
the exit status and screenshots: what only the window shows (its class, icon, menu shortcuts, closing). The page is
driven with real pointer and key events; its controls are found on the screenshot by the theme's colours. The page's
own work in the application is tested through WebDriver, in frontend/app-tests/. The case `installed` installs the build directory (the last argument) into a
temporary prefix with `cmake --install` and runs the installed application instead of a copy. The environment
variable ORBITCAST_PROJECT_VERSION holds the project's version (CMakeLists.txt), which the application answers.
"""

import http.server
import configparser
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import urllib.error
import urllib.request

SCREEN = (1280, 800)
# Wide enough for the three-column layout, where the preset panel sits at the top right.
WIDE_SCREEN = (1600, 1000)
CANVAS_WELL = (0x0C, 0x15, 0x1D)  # the stage behind the boxes, and the other input wells
SELECTION = (0xFB, 0xBF, 0x24)  # the selected box's border and handles
PRIMARY_BUTTON = (0xF7, 0xC8, 0x5C)  # enabled New, Capture, Import, Update, Export
DISCARD_BUTTON = (0xEF, 0x73, 0x73)  # Discard in the page's question about unsaved changes
BOX_OUTLINES = [(139, 94, 60), (201, 90, 90), (217, 143, 61), (215, 185, 75)]
DAEMON_PORT = 8090
SKIPPED = 77  # the exit status ctest takes for a skipped test
DAEMON_URL = f"http://127.0.0.1:{DAEMON_PORT}/api/v1"
PROBE_PORT = 47311
SETUP_FAILURE = "Failed to setup app: error encountered during setup hook: "


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.2)
    raise Failure(f"timed out after {timeout} s waiting for {what}")


class Display:
    """Xvfb on a free display number, with openbox so that the window can be maximised."""

    def __init__(self, size=SCREEN):
        self.size = size

    def __enter__(self):
        # A number whose socket file no other server holds: servers in other network namespaces (as tests are run
        # beside each other) do not see each other's numbers, and the page's sandboxed process reaches the display
        # only through that file.
        for number in random.sample(range(100, 1000), 50):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            read_end, write_end = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
                 "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as numbers:
                ready = numbers.readline().strip() == str(number)
            if ready:
                break
            self.xvfb.wait()
        else:
            raise Failure("Xvfb found no free display number")
        self.name = f":{number}"
        self.socket = f"/tmp/.X11-unix/X{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def __exit__(self, *_):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.strip()

    def window(self):
        ids = self.xdotool("search", "--onlyvisible", "--name", "^Orbitcast$").split()
        return ids[-1] if ids else None

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            name, _, value = line.partition("=")
            values[name] = int(value)
        return values

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        return Screen(raw, self.size)

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def drag(self, start, end, steps=12):
        """A press, a movement in steps and a release, as a hand would make them."""
        self.xdotool("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.xdotool("mousemove", str(x), str(y))
            time.sleep(0.02)
        self.xdotool("mouseup", "1")

    def focus_page_and_press(self, keys):
        # Synthetic key events are ignored by the toolkit: give the page real focus with a click, then type.
        self.xdotool("mousemove", str(self.size[0] // 2), str(self.size[1] // 2), "click", "1")
        time.sleep(0.3)
        self.xdotool("key", keys)


class Workspace:
    """A temporary HOME and XDG_DATA_HOME, and a folder holding a copy of the application."""

    def __init__(self, app, daemon):
        self.root = tempfile.mkdtemp(prefix="orbitcast-desktop-")
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.root, "data")
        self.records = os.path.join(self.root, "records")
        self.app_dir = os.path.join(self.root, "app")
        for folder in (self.home, self.records, self.app_dir):
            os.makedirs(folder)
        self.app = os.path.join(self.app_dir, "orbitcast")
        if app:
            shutil.copy2(app, self.app)
        if daemon:
            shutil.copy2(daemon, os.path.join(self.app_dir, "orbitcast-daemon"))
        self.app_data = os.path.join(self.data_home, "com.orbitcast.desktop")
        self.daemon_pids = []

    def install(self, build_dir):
        """Installs the build into a prefix in this workspace; the application then starts from its command on
        PATH and its daemon lies in the installed program folder."""
        self.prefix = os.path.join(self.root, "prefix")
        installed = subprocess.run(["cmake", "--install", build_dir, "--prefix", self.prefix], capture_output=True,
                                   text=True)
        check(installed.returncode == 0, f"cmake --install failed: {installed.stdout}{installed.stderr}")
        self.app = os.path.join(self.prefix, "bin", "orbitcast")
        self.app_dir = os.path.join(self.prefix, "lib", "orbitcast")

    def environment(self, display, env=None):
        return {**display.env, "HOME": self.home, "XDG_DATA_HOME": self.data_home,
                "ORBITCAST_TEST_RECORD_DIR": self.records, **(env or {})}

    def start(self, display, args=(), wrapper=(), env=None):
        """Starts the application, through `wrapper` (a command that runs the command after it) when given,
        with `env` added to its environment."""
        for name in os.listdir(self.records):
            os.remove(os.path.join(self.records, name))
        env = self.environment(display, env)
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "w")
        return subprocess.Popen([*wrapper, self.app, *args], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=self.stderr, preexec_fn=lambda: os.umask(0o022))

    def record(self, name):
        path = os.path.join(self.records, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line) or {"": ""}

    def wait_for_daemon(self):
        started = wait_until("the daemon to start", lambda: self.record("daemon-started"), 30)
        self.daemon_pids.append(int(started["pid"]))
        return started

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path) as f:
            return f.read()

    def daemons(self):
        """The pids of daemons started from this workspace's copy, which outlive the application."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.readlink(f"/proc/{entry}/exe").startswith(self.app_dir + "/"):
                    found.append(int(entry))
            except OSError:
                pass
        return found

    def cleanup(self):
        for pid in set(self.daemon_pids + self.daemons()):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


class Screen:
    """A screenshot as raw RGB, with the searches the cases need."""

    def __init__(self, raw, size):
        self.raw = raw
        self.width, self.height = size

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.raw[offset:offset + 3])

    def points(self, colour, step=2, region=None, tolerance=0):
        """The pixels of one colour; a tolerance (summed over the channels) admits smoothed edges."""
        left, top, right, bottom = region or (0, 0, self.width, self.height)
        if not tolerance:
            return [(x, y) for y in range(top, bottom, step) for x in range(left, right, step)
                    if self.pixel(x, y) == colour]
        return [(x, y) for y in range(top, bottom, step) for x in range(left, right, step)
                if sum(abs(a - b) for a, b in zip(self.pixel(x, y), colour)) <= tolerance]

    def share(self, colour, top=0):
        """The share of the screen below `top` that has exactly this colour."""
        total = ((self.height - top) // 4) * (self.width // 4)
        return len(self.points(colour, 4, (0, top, self.width, self.height))) / total

    def bounds(self, colour, region=None):
        found = self.points(colour, 1, region)
        if not found:
            return None
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return min(xs), min(ys), max(xs), max(ys)

    def filled_areas(self, colour, step=2):
        """Bounding boxes (left, top, right, bottom) of solid areas of one colour, such as button faces: text
        in the colour and thin outlines are left out."""
        points = set(self.points(colour, step))
        areas = []
        while points:
            todo = [points.pop()]
            members = []
            while todo:
                x, y = todo.pop()
                members.append((x, y))
                for dx in (-step, 0, step):
                    for dy in (-step, 0, step):
                        neighbour = (x + dx, y + dy)
                        if neighbour in points:
                            points.remove(neighbour)
                            todo.append(neighbour)
            xs, ys = [x for x, _ in members], [y for _, y in members]
            left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
            width, height = right - left + step, bottom - top + step
            if width >= 30 and height >= 14 and len(members) * step * step >= 0.5 * width * height:
                areas.append((left, top, right, bottom))
        return sorted(areas, key=lambda area: (area[1] // 8, area[0]))


def centre(area):
    return (area[0] + area[2]) // 2, (area[1] + area[3]) // 2


def window_class(display, window):
    """The instance and class names of WM_CLASS, as a desktop shell matches them with StartupWMClass."""
    text = subprocess.run(["xprop", "-id", window, "-notype", "WM_CLASS"], env=display.env, capture_output=True,
                          text=True).stdout
    return re.findall(r'"([^"]*)"', text)


def window_icons(display, window):
    """The window's _NET_WM_ICON images as {(width, height): [ARGB pixel, ...]}."""
    text = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                          env=display.env, capture_output=True, text=True).stdout
    values = [int(value) for value in re.findall(r"\d+", text.partition("=")[2])]
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def check_own_icon(display, window):
    """The window carries the application's icon in the usual sizes: a rounded tile (transparent corners) with the
    editor's yellow selection handles on it."""
    icons = window_icons(display, window)
    check({(16, 16), (32, 32), (48, 48), (128, 128)} <= set(icons), f"window icon sizes: {sorted(icons)}")
    pixels = icons[(128, 128)]
    for corner in (0, 127, 127 * 128, 128 * 128 - 1):
        check(pixels[corner] >> 24 == 0, f"icon corner {corner} is not transparent: {pixels[corner]:#010x}")
    handle = (0xF7, 0xC8, 0x5C)
    handles = [pixel for pixel in pixels
               if pixel >> 24 == 0xFF and sum(abs(((pixel >> shift) & 0xFF) - value)
                                              for shift, value in zip((16, 8, 0), handle)) <= 12]
    check(len(handles) >= 4 * 6 * 6, f"{len(handles)} pixels of the selection handles' colour in the icon")


def listening_process(port):
    """The pid of the process listening on 127.0.0.1:`port`, found through its socket's inode."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        inodes = {fields[9] for fields in (line.split() for line in table.readlines()[1:])
                  if fields[1] == wanted and fields[3] == "0A"}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            for fd in os.listdir(f"/proc/{entry}/fd"):
                link = os.readlink(f"/proc/{entry}/fd/{fd}")
                if link.startswith("socket:[") and link[8:-1] in inodes:
                    return int(entry)
        except OSError:
            pass
    return None


def editor_on_screen(screen):
    """The editor is drawn: a large stage well below the menu bar, and box 1 selected on it."""
    return screen.share(CANVAS_WELL, 100) > 0.15 and len(screen.points(SELECTION)) > 100


def daemon_get(path):
    with urllib.request.urlopen(DAEMON_URL + path, timeout=5) as answer:
        return json.load(answer)


def check_running(pid, what):
    """`pid` is alive and not a zombie left by a kill."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        state = "gone"
    check(state not in ("Z", "X", "gone"), f"{what} is not running (state {state})")


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()


def case_launch(app, probe, daemon, real_daemon, shots):
    """First launch: data directory, the daemon's variables and streams, the page on screen, close exits 0."""
    workspace = Workspace(app, daemon)
    try:
        with Display() as display:
            check(not os.path.exists(workspace.app_data), "the data directory exists before the first launch")
            # Arguments other than --automation, --help and --version change nothing, not even the toolkit's own
            # options.
            process = workspace.start(display, ["--display=:999", "extra"])
            try:
                started = workspace.wait_for_daemon()
                check(os.path.isdir(workspace.app_data), "the data directory was not created")
                mode = os.stat(workspace.app_data).st_mode & 0o777
                check(mode == 0o755, f"data directory mode {oct(mode)}, expected 0777 less the umask 022")
                data_dir = started["ORBITCAST_DATA_DIR"]
                settings = started["ORBITCAST_SETTINGS_PATH"]
                check(data_dir == os.path.join(workspace.app_data, "presets"), f"ORBITCAST_DATA_DIR is {data_dir}")
                check(settings == os.path.join(workspace.app_data, "settings.json"),
                      f"ORBITCAST_SETTINGS_PATH is {settings}")
                check(os.path.isabs(data_dir) and os.path.isabs(settings), "the daemon's paths are not absolute")
                check(started["stdin"] == "end of input", f"the daemon's standard input: {started['stdin']}")
                wait_until("the daemon to write 8 MiB to each stream", lambda: workspace.record("daemon-wrote-output"),
                           30)
                check(process.poll() is None, "the application ended while the daemon wrote its output")

                window = wait_until("the window", display.window, 30)
                geometry = display.geometry(window)
                check(geometry["WIDTH"] == SCREEN[0], f"the window is not maximised: {geometry}")
                # A copy in a temporary folder has no installed icon theme entry: the icon is the compiled-in one.
                check_own_icon(display, window)
                shot = os.path.join(shots, "desktop-test-launch.png")
                wait_until("the editor on screen", lambda: editor_on_screen(display.screenshot(shot)), 30)

                display.xdotool("windowactivate", "--sync", window)
                display.xdotool("key", "alt+F4")
                status = process.wait(15)
                check(status == 0, f"closing the window ended with status {status}: {workspace.stderr_text()}")
            finally:
                stop(process)
            check_running(workspace.daemon_pids[0], "the daemon, after the application ended,")
    finally:
        workspace.cleanup()


def case_quit(app, probe, daemon, real_daemon, shots):
    """Quit from the application menu's shortcut ends with status 0 and leaves the daemon running."""
    workspace = Workspace(app, daemon)
    try:
        with Display() as display:
            process = workspace.start(display)
            try:
                workspace.wait_for_daemon()
                wait_until("the window", display.window, 30)
                display.focus_page_and_press("ctrl+q")
                status = process.wait(15)
                check(status == 0, f"Quit ended with status {status}: {workspace.stderr_text()}")
            finally:
                stop(process)
            check_running(workspace.daemon_pids[0], "the daemon, after Quit,")
    finally:
        workspace.cleanup()


def case_missing_daemon(app, probe, daemon, real_daemon, shots):
    """Without orbitcast-daemon beside it the application ends with status 101 and the system's text."""
    workspace = Workspace(app, None)
    try:
        with Display() as display:
            process = workspace.start(display)
            try:
                status = process.wait(30)
            finally:
                stop(process)
            lines = workspace.stderr_text().splitlines()
            check(status == 101, f"status {status}, expected 101")
            check(lines and lines[-1] == SETUP_FAILURE + "No such file or directory", f"standard error: {lines}")
            check(os.path.isdir(workspace.app_data), "the data directory was not created before the daemon's start")
    finally:
        workspace.cleanup()


class Reports(http.server.BaseHTTPRequestHandler):
    received = []

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        Reports.received.append(json.loads(self.rfile.read(length)))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *_):
        pass


def case_local_storage(app, probe, daemon, real_daemon, shots):
    """The probe page's local storage survives a restart; its commands are checked against the permission set."""
    workspace = Workspace(probe, daemon)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", PROBE_PORT), Reports)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        reports = []
        for run in (1, 2):
            with Display() as display:
                Reports.received.clear()
                process = workspace.start(display)
                try:
                    workspace.wait_for_daemon()
                    reports.append(wait_until(f"the page's report of run {run}", lambda: list(Reports.received), 30)[0])
                    window = wait_until("the window", display.window, 30)
                    display.xdotool("windowactivate", "--sync", window)
                    display.xdotool("key", "alt+F4")
                    status = process.wait(15)
                    check(status == 0, f"run {run} ended with status {status}")
                finally:
                    stop(process)
        first, second = reports
        check(first["before"] is None and first["runs"] == 1, f"first run: {first}")
        check(second["before"] == "1" and second["runs"] == 2, f"local storage did not survive: {second}")

        check(first["origin"] == "orbitcast://localhost", f"origin {first['origin']}")
        check(first["secure"] is True and first["uuid"], "the page is not a secure context")
        check(first["href"].startswith("orbitcast://localhost/"), f"the window left the page: {first['href']}")
        check(first["opened"] is False, "window.open opened a window")

        answers = first["answers"]
        expected = {
            "app:version": {"value": os.environ["ORBITCAST_PROJECT_VERSION"]},
            "app:name": {"value": "Orbitcast"},
            "window:title": {"value": "Orbitcast"},
            "window:is-maximized": {"value": True},
            "shell:spawn": {"error": "program not allowed: no program may be started from the page"},
            "shell:open": {"error": "command shell:open not allowed"},
            "window:close": {"error": "command window:close not allowed"},
            "fs:read-file": {"error": "command fs:read-file not allowed"},
            "tray:new": {"error": "command tray:new is not supported by this application"},
            "window:toggle-maximize": {"value": None},
        }
        for command, answer in expected.items():
            check(answers.get(command) == answer, f"{command}: {answers.get(command)}, expected {answer}")
        restored = first["restored"]
        check(restored["maximized"] == {"value": False}, f"after toggle maximise: {restored}")
        check(restored["size"] == {"value": {"width": 800, "height": 600}}, f"restored size: {restored}")
    finally:
        server.shutdown()
        server.server_close()
        workspace.cleanup()


BUBBLEWRAP = "/usr/bin/bwrap"  # where WebKit starts it from
NO_SANDBOX = "The page runs without WebKit's sandbox: "


def children_by_parent():
    children = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    return children


def web_processes(app_pid):
    """The page's processes (WebKitWebProcess) started by the application, each as (pid, parent's executable)."""
    children, found, todo = children_by_parent(), [], [app_pid]
    while todo:
        parent = todo.pop()
        for child in children.get(parent, []):
            todo.append(child)
            try:
                if os.path.basename(os.readlink(f"/proc/{child}/exe")) == "WebKitWebProcess":
                    found.append((child, os.readlink(f"/proc/{parent}/exe")))
            except OSError:
                pass
    return found


def namespaces(pid):
    return {kind: os.readlink(f"/proc/{pid}/ns/{kind}") for kind in ("mnt", "net", "pid")}


def writable_binds(pid):
    """The mount points in `pid`'s view that are writable and bound from a real file system (not the sandbox's own
    memory file systems, devices and process table)."""
    found = []
    with open(f"/proc/{pid}/mountinfo") as f:
        for line in f:
            fields = line.split()
            mount_point, options = fields[4], fields[5].split(",")
            file_system = fields[fields.index("-") + 1]
            if "rw" in options and file_system not in ("tmpfs", "proc", "devtmpfs", "devpts", "mqueue"):
                found.append(mount_point)
    return found


def case_sandbox(app, probe, daemon, real_daemon, shots):
    """The page's process runs inside WebKit's bubblewrap sandbox: in namespaces of its own, it sees neither the
    home folder nor the files of the data directory, and of the user's files it may write only what WebKit binds
    below the data directory; the page is drawn as without it."""
    workspace = Workspace(app, daemon)
    try:
        os.makedirs(workspace.app_data)
        settings = os.path.join(workspace.app_data, "settings.json")
        with open(settings, "w") as f:
            f.write("{}\n")
        # A home and a session as an operator's have them: a cache folder, which WebKit would let the page's
        # process write, and a runtime folder.
        os.makedirs(os.path.join(workspace.home, ".cache", "fontconfig"))
        runtime = os.path.join(workspace.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        with Display() as display:
            process = workspace.start(display, env={"XDG_RUNTIME_DIR": runtime})
            try:
                workspace.wait_for_daemon()
                shot = os.path.join(shots, "desktop-test-sandbox.png")
                wait_until("the editor on screen", lambda: editor_on_screen(display.screenshot(shot)), 30)
                found = web_processes(process.pid)
                check(found, "the application started no WebKitWebProcess")
                for pid, parent in found:
                    check(parent == BUBBLEWRAP, f"the page's process {pid} was started by {parent}, not {BUBBLEWRAP}")
                    own, application = namespaces(pid), namespaces(process.pid)
                    shared = [kind for kind in own if own[kind] == application[kind]]
                    check(not shared, f"the page's process shares the application's {shared} namespaces")
                    for hidden in (workspace.home, settings):
                        check(not os.path.exists(f"/proc/{pid}/root{hidden}"), f"the page's process sees {hidden}")
                    stray = [path for path in writable_binds(pid)
                             if path != display.socket and not path.startswith(workspace.app_data + "/")]
                    check(not stray, f"the page's process may write {stray}")
                check(NO_SANDBOX not in workspace.stderr_text(), f"standard error: {workspace.stderr_text()}")
            finally:
                stop(process)
    finally:
        workspace.cleanup()


def case_sandbox_unavailable(app, probe, daemon, real_daemon, shots):
    """Where the sandbox cannot run, the application still starts and shows the page, unsandboxed, and says why
    once on standard error: bubblewrap fails (a stand-in at its path that fails as it does without user
    namespaces), or the X display has no socket file (it is reached through its abstract socket only)."""
    def failing_bubblewrap(workspace, display):
        failing = os.path.join(workspace.root, "bwrap")
        with open(failing, "w") as f:
            f.write("#!/bin/sh\necho 'bwrap: setting up uid map: Permission denied' >&2\nexit 1\n")
        os.chmod(failing, 0o755)
        # The stand-in is bound over bubblewrap in a mount namespace of the application's own.
        unshare = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--user", "--map-root-user", "--mount"]
        return [*unshare, "--", "sh", "-c", f'mount --bind {failing} {BUBBLEWRAP} && exec "$0"']

    def display_without_socket_file(workspace, display):
        os.remove(display.socket)
        return []

    cases = [
        (failing_bubblewrap, "/usr/bin/bwrap does not work here (bwrap: setting up uid map: Permission denied). It "
                             "needs bubblewrap installed and unprivileged user namespaces allowed."),
        (display_without_socket_file, "the display {display} has no socket {socket}, the only way to it from the "
                                      "sandbox."),
    ]
    for arrange, reason in cases:
        workspace = Workspace(app, daemon)
        try:
            with Display() as display:
                process = workspace.start(display, wrapper=arrange(workspace, display))
                try:
                    workspace.wait_for_daemon()
                    shot = os.path.join(shots, "desktop-test-sandbox-unavailable.png")
                    wait_until(f"the editor on screen ({arrange.__name__})",
                               lambda: editor_on_screen(display.screenshot(shot)), 30)
                    said = NO_SANDBOX + reason.format(display=display.name, socket=display.socket)
                    lines = workspace.stderr_text().splitlines()
                    check(lines.count(said) == 1, f"{arrange.__name__}: standard error {lines}")
                    found = web_processes(process.pid)
                    check(found and all(parent != BUBBLEWRAP for _, parent in found),
                          f"{arrange.__name__}: the page's processes {found}")
                finally:
                    stop(process)
        finally:
            workspace.cleanup()


def visible_windows(display):
    return display.xdotool("search", "--onlyvisible", "--name", "^Orbitcast$").split()


def case_single_instance(app, probe, daemon, real_daemon, shots):
    """A second start with the same data directory raises the running window, even a minimised one, and ends with
    status 0 without a window or a daemon of its own; a start with another data directory opens its own window."""
    workspace = Workspace(app, daemon)
    try:
        with Display() as display:
            first = workspace.start(display)
            second = other = None
            try:
                workspace.wait_for_daemon()
                window = wait_until("the window", display.window, 30)
                display.xdotool("windowminimize", "--sync", window)
                wait_until("the window to be minimised", lambda: not visible_windows(display), 10)
                os.remove(os.path.join(workspace.records, "daemon-started"))

                second = subprocess.Popen([workspace.app], env=workspace.environment(display), stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                _, said = second.communicate(timeout=15)
                check(second.returncode == 0, f"the second start ended with status {second.returncode}: {said}")
                check(said == "", f"the second start said: {said}")
                wait_until("the first window raised and active",
                           lambda: visible_windows(display) == [window] and display.xdotool("getactivewindow") == window,
                           10)
                time.sleep(1)
                check(visible_windows(display) == [window], f"windows after the second start: {visible_windows(display)}")
                check(workspace.record("daemon-started") is None, "the second start started a daemon")
                check(first.poll() is None, "the first instance ended")

                other_env = workspace.environment(display, {"XDG_DATA_HOME": os.path.join(workspace.root, "other")})
                other = subprocess.Popen([workspace.app], env=other_env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_until("a window for the other data directory", lambda: len(visible_windows(display)) == 2, 30)
            finally:
                for process in (other, second, first):
                    if process is not None:
                        stop(process)
    finally:
        workspace.cleanup()


MENU_BAR = (0x11, 0x19, 0x23)  # the page's own background


def case_window_place(app, probe, daemon, real_daemon, shots):
    """The window opens maximised at first, its menu bar in the page's dark colours. Un-maximised (Window >
    Maximise), moved and resized, it opens there again after a restart; closed maximised, it opens maximised and
    goes back to that place when un-maximised."""
    workspace = Workspace(app, daemon)
    try:
        with Display() as display:
            def toggle_maximise(window):
                display.xdotool("windowactivate", "--sync", window)
                display.focus_page_and_press("alt+w")
                time.sleep(0.5)
                display.xdotool("key", "x")

            def run(steps):
                process = workspace.start(display)
                try:
                    workspace.wait_for_daemon()
                    window = wait_until("the window", display.window, 30)
                    time.sleep(1)
                    result = steps(window)
                    close_window(display, process)
                    return result
                finally:
                    stop(process)

            def first_run(window):
                geometry = display.geometry(window)
                check(geometry["WIDTH"] == SCREEN[0], f"the first window is not maximised: {geometry}")
                shot = os.path.join(shots, "desktop-test-window-place.png")
                screen = wait_until("the editor on screen", lambda: (lambda s: editor_on_screen(s) and s)(
                    display.screenshot(shot)), 30)
                # The menu bar lies below the window manager's title bar: at its right end, past its labels, rows of
                # the page's background.
                column = [screen.pixel(SCREEN[0] - 10, y) for y in range(80)]
                check(column.count(MENU_BAR) >= 15, f"the menu bar is not in the page's colours: {column}")
                toggle_maximise(window)
                wait_until("the window un-maximised", lambda: display.geometry(window)["WIDTH"] < SCREEN[0], 10)
                display.xdotool("windowsize", "--sync", window, "900", "640")
                display.xdotool("windowmove", "--sync", window, "150", "120")
                time.sleep(1)
                return display.geometry(window)

            placed = run(first_run)
            check((placed["WIDTH"], placed["HEIGHT"]) == (900, 640), f"the window was not resized: {placed}")

            def reopened(window):
                geometry = display.geometry(window)
                check(geometry == placed, f"the window opened at {geometry}, it was closed at {placed}")
                toggle_maximise(window)
                wait_until("the window maximised", lambda: display.geometry(window)["WIDTH"] == SCREEN[0], 10)

            run(reopened)

            def maximised_again(window):
                check(display.geometry(window)["WIDTH"] == SCREEN[0], "closed maximised, the window opened un-maximised")
                toggle_maximise(window)
                wait_until("the window back at its place", lambda: display.geometry(window) == placed, 10)

            run(maximised_again)
    finally:
        workspace.cleanup()


def port_is_free(port):
    with socket.socket() as probe_socket:
        return probe_socket.connect_ex(("127.0.0.1", port)) != 0


def primary_buttons(display, shot):
    return display.screenshot(shot).filled_areas(PRIMARY_BUTTON)


def heading_buttons(display, shot):
    """New, Capture and Import, once the page knows a status (Capture is disabled before): the top row of three
    primary buttons (Export show and Import show form the row below)."""
    rows = {}
    for area in primary_buttons(display, shot):
        rows.setdefault(area[1] // 8, []).append(area)
    top = min(rows, default=None)
    return sorted(rows[top]) if top is not None and len(rows[top]) == 3 else None


def close_window(display, process):
    window = wait_until("the window", display.window, 30)
    display.xdotool("windowactivate", "--sync", window)
    display.xdotool("key", "alt+F4")
    status = process.wait(15)
    check(status == 0, f"closing the window ended with status {status}")


def case_installed(app, probe, daemon, real_daemon, build_dir):
    """`cmake --install` into a temporary prefix: the installed command starts, the installed daemon beside the
    installed application answers the page on its port and keeps what Capture stores in the data directory, and the
    window's class and icon are those the desktop entry names."""
    check(port_is_free(DAEMON_PORT), f"port {DAEMON_PORT} is taken: another daemon would answer the page")
    workspace = Workspace(None, None)
    try:
        workspace.install(build_dir)
        check(os.path.islink(workspace.app), f"{workspace.app} is not a link to the program folder")
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(os.path.join(workspace.prefix, "share", "applications", "com.orbitcast.desktop.desktop"))
        desktop = entry["Desktop Entry"]
        check(shutil.which(desktop["Exec"], path=os.path.join(workspace.prefix, "bin")) == workspace.app,
              f"Exec={desktop['Exec']} does not name the installed command")
        with Display(WIDE_SCREEN) as display:
            process = workspace.start(display)
            try:
                shot = os.path.join(build_dir, "desktop-test-installed.png")
                wait_until("the editor on screen", lambda: editor_on_screen(display.screenshot(shot)), 30)
                wait_until("the daemon's answer", lambda: daemon_get("/status"), 30)
                listener = listening_process(DAEMON_PORT)
                check(listener is not None, f"no process of ours listens on port {DAEMON_PORT}")
                workspace.daemon_pids.append(listener)
                executable = os.readlink(f"/proc/{listener}/exe")
                check(executable == os.path.join(workspace.app_dir, "orbitcast-daemon"),
                      f"the daemon answering on port {DAEMON_PORT} is {executable}")

                window = wait_until("the window", display.window, 30)
                names = window_class(display, window)
                check(names == [desktop["StartupWMClass"]] * 2,
                      f"WM_CLASS {names}, the desktop entry's StartupWMClass {desktop['StartupWMClass']}")
                check_own_icon(display, window)

                _, capture, _ = wait_until("New, Capture and Import", lambda: heading_buttons(display, shot), 30)
                display.click(*centre(capture))
                presets = os.path.join(workspace.app_data, "presets")
                # One file per preset, beside the rundown (the presets' order) and the index of their summaries.
                preset_files = lambda: [name for name in os.listdir(presets)
                                        if name.endswith(".json") and name != "rundown.json"]
                stored = wait_until("Capture to store a preset in the data directory",
                                    lambda: os.path.isdir(presets) and preset_files(), 15)
                listed = [record["id"] for record in daemon_get("/presets")]
                check([name.removesuffix(".json") for name in stored] == listed,
                      f"stored files {stored}, the daemon lists {listed}")
                close_window(display, process)
            finally:
                stop(process)
            check_running(listener, "the installed daemon, after the application ended,")
    finally:
        workspace.cleanup()
    # The application leaves its daemon running by design; the clean-up ends it.
    wait_until(f"port {DAEMON_PORT} to be free again", lambda: port_is_free(DAEMON_PORT), 10)


def case_unsaved_close(app, probe, daemon, real_daemon, shots):
    """With unsaved changes the window's close button, Close Window (Ctrl+W) and Quit (Ctrl+Q) first show the page's
    question: Escape and Enter keep the window and the changes, a click on Save (the question's first button) stores
    them and then the application ends."""
    check(port_is_free(DAEMON_PORT), f"port {DAEMON_PORT} is taken: another daemon would answer the page")
    workspace = Workspace(app, real_daemon)
    try:
        with Display(WIDE_SCREEN) as display:
            process = workspace.start(display)
            try:
                shot = os.path.join(shots, "desktop-test-unsaved.png")
                wait_until("the editor on screen", lambda: editor_on_screen(display.screenshot(shot)), 30)
                wait_until("the daemon's answer", lambda: daemon_get("/status"), 30)
                _, capture, _ = wait_until("New, Capture and Import", lambda: heading_buttons(display, shot), 30)
                display.click(*centre(capture))
                presets = wait_until("Capture to store a preset", lambda: daemon_get("/presets"), 15)
                preset_id = presets[0]["id"]
                stored = lambda: daemon_get(f"/presets/{preset_id}")["superSource"]["boxes"][0]
                before = stored()

                def four_boxes():
                    screen = display.screenshot(shot)
                    counts = [len(screen.points(colour, tolerance=24)) for colour in BOX_OUTLINES]
                    return screen if min(counts[1:]) > 100 and counts[0] > 50 else None

                left, top, right, bottom = wait_until("the captured four boxes", four_boxes, 30).bounds(SELECTION)
                start = ((left + right) // 2, (top + bottom) // 2)
                display.drag(start, (start[0] + 150, start[1] + 80))
                wait_until("box 1 to follow the drag",
                           lambda: (display.screenshot(shot).bounds(SELECTION) or (left,))[0] - left > 60, 15)

                def question_shown():
                    """The question's Save button, with its Discard button beside it or right below it (Apply, the
                    page's other red button, stands beside the green Preview); None while it is not shown."""
                    screen = display.screenshot(shot)
                    saves = screen.filled_areas(PRIMARY_BUTTON)
                    for discard in screen.filled_areas(DISCARD_BUTTON):
                        for save in saves:
                            beside = abs(save[1] - discard[1]) < 8 and 0 < discard[0] - save[2] < 20
                            below = 0 < discard[1] - save[3] < 20 and discard[0] < save[2] and save[0] < discard[2]
                            if beside or below:
                                return save
                    return None

                window = wait_until("the window", display.window, 30)
                # Escape, and a reflexive Enter too, answer Cancel.
                for keys, answer in (("alt+F4", "Escape"), ("ctrl+w", "Return")):
                    display.xdotool("windowactivate", "--sync", window)
                    display.xdotool("key", keys)
                    wait_until(f"the question about unsaved changes after {keys}", question_shown, 15)
                    check(process.poll() is None, f"{keys} closed the window over unsaved changes")
                    display.xdotool("key", answer)
                    wait_until(f"the question to go after {answer} ({keys})", lambda: not question_shown(), 15)
                    time.sleep(1)
                    check(process.poll() is None, f"the window closed after {keys} was cancelled")
                    check(stored() == before, f"{keys} and {answer} stored the changes: {stored()}")

                display.xdotool("windowactivate", "--sync", window)
                display.xdotool("key", "ctrl+q")
                save = wait_until("the question about unsaved changes after Quit", question_shown, 15)
                display.click(*centre(save))
                status = process.wait(15)
                check(status == 0, f"Quit after Save ended with status {status}: {workspace.stderr_text()}")
                after = stored()
                check(after["x"] > before["x"] and after["y"] < before["y"],
                      f"Save before Quit stored box 1 as {after}, from {before}: expected right and down")
            finally:
                stop(process)
    finally:
        workspace.cleanup()
    wait_until(f"port {DAEMON_PORT} to be free again", lambda: port_is_free(DAEMON_PORT), 10)


def daemon_status_on(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/status", timeout=5) as answer:
        return json.load(answer)


class OlderDaemon(http.server.BaseHTTPRequestHandler):
    """Answers as a daemon of another version for the same data directory would, and ends when asked to."""
    asked_to_end = False

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.answer(200, {"mode": "mock", "connection": "connected", "updatedAt": "2026-01-01T00:00:00.000Z",
                          "recall": None, "presetsRevision": "1-0", "version": "0.9.0",
                          "dataDir": self.server.data_dir})

    def do_POST(self):
        if self.path != "/api/v1/shutdown":
            return self.answer(404, {"error": "no such endpoint"})
        OlderDaemon.asked_to_end = True
        self.answer(202, {"ending": True})
        threading.Thread(target=self.server.shutdown).start()

    def log_message(self, *_):
        pass


def case_older_daemon(app, probe, daemon, real_daemon, shots):
    """A daemon of another version on 8090 for the same data directory is asked to end, and the application's own
    daemon takes its port."""
    check(port_is_free(DAEMON_PORT), f"port {DAEMON_PORT} is taken")
    workspace = Workspace(app, real_daemon)
    server = http.server.HTTPServer(("127.0.0.1", DAEMON_PORT), OlderDaemon)
    server.data_dir = os.path.join(workspace.app_data, "presets")
    serving = threading.Thread(target=lambda: (server.serve_forever(), server.server_close()))
    serving.start()
    try:
        with Display() as display:
            process = workspace.start(display)
            try:
                wait_until("the older daemon to be asked to end", lambda: OlderDaemon.asked_to_end, 30)
                serving.join(10)
                status = wait_until("the application's own daemon", lambda: listening_process(DAEMON_PORT) and
                                    daemon_status_on(DAEMON_PORT), 30)
                workspace.daemon_pids.append(listening_process(DAEMON_PORT))
                check(status["version"] == os.environ["ORBITCAST_PROJECT_VERSION"], f"the daemon's status: {status}")
                check(status["dataDir"] == server.data_dir, f"the daemon's status: {status}")
                close_window(display, process)
            finally:
                stop(process)
    finally:
        server.shutdown() if serving.is_alive() else None
        workspace.cleanup()
    wait_until(f"port {DAEMON_PORT} to be free again", lambda: port_is_free(DAEMON_PORT), 10)


NOBODY = 65534


def case_other_users_daemon(app, probe, daemon, real_daemon, shots):
    """Another user's daemon holds 8090: it refuses this user, and the application starts its own daemon on this
    user's port (8091 + uid % 900), where its page stores what Capture makes; the other user's presets stay theirs."""
    if os.geteuid() != 0:
        print("skipped: only root can start a daemon as another user (uid 65534) here")
        return SKIPPED
    check(port_is_free(DAEMON_PORT), f"port {DAEMON_PORT} is taken")
    theirs = tempfile.mkdtemp(prefix="orbitcast-other-user-")
    os.chown(theirs, NOBODY, NOBODY)

    def as_nobody():
        os.setgroups([])
        os.setresgid(NOBODY, NOBODY, NOBODY)
        os.setresuid(NOBODY, NOBODY, NOBODY)

    # A copy in the other user's folder: the build's own may lie below a folder only this user may enter.
    their_daemon = os.path.join(theirs, "orbitcast-daemon")
    shutil.copy2(real_daemon, their_daemon)
    os.chmod(their_daemon, 0o755)
    other = subprocess.Popen([their_daemon], env={"ORBITCAST_DATA_DIR": os.path.join(theirs, "presets"),
                                                  "ORBITCAST_SETTINGS_PATH": os.path.join(theirs, "settings.json"),
                                                  "ORBITCAST_PORT": str(DAEMON_PORT)},
                             preexec_fn=as_nobody, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    workspace = Workspace(app, real_daemon)
    own_port = 8091 + os.geteuid() % 900
    try:
        wait_until("the other user's daemon", lambda: not port_is_free(DAEMON_PORT), 30)
        try:
            daemon_status_on(DAEMON_PORT)
            raise Failure("the other user's daemon answered this user")
        except urllib.error.HTTPError as refusal:
            message = json.load(refusal)["error"]
            check(refusal.code == 403 and message.startswith("This Orbitcast belongs to another user"),
                  f"the other user's daemon answered {refusal.code} {message}")
        with Display(WIDE_SCREEN) as display:
            process = workspace.start(display)
            try:
                status = wait_until("this user's daemon on its own port", lambda: listening_process(own_port) and
                                    daemon_status_on(own_port), 30)
                listener = listening_process(own_port)
                workspace.daemon_pids.append(listener)
                check(os.readlink(f"/proc/{listener}/exe") == os.path.join(workspace.app_dir, "orbitcast-daemon"),
                      f"the daemon on {own_port} is not the application's")
                presets = os.path.join(workspace.app_data, "presets")
                check(status["dataDir"] == presets, f"the daemon's status: {status}")
                shot = os.path.join(shots, "desktop-test-other-user.png")
                wait_until("the editor on screen", lambda: editor_on_screen(display.screenshot(shot)), 30)
                _, capture, _ = wait_until("New, Capture and Import", lambda: heading_buttons(display, shot), 30)
                display.click(*centre(capture))
                wait_until("Capture to store a preset in this user's data directory",
                           lambda: os.path.isdir(presets) and any(name.endswith(".json") and name != "rundown.json"
                                                                  for name in os.listdir(presets)), 15)
                their_presets = os.path.join(theirs, "presets")
                their_files = os.listdir(their_presets) if os.path.isdir(their_presets) else []
                check(their_files == [], f"the other user's presets folder holds {their_files}")
                expected = (f"orbitcast: 127.0.0.1:{DAEMON_PORT} is held by another user's Orbitcast; this "
                            f"Orbitcast's daemon listens on 127.0.0.1:{own_port}")
                check(expected in workspace.stderr_text().splitlines(), f"standard error: {workspace.stderr_text()}")
                close_window(display, process)
            finally:
                stop(process)
    finally:
        workspace.cleanup()
        other.terminate()
        other.wait(10)
        shutil.rmtree(theirs, ignore_errors=True)
    wait_until(f"port {own_port} to be free again", lambda: port_is_free(own_port), 10)


def case_port_held(app, probe, daemon, real_daemon, shots):
    """A program holds 8090 without answering on it: the daemon cannot listen and ends with status 3, and the
    application says why on standard error."""
    check(port_is_free(DAEMON_PORT), f"port {DAEMON_PORT} is taken")
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)

    def bound():
        # Without SO_REUSEADDR, so that the daemon cannot bind beside it: connections of earlier cases must
        # have left TIME_WAIT first.
        try:
            holder.bind(("127.0.0.1", DAEMON_PORT))
            return True
        except OSError:
            return False

    wait_until(f"port {DAEMON_PORT} to be bindable", bound, 90)
    workspace = Workspace(app, real_daemon)
    try:
        with Display() as display:
            process = workspace.start(display)
            try:
                expected = (f"orbitcast: Another program holds 127.0.0.1:{DAEMON_PORT}; Orbitcast could not start "
                            "its daemon (it ended with status 3: port in use).")
                wait_until("the application to say why it has no daemon",
                           lambda: expected in workspace.stderr_text().splitlines(), 30)
                check(process.poll() is None, "the application ended")
                close_window(display, process)
            finally:
                stop(process)
    finally:
        holder.close()
        workspace.cleanup()


CASES = {
    "launch": case_launch,
    "quit": case_quit,
    "missing-daemon": case_missing_daemon,
    "local-storage": case_local_storage,
    "installed": case_installed,
    "unsaved-close": case_unsaved_close,
    "sandbox": case_sandbox,
    "sandbox-unavailable": case_sandbox_unavailable,
    "single-instance": case_single_instance,
    "window-place": case_window_place,
    "older-daemon": case_older_daemon,
    "other-users-daemon": case_other_users_daemon,
    "port-held": case_port_held,
}


def main():
    if len(sys.argv) != 7 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, app, probe, daemon, real_daemon, shots = sys.argv[1:]
    try:
        if CASES[case](*(os.path.abspath(path) for path in (app, probe, daemon, real_daemon)), shots) == SKIPPED:
            return SKIPPED
    except Exception:
        traceback.print_exc()
        return 1
    print(f"{case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
