#!/usr/bin/env python3
"""Tests of what Orbitcast installs and of its Debian package.

Usage: package_test.py <case> <build-dir> <version>

<version> is the project's version, which CMakeLists.txt states and the build passes on.

files: `cmake --install` into a temporary prefix lays down exactly the application, its daemon, the command on
       PATH, the switcher emulator, the desktop entry, the icon, the metadata, the manual pages, the changelog
       and the copyright file; the desktop and AppStream validators accept them and they name each other
       consistently; the installed programs answer --help and --version, and their manual pages render without
       warnings and name every option and environment variable the programs have; the changelog's newest
       release is the project's version; the copyright file names the licence of every npm package the page
       bundles.
deb:   cpack builds the Debian package from the build directory into a temporary folder; its name, file list and
       control fields are checked, its programs are hardened, lintian finds nothing to warn of, and the daemon and
       the switcher emulator unpacked from it answer: the daemon on a free port, the emulator a client's handshake.
version: every other place that states a version states the project's: the changelog's newest entry, the
       metadata's newest release, the page's package.json and its lock file, the --version of the three programs
       and the info.version of the API description the daemon serves.
"""

import contextlib
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import struct
import urllib.request
import xml.etree.ElementTree as ElementTree

APP_ID = "com.orbitcast.desktop"
DESKTOP_ENTRY = f"share/applications/{APP_ID}.desktop"
ICON = f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"
METAINFO = f"share/metainfo/{APP_ID}.metainfo.xml"
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The installed programs, the sources whose environment variables each one reads, and its manual page.
PROGRAMS = {
    "orbitcast": ("bin/orbitcast", ["shell/core", "shell/platform/gtk"]),
    "orbitcast-daemon": ("lib/orbitcast/orbitcast-daemon", ["daemon"]),
    "orbitcast-switcher-emulator": ("bin/orbitcast-switcher-emulator", ["emulator"]),
}
# Folders below the sources that are not part of the program: test fixtures, tests, benchmarks.
NOT_THE_PROGRAM = {"testing", "tests", "bench", "node_modules"}
CHANGELOG = "share/doc/orbitcast/changelog.gz"
COPYRIGHT = "share/doc/orbitcast/copyright"
# Every installed file or link below the prefix, and what it must be.
INSTALLED = {
    "bin/orbitcast": "link to ../lib/orbitcast/orbitcast",
    "bin/orbitcast-switcher-emulator": "program",
    "lib/orbitcast/orbitcast": "program",
    "lib/orbitcast/orbitcast-daemon": "program",
    DESKTOP_ENTRY: "file",
    ICON: "file",
    METAINFO: "file",
    CHANGELOG: "file",
    COPYRIGHT: "file",
} | {f"share/man/man1/{name}.1.gz": "file" for name in PROGRAMS}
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

        check_programs_and_manual_pages(prefix, version)
        check_licence_and_copyright(prefix, version)

        metainfo = ElementTree.parse(os.path.join(prefix, METAINFO)).getroot()
        check(metainfo.findtext("id") == APP_ID, f"metainfo id {metainfo.findtext('id')}")
        launchable = metainfo.findtext("launchable[@type='desktop-id']")
        check(launchable == os.path.basename(DESKTOP_ENTRY), f"metainfo launchable {launchable}")
        releases = [release.get("version") for release in metainfo.iter("release")]
        check(releases and releases[0] == version, f"metainfo's newest release {releases}, the project is {version}")


def environment_variables(folders):
    """The ORBITCAST_ variables the programs' own sources (not their tests or benchmarks) read, in the folders and
    every folder below them. A folder without sources is a failure: the variables would go unchecked."""
    found = set()
    for folder in folders:
        sources = 0
        for directory, subfolders, names in os.walk(os.path.join(TOP, folder)):
            subfolders[:] = [name for name in subfolders if name not in NOT_THE_PROGRAM]
            for name in names:
                if name.endswith(".cpp") and not name.endswith("_test.cpp"):
                    sources += 1
                    with open(os.path.join(directory, name)) as f:
                        found |= set(re.findall(r'"(ORBITCAST_[A-Z_]+)"', f.read()))
        check(sources > 0, f"{folder} holds no sources of the program to read its environment variables from")
    return found


def check_programs_and_manual_pages(prefix, version):
    """--help and --version of each installed program, and its manual page against them and its sources."""
    for name, (path, sources) in PROGRAMS.items():
        program = os.path.join(prefix, path)
        answered = run(program, "--version")
        check(answered.returncode == 0 and answered.stdout == f"{name} {version}\n",
              f"{name} --version: status {answered.returncode}, {answered.stdout!r} {answered.stderr!r}")
        helped = run(program, "--help")
        check(helped.returncode == 0 and helped.stdout.startswith(f"Usage: {name}") and not helped.stderr,
              f"{name} --help: status {helped.returncode}, {helped.stdout!r} {helped.stderr!r}")

        page = os.path.join(prefix, f"share/man/man1/{name}.1.gz")
        rendered = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                  env=dict(os.environ, MANWIDTH="80"))
        check(rendered.returncode == 0 and not rendered.stderr.strip(),
              f"man --warnings -l {name}.1.gz: status {rendered.returncode}: {rendered.stderr}")
        text = rendered.stdout
        check(f"Orbitcast {version}" in text, f"the manual page of {name} does not name version {version}")
        options = set(re.findall(r"^\s+(--[a-z-]+)", helped.stdout, re.MULTILINE))
        check(options >= {"--help", "--version"}, f"{name} --help lists {sorted(options)}")
        variables = environment_variables(sources)
        missing = [word for word in sorted(options | variables) if word not in text]
        check(not missing, f"the manual page of {name} does not name {missing}")


def paragraphs(text):
    """The paragraphs of a Debian control-style file, each as a dict of field to value."""
    result = []
    for block in text.strip().split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith(" ") and name:
                fields[name] += "\n" + line[1:]
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def check_licence_and_copyright(prefix, version):
    """LICENSE, the metadata's licence, the changelog, and a copyright file naming every bundled package."""
    with open(os.path.join(TOP, "LICENSE")) as f:
        check(f.readline().strip() == "MIT License", "LICENSE is not the MIT licence")
    metainfo = ElementTree.parse(os.path.join(prefix, METAINFO)).getroot()
    check(metainfo.findtext("project_license") == "MIT", f"project_license {metainfo.findtext('project_license')}")

    parsed = run("dpkg-parsechangelog", "-l", os.path.join(prefix, CHANGELOG), "-S", "Version")
    check(parsed.returncode == 0 and parsed.stdout.strip() == version,
          f"the changelog's newest release {parsed.stdout!r} {parsed.stderr!r}, the project is {version}")

    with open(os.path.join(prefix, COPYRIGHT)) as f:
        copyright = paragraphs(f.read())
    header, *rest = copyright
    check(header.get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"),
          f"the copyright file's header {header}")
    files = {p["Files"]: p for p in rest if "Files" in p}
    licences = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p}
    check(files.get("*", {}).get("License") == "MIT", f"Files: * is {files.get('*')}")
    for paragraph in files.values():
        check(paragraph.get("Copyright") and paragraph["License"] in licences,
              f"a Files paragraph without a copyright or a stand-alone licence: {paragraph}")
    with open(os.path.join(TOP, "dist", "bundled-packages.json")) as f:
        bundled = {package["name"] for package in json.load(f)}
    # The page is a Svelte application drawn with Fabric: a list without them means the build's list is wrong.
    check({"svelte", "fabric"} <= bundled, f"the page's build lists {sorted(bundled)} as bundled")
    unnamed = [name for name in bundled if f"frontend/node_modules/{name}/*" not in files]
    check(not unnamed, f"the copyright file does not name the bundled {unnamed}")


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


@contextlib.contextmanager
def running_daemon(executable, folder):
    """The daemon at `executable` on a free port with its data in `folder`; yields a GET of an API path as JSON,
    and checks that the daemon ends with status 0 on SIGTERM afterwards."""
    port = free_port()
    env = dict(os.environ, ORBITCAST_PORT=str(port), ORBITCAST_DATA_DIR=os.path.join(folder, "presets"),
               ORBITCAST_SETTINGS_PATH=os.path.join(folder, "settings.json"))
    daemon = subprocess.Popen([executable], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)

    def get(path):
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1{path}", timeout=2) as answer:
            return json.load(answer)

    try:
        deadline = time.monotonic() + 15
        while True:
            try:
                get("/status")
                break
            except OSError:
                if daemon.poll() is not None:
                    raise Failure(f"the daemon {executable} ended: {daemon.stderr.read().decode()}")
                check(time.monotonic() < deadline, f"the daemon {executable} did not answer within 15 s")
                time.sleep(0.2)
        yield get
        daemon.send_signal(signal.SIGTERM)
        check(daemon.wait(10) == 0, f"the daemon {executable} ended with status {daemon.returncode} on SIGTERM")
    finally:
        if daemon.poll() is None:
            daemon.kill()
            daemon.wait()


def check_daemon_answers(root):
    """The packaged daemon, stripped as shipped, starts and answers its status on a free port."""
    with running_daemon(os.path.join(root, "usr/lib/orbitcast/orbitcast-daemon"), root) as get:
        status = get("/status")
        check(status.get("mode") == "mock", f"status {status}")


def check_emulator_answers(root):
    """The packaged emulator listens on a free port it names and accepts a client's opening hello."""
    emulator = subprocess.Popen([os.path.join(root, "usr/bin/orbitcast-switcher-emulator"), "--port", "0"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        ready = emulator.stdout.readline()
        listening = re.match(r"orbitcast-switcher-emulator: listening on 127\.0\.0\.1:(\d+) ", ready)
        check(listening, f"the packaged emulator said {ready!r} {emulator.stderr.read() if not ready else ''}")
        hello_flag, header_size, opening_hello = 0x02, 12, bytes([1, 0, 0, 0, 0, 0, 0, 0])
        datagram = struct.pack(">6H", hello_flag << 11 | (header_size + len(opening_hello)), 0x1234, 0, 0, 0x3A, 0)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
            client.settimeout(5)
            client.sendto(datagram + opening_hello, ("127.0.0.1", int(listening[1])))
            answer = client.recv(2048)
        flags = answer[0] >> 3
        check(flags & hello_flag and len(answer) == header_size + 8 and answer[header_size] == 2,
              f"the packaged emulator answered the hello with {answer.hex()}, not an accepting hello")
        emulator.send_signal(signal.SIGTERM)
        check(emulator.wait(10) == 0, f"the packaged emulator ended with status {emulator.returncode} on SIGTERM")
    finally:
        if emulator.poll() is None:
            emulator.kill()
            emulator.wait()


def landing_pads(program):
    """How many endbr64 instructions, the targets that indirect branch tracking allows, the program holds."""
    return run("objdump", "-d", "--no-show-raw-insn", program).stdout.count("\tendbr64")


def check_hardened(root, arch):
    """The shipped programs are built as Debian hardens its own: position-independent, relocations read-only
    after start (full RELRO: relro and bind-now), a stack protector, fortified C library calls and, on amd64,
    control-flow protection. Of that only the landing pads of indirect branches show: Debian 12's C start-up
    files carry no control-flow note, so the linker marks no program of it as protected."""
    programs = ["usr/lib/orbitcast/orbitcast", "usr/lib/orbitcast/orbitcast-daemon", "usr/bin/orbitcast-switcher-emulator"]
    for program in programs:
        path = os.path.join(root, program)
        header, segments, dynamic, symbols = (
            run("readelf", "-W", option, path).stdout for option in ("-h", "-l", "-d", "--dyn-syms"))
        flags = " ".join(line for line in dynamic.splitlines() if "(FLAGS" in line)
        missing = [name for name, present in {
            "PIE": "DYN (Position-Independent Executable" in header and " PIE" in flags,
            "RELRO": "GNU_RELRO" in segments,
            "BIND_NOW": "BIND_NOW" in flags or " NOW" in flags,
            "stack protector": "__stack_chk_fail" in symbols,
            "fortified functions": re.search(r" __\w+_chk\b", symbols) is not None,
            # Without control-flow protection only the couple from the C start-up files are there.
            "indirect branch landing pads": arch != "amd64" or landing_pads(path) >= 100,
        }.items() if not present]
        check(not missing, f"{program} lacks {', '.join(missing)}")


def check_lintian(deb):
    """lintian, with this package's overrides, reports no error, no warning and no hardening it misses."""
    result = run("lintian", "--fail-on", "error,warning", "--display-info", "--no-tag-display-limit", deb)
    complaints = [line for line in result.stdout.splitlines()
                  if line.startswith(("E:", "W:")) or (line.startswith("I:") and " hardening-" in line)]
    check(result.returncode == 0 and not complaints,
          f"lintian status {result.returncode}:\n{result.stdout}{result.stderr}")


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
        for needed in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "librsvg2-common", "bubblewrap", "xdg-dbus-proxy", "libc6"):
            check(needed in depends, f"Depends lacks {needed}: {fields.get('Depends')}")
        development = [name for name in depends if name.endswith("-dev")]
        check(not development, f"Depends names development packages: {development}")

        root = os.path.join(out, "root")
        unpacked = run("dpkg-deb", "-x", deb, root)
        check(unpacked.returncode == 0, f"dpkg-deb -x failed: {unpacked.stderr}")
        check_hardened(root, arch)
        check_daemon_answers(root)
        check_emulator_answers(root)
        check_lintian(deb)


def stated_versions(build_dir):
    """Where the version is stated besides CMakeLists.txt, and what each place states."""
    stated = {}
    parsed = run("dpkg-parsechangelog", "-l", os.path.join(TOP, "packaging/changelog"), "-S", "Version")
    stated["the changelog's newest entry"] = parsed.stdout.strip() or parsed.stderr.strip()
    metainfo = ElementTree.parse(os.path.join(TOP, "packaging", f"{APP_ID}.metainfo.xml")).getroot()
    stated["the metadata's newest release"] = next(metainfo.iter("release")).get("version")
    for name in ("package.json", "package-lock.json"):
        with open(os.path.join(TOP, "frontend", name)) as f:
            stated[f"frontend/{name}"] = json.load(f).get("version")
    for program in PROGRAMS:
        answered = run(os.path.join(build_dir, program), "--version").stdout
        stated[f"{program} --version"] = answered.removeprefix(f"{program} ").removesuffix("\n")
    with tempfile.TemporaryDirectory(prefix="orbitcast-version-") as folder:
        with running_daemon(os.path.join(build_dir, "orbitcast-daemon"), folder) as get:
            stated["the served API description's info.version"] = get("/openapi.json")["info"].get("version")
    return stated


def case_version(build_dir, version):
    differing = {where: value for where, value in stated_versions(build_dir).items() if value != version}
    check(not differing, f"the project's version is {version}, but "
          + "; ".join(f"{where} states {value!r}" for where, value in differing.items()))


CASES = {"files": case_files, "deb": case_deb, "version": case_version}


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
