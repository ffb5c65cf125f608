#!/usr/bin/env python3
"""Tests of what Orbitcast installs and of its Debian package.

Usage: package_test.py <case> <build-dir> <version>

files: `cmake --install` into a temporary prefix lays down exactly the application, its daemon, the command on
       PATH, the desktop entry, the icon and the metadata; the desktop and AppStream validators accept them and
       they name each other consistently.
deb:   cpack builds the Debian package from the build directory into a temporary folder; its name, file list and
       control fields are checked, and the daemon unpacked from it answers on a free port.
"""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
import xml.etree.ElementTree as ElementTree

APP_ID = "com.orbitcast.desktop"
DESKTOP_ENTRY = f"share/applications/{APP_ID}.desktop"
ICON = f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"
METAINFO = f"share/metainfo/{APP_ID}.metainfo.xml"
# Every installed file or link below the prefix, and what it must be.
INSTALLED = {
    "bin/orbitcast": "link to ../lib/orbitcast/orbitcast",
    "lib/orbitcast/orbitcast": "program",
    "lib/orbitcast/orbitcast-daemon": "program",
    DESKTOP_ENTRY: "file",
    ICON: "file",
    METAINFO: "file",
}
SVG = "{http://www.w3.org/2000/svg}"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


def kind_of(path):
    if os.path.islink(path):
        return f"link to {os.readlink(path)}"
    mode = os.stat(path).st_mode & 0o777
    return {0o755: "program", 0o644: "file"}.get(mode, f"mode {oct(mode)}")


def installed_tree(prefix):
    found = {}
    for folder, _, names in os.walk(prefix):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, prefix)] = kind_of(path)
    return found


def read_desktop_entry(path):
    with open(path) as f:
        lines = f.read().splitlines()
    check(lines[0] == "[Desktop Entry]", f"the desktop entry starts with {lines[0]!r}")
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


def check_icon(path):
    """A self-contained SVG: a square view box and no reference outside the file."""
    root = ElementTree.parse(path).getroot()
    check(root.tag == SVG + "svg", f"the icon's root element is {root.tag}")
    box = [float(value) for value in root.get("viewBox", "").split()]
    check(len(box) == 4 and box[2] == box[3] > 0, f"the icon's viewBox is {root.get('viewBox')!r}, not square")
    for element in root.iter():
        check(element.tag not in (SVG + "image", SVG + "script", SVG + "foreignObject"),
              f"the icon holds a {element.tag}")
        for name, value in element.attrib.items():
            if name.endswith("href"):
                check(value.startswith("#"), f"the icon refers to {value}")
            check("url(" not in value or value.startswith("url(#"), f"the icon refers to {value}")


def case_files(build_dir, version):
    with tempfile.TemporaryDirectory(prefix="orbitcast-install-") as prefix:
        installed = run("cmake", "--install", build_dir, "--prefix", prefix)
        check(installed.returncode == 0, f"cmake --install failed: {installed.stdout}{installed.stderr}")
        tree = installed_tree(prefix)
        check(tree == INSTALLED, f"installed {json.dumps(tree, indent=1)}, expected {json.dumps(INSTALLED, indent=1)}")

        validators = [
            ("desktop-file-validate", os.path.join(prefix, DESKTOP_ENTRY)),
            ("appstreamcli", "validate", "--no-net", "--pedantic", os.path.join(prefix, METAINFO)),
            # The metadata together with the desktop entry it launches.
            ("appstreamcli", "validate-tree", "--no-net", "--pedantic", prefix),
        ]
        for command in validators:
            result = run(*command)
            complaints = [line for line in (result.stdout + result.stderr).splitlines()
                          if line.startswith(("E:", "W:")) or "error" in line.lower() or "warning" in line.lower()]
            check(result.returncode == 0 and not complaints,
                  f"{' '.join(command[:2])} status {result.returncode}: {result.stdout}{result.stderr}")

        entry = read_desktop_entry(os.path.join(prefix, DESKTOP_ENTRY))
        check(os.path.join("bin", entry["Exec"]) in INSTALLED, f"Exec={entry['Exec']} is no installed command")
        check(f"share/icons/hicolor/scalable/apps/{entry['Icon']}.svg" == ICON, f"Icon={entry['Icon']}")
        check_icon(os.path.join(prefix, ICON))

        metainfo = ElementTree.parse(os.path.join(prefix, METAINFO)).getroot()
        check(metainfo.findtext("id") == APP_ID, f"metainfo id {metainfo.findtext('id')}")
        launchable = metainfo.findtext("launchable[@type='desktop-id']")
        check(launchable == os.path.basename(DESKTOP_ENTRY), f"metainfo launchable {launchable}")
        releases = [release.get("version") for release in metainfo.iter("release")]
        check(releases and releases[0] == version, f"metainfo's newest release {releases}, the project is {version}")


def control_fields(deb):
    fields = {}
    name = None
    for line in run("dpkg-deb", "-f", deb).stdout.splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(": ")
            fields[name] = value
    return fields


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def check_daemon_answers(root):
    """The packaged daemon, stripped as shipped, starts and answers its status on a free port."""
    port = free_port()
    env = dict(os.environ, ORBITCAST_PORT=str(port), ORBITCAST_DATA_DIR=os.path.join(root, "presets"),
               ORBITCAST_SETTINGS_PATH=os.path.join(root, "settings.json"))
    daemon = subprocess.Popen([os.path.join(root, "usr/lib/orbitcast/orbitcast-daemon")], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 15
        while True:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/status", timeout=2) as answer:
                    status = json.load(answer)
                break
            except OSError:
                if daemon.poll() is not None:
                    raise Failure(f"the packaged daemon ended: {daemon.stderr.read().decode()}")
                check(time.monotonic() < deadline, "the packaged daemon did not answer within 15 s")
                time.sleep(0.2)
        check(status.get("mode") == "mock", f"status {status}")
        daemon.send_signal(signal.SIGTERM)
        check(daemon.wait(10) == 0, f"the packaged daemon ended with status {daemon.returncode} on SIGTERM")
    finally:
        if daemon.poll() is None:
            daemon.kill()
            daemon.wait()


def case_deb(build_dir, version):
    with tempfile.TemporaryDirectory(prefix="orbitcast-deb-") as out:
        made = run("cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out)
        check(made.returncode == 0, f"cpack failed: {made.stdout}{made.stderr}")
        arch = run("dpkg", "--print-architecture").stdout.strip()
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        check(debs == [f"orbitcast_{version}_{arch}.deb"], f"cpack made {debs}")
        deb = os.path.join(out, debs[0])

        entries = {}
        for line in run("dpkg-deb", "-c", deb).stdout.splitlines():
            mode, _, _, _, _, path, *link = line.split(maxsplit=6)
            entries[path.removeprefix("./").rstrip("/")] = (mode, link)
        files = {path: entry for path, entry in entries.items() if not entry[0].startswith("d")}
        expected = {"usr/" + path for path in INSTALLED}
        check(set(files) == expected, f"the package holds {sorted(files)}, expected {sorted(expected)}")
        check(files["usr/bin/orbitcast"] == ("lrwxrwxrwx", ["-> ../lib/orbitcast/orbitcast"]),
              f"usr/bin/orbitcast: {files['usr/bin/orbitcast']}")
        folders = {path for path, entry in entries.items() if entry[0].startswith("d") and path}
        stray = [folder for folder in folders if not any(path.startswith(folder + "/") for path in expected)]
        check(not stray, f"empty folders in the package: {stray}")

        fields = control_fields(deb)
        for name, value in {"Package": "orbitcast", "Version": version, "Architecture": arch,
                            "Section": "video"}.items():
            check(fields.get(name) == value, f"{name}: {fields.get(name)}, expected {value}")
        check("<" in fields.get("Maintainer", "") and fields.get("Description"), f"control fields {fields}")
        depends = [part.split()[0] for part in fields.get("Depends", "").split(",") if part.strip()]
        for needed in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "librsvg2-common", "libc6"):
            check(needed in depends, f"Depends lacks {needed}: {fields.get('Depends')}")
        development = [name for name in depends if name.endswith("-dev")]
        check(not development, f"Depends names development packages: {development}")

        root = os.path.join(out, "root")
        unpacked = run("dpkg-deb", "-x", deb, root)
        check(unpacked.returncode == 0, f"dpkg-deb -x failed: {unpacked.stderr}")
        check_daemon_answers(root)


CASES = {"files": case_files, "deb": case_deb}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, build_dir, version = sys.argv[1:]
    try:
        CASES[case](os.path.abspath(build_dir), version)
    except Exception:
        traceback.print_exc()
        return 1
    print(f"{case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
