#!/usr/bin/env python3
"""Checks the source tree against its module drawing.

Every quoted include names a module (a folder such as agent/monitor, or a
program's folder such as devserver). ALLOWED below is the drawing: which module
may include which. An include across modules that the drawing does not hold is
an arrow nobody decided on, and fails the check, as does an operating-system or
toolkit header in the portable core.

Usage: check_layout.py SOURCE_DIR        check the tree, print what breaks
       check_layout.py --print SOURCE_DIR  print the arrows the tree has
"""

import os
import re
import sys

# Folders whose sources are checked. Tests and the benches may reach anything.
CHECKED = ("agent", "common", "ctl", "devserver", "os", "watchdog")

# The drawing. Every module may include itself and the shared base "common".
ALLOWED = {
    "common/text": set(),
    "common/geo": set(),
    "common/rules": {"common/geo", "common/text"},
    "ctl": set(),
    "watchdog": set(),
    "devserver": {"common/geo", "common/rules"},
    "agent/notifications": set(),
    "agent/location": {"common/geo"},
    "agent/sensing": {"common/text"},
    "agent/covers": {"common/text"},
    "agent/service": {"agent/(top)", "agent/location", "agent/sensing", "common/text"},
    "agent/monitor": {"agent/(top)", "agent/covers", "agent/notifications", "agent/sensing",
                      "agent/service", "agent/tray", "agent/location", "common/rules",
                      "common/text"},
    "agent/tray": {"agent/(top)", "agent/covers", "agent/location", "agent/sensing",
                   "agent/service", "common/geo", "common/text"},
    "agent/(top)": {"agent/covers", "agent/location", "agent/monitor", "agent/notifications",
                    "agent/sensing", "agent/service", "agent/tray", "common/text"},
    # The adapters implement the ports the core declares, so they may include
    # any of it; the core never includes them.
    "os/linux": {"agent/(top)", "agent/covers", "agent/location", "agent/monitor",
                 "agent/notifications", "agent/sensing", "agent/service", "agent/tray",
                 "common/text", "watchdog"},
    "os/windows": {"watchdog"},
}

# Headers the portable core may include in angle brackets: the C++ standard
# library and the portable libraries the build links.
LIBRARY_PREFIXES = ("openssl/", "vips/", "nlohmann/", "curl/", "gtest/", "gmock/")
LIBRARY_HEADERS = {"utf8proc.h", "xxhash.h", "pcre2.h", "httplib.h", "sqlite3.h"}
# System headers a core file may still need, each with why.
SYSTEM_HEADER_EXCEPTIONS = {
    ("devserver/main.cpp", "signal.h"): "the development service runs on the developer's machine "
                                        "and stops cleanly on a signal",
    ("devserver/main.cpp", "pthread.h"): "it blocks the signals in every thread but one",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def module_of(path):
    parts = path.split("/")
    if parts[0] in ("agent", "common", "os") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if parts[0] == "agent":
        return "agent/(top)"
    return parts[0]


def is_standard(header):
    return "." not in header and "/" not in header


def sources(root):
    for top in CHECKED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root), full


def includes(full):
    with open(full, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def problems(root):
    found = []
    arrows = set()
    for path, full in sources(root):
        source = module_of(path)
        in_core = not path.startswith("os/")
        for number, angled, header in includes(full):
            where = f"{path}:{number}"
            if angled:
                if (in_core and not is_standard(header) and header not in LIBRARY_HEADERS
                        and not header.startswith(LIBRARY_PREFIXES)
                        and (path, header) not in SYSTEM_HEADER_EXCEPTIONS):
                    found.append(f"{where}: the portable core includes <{header}>; "
                                 f"reach the system through a port in os/")
                continue
            if "/" not in header:
                continue
            target = module_of(header)
            if target == source or target == "common":
                continue
            arrows.add((source, target))
            if target not in ALLOWED.get(source, set()):
                found.append(f"{where}: {source} includes {header} ({target}), "
                             f"an arrow the module drawing does not have")
    return found, arrows


def main(argv):
    if len(argv) == 3 and argv[1] == "--print":
        _, arrows = problems(argv[2])
        for source, target in sorted(arrows):
            print(f"{source} -> {target}")
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found, _ = problems(argv[1])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the module drawing in tests/layout/check_layout.py")
        return 1
    print("the includes keep to the module drawing")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
