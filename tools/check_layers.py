#!/usr/bin/env python3
"""Fails on an include that points up the layers.

The core links downward only: os <- text <- http <- pages <- run, and pages <- store
<- export (the export knows no crawler: neither the HTTP client nor the run); collect
sits on run, store and export (one collection as a front end asks it); the windows and
the command line sit on top. The store implements the run's store
interface and includes it, a header only. os/ holds every call to the operating
system: outside it and app/, a header of one platform or a platform #if is a fault
too. A header found through the shared include root would compile either way, so
this check is what keeps the direction.
Usage: check_layers.py SOURCE_ROOT [--table]
"""
import re
import sys
from pathlib import Path

# Folder of the including file -> folders it may include from (first match wins).
ALLOWED = [
    ("os", ["os"]),
    ("text", ["os", "text"]),
    ("http", ["os", "text", "http"]),
    ("pages", ["os", "text", "http", "pages"]),
    ("run", ["os", "text", "http", "pages", "run"]),
    ("store", ["os", "text", "pages", "run", "store"]),
    ("export", ["os", "text", "pages", "store", "export"]),
    ("collect", ["os", "text", "http", "pages", "run", "store", "export", "collect"]),
    ("app/seams", ["os", "text", "http", "pages", "run", "store", "export", "app/seams"]),
    ("app/cli", ["os", "text", "http", "pages", "run", "store", "export", "collect", "app/cli"]),
    ("app/gui", ["os", "text", "http", "pages", "run", "store", "export", "collect", "app/seams", "app/gui"]),
]
LAYERED = ["os", "text", "http", "pages", "run", "store", "export", "collect", "app/seams", "app/cli", "app/gui"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Where a platform may show; everywhere else os/ stands for it.
PLATFORM_FOLDERS = ["os", "app"]
PLATFORM_HEADER = re.compile(
    r"^\s*#\s*include\s+<((?:unistd|fcntl|dirent|windows|winsock2|ws2tcpip|io)\.h|(?:sys|netinet|arpa|linux)/[^>]+)>",
    re.M)
PLATFORM_IF = re.compile(
    r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_MSC_VER|__MINGW32__|Q_OS_\w+)\b",
    re.M)


def layer_of(path):
    for folder in LAYERED:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def rule_for(folder):
    for prefix, allowed in ALLOWED:
        if folder == prefix or folder.startswith(prefix + "/"):
            return allowed
    return None


def main():
    root = Path(sys.argv[1])
    if "--table" in sys.argv:
        print("| files in | may include from |\n|---|---|")
        for prefix, allowed in ALLOWED:
            print(f"| `{prefix}/` | " + ", ".join(f"`{a}/`" for a in allowed) + " |")
        return 0
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        folder = layer_of(relative)
        if folder is None:
            continue
        allowed = rule_for(folder)
        text = source.read_text(encoding="utf-8", errors="replace")
        if not any(folder == p or folder.startswith(p + "/") for p in PLATFORM_FOLDERS):
            for header in PLATFORM_HEADER.findall(text):
                faults.append(f"{relative}: includes <{header}> (only os/ and app/ may use the platform)")
            for name in PLATFORM_IF.findall(text):
                faults.append(f"{relative}: tests {name} (only os/ and app/ may tell platforms apart)")
        for target in INCLUDE.findall(text):
            target_layer = layer_of(target)
            if target_layer is None:
                continue  # system, generated or same-folder headers
            if target_layer not in allowed:
                faults.append(f"{relative}: includes {target} ({folder} may not include from {target_layer})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
