#!/usr/bin/env python3
"""Writes the Debian copyright file: the fixed part (Orbitcast and the C++ code compiled into its programs),
a paragraph for every npm package bundled into the page, and the licences they name.

Usage: make_copyright.py <copyright.in> <LICENSE> <bundled-packages.json> <output>
"""

import json
import re
import sys

# The licence texts are dep5 field continuation lines: indented, an empty line as " .".
def continuation(text):
    return "\n".join(" " + line if line.strip() else " ." for line in text.strip().splitlines())


def without_copyright_lines(text):
    kept = [line for line in text.splitlines()
            if not re.match(r"\s*(copyright\s*(\(c\)|©|\d)|\(c\)|©)", line, re.IGNORECASE)]
    return re.sub(r"\n{3,}", "\n\n", "\n".join(kept))


def standalone_licenses(text):
    """The short names of the stand-alone licence paragraphs."""
    return {paragraph.split("\n", 1)[0].split(":", 1)[1].strip()
            for paragraph in text.split("\n\n") if paragraph.startswith("License:")}


def holder(notice):
    """A copyright notice without its leading "Copyright (c)", as the Copyright field has it."""
    return re.sub(r"^(copyright\s*)?((\(c\)|©)\s*)?", "", notice, flags=re.IGNORECASE).strip()


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    template_path, license_path, packages_path, output_path = sys.argv[1:]
    with open(template_path) as f:
        fixed = f.read().strip()
    with open(license_path) as f:
        own_license = f.read()
    with open(packages_path) as f:
        packages = json.load(f)

    # Orbitcast's own licence, without its copyright line, is the stand-alone MIT paragraph.
    licenses = {"MIT": without_copyright_lines(own_license)}
    defined = standalone_licenses(fixed)
    paragraphs = [fixed]
    for package in packages:
        name = package["license"]
        if not re.fullmatch(r"[A-Za-z0-9.+-]+", name):
            sys.exit(f"make_copyright.py: {package['name']} is under {name!r}, not one licence: name its "
                     "licences in copyright.in")
        paragraphs.append(
            f"Files: frontend/node_modules/{package['name']}/*\n"
            f"Copyright: {continuation(chr(10).join(holder(n) for n in package['copyright'])).lstrip()}\n"
            f"License: {name}\n"
            f"Comment: {package['name']} {package['version']}, bundled into the application's page.")
        if name not in defined and name not in licenses:
            licenses[name] = without_copyright_lines(package["licenseText"])
    for name, text in licenses.items():
        paragraphs.append(f"License: {name}\n{continuation(text)}")
    with open(output_path, "w") as f:
        f.write("\n\n".join(paragraphs) + "\n")


if __name__ == "__main__":
    main()
