#!/usr/bin/env python3
"""Desktop tests of the real application under its own Xvfb, checked from outside.

Usage: desktop_test.py <case> <orbitcast> <orbitcast-probe> <recording-daemon> <screenshot-dir>

Each case copies an application next to a stand-in daemon (or none) into a temporary folder, runs it with a
temporary HOME and XDG_DATA_HOME, and checks the files, the daemon's record, the window, the exit status and a
screenshot.
"""

import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

SCREEN = (1280, 800)
PAGE_BACKGROUND = (0x15, 0x17, 0x1C)  # the page's own background colour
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

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()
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
        return raw

    def focus_page_and_press(self, keys):
        # Synthetic key events are ignored by the toolkit: give the page real focus with a click, then type.
        self.xdotool("mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 2), "click", "1")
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
        shutil.copy2(app, self.app)
        if daemon:
            shutil.copy2(daemon, os.path.join(self.app_dir, "orbitcast-daemon"))
        self.app_data = os.path.join(self.data_home, "com.orbitcast.desktop")
        self.daemon_pids = []

    def start(self, display, args=()):
        for name in os.listdir(self.records):
            os.remove(os.path.join(self.records, name))
        env = dict(display.env, HOME=self.home, XDG_DATA_HOME=self.data_home, ORBITCAST_TEST_RECORD_DIR=self.records)
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "w")
        return subprocess.Popen([self.app, *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=self.stderr, preexec_fn=lambda: os.umask(0o022))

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

    def cleanup(self):
        for pid in self.daemon_pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


def page_fraction(raw, top):
    """The share of the screen below `top` that has the page's background colour."""
    width, height = SCREEN
    matching = total = 0
    for y in range(top, height, 4):
        row = y * width * 3
        for x in range(0, width, 4):
            offset = row + x * 3
            total += 1
            if tuple(raw[offset:offset + 3]) == PAGE_BACKGROUND:
                matching += 1
    return matching / total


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


def case_launch(app, probe, daemon, shots):
    """First launch: data directory, the daemon's variables and streams, the page on screen, close exits 0."""
    workspace = Workspace(app, daemon)
    try:
        with Display() as display:
            check(not os.path.exists(workspace.app_data), "the data directory exists before the first launch")
            # Arguments change nothing, not even the toolkit's own options.
            process = workspace.start(display, ["--display=:999", "--help", "extra"])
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
                shot = os.path.join(shots, "desktop-test-launch.png")
                wait_until("the page on screen",
                           lambda: page_fraction(display.screenshot(shot), 100) > 0.95, 30)

                display.xdotool("windowactivate", "--sync", window)
                display.xdotool("key", "alt+F4")
                status = process.wait(15)
                check(status == 0, f"closing the window ended with status {status}: {workspace.stderr_text()}")
            finally:
                stop(process)
            check_running(workspace.daemon_pids[0], "the daemon, after the application ended,")
    finally:
        workspace.cleanup()


def case_quit(app, probe, daemon, shots):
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


def case_missing_daemon(app, probe, daemon, shots):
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


def case_local_storage(app, probe, daemon, shots):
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
            "app:version": {"value": "1.0.1"},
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


CASES = {
    "launch": case_launch,
    "quit": case_quit,
    "missing-daemon": case_missing_daemon,
    "local-storage": case_local_storage,
}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, app, probe, daemon, shots = sys.argv[1:]
    try:
        CASES[case](os.path.abspath(app), os.path.abspath(probe), os.path.abspath(daemon), shots)
    except Exception:
        traceback.print_exc()
        return 1
    print(f"{case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
