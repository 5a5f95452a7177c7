#!/usr/bin/env python3
"""Checks that kestrel.sh installs every Debian package the build and the programs need.

Every library a link line names, every system header a compiler dependency file lists,
and the few files the programs open at run time must belong to a package that the
script's command installs, or to one such a package depends on. A machine that happens
to have the package already hides the gap; a fresh Debian 12 does not.

    tools/check_packages.py KESTREL_SH BUILD_DIR

The programs' own objects and link lines are checked against what `./kestrel.sh demo`
installs, the tests' against what `./kestrel.sh test` installs.
"""

import glob
import os
import re
import subprocess
import sys

# Files that no link line or header shows, opened by the programs when they run.
RUNTIME_FILES = [
    ("the certificate authorities of libcurl's CA bundle (every https request)", "/usr/share/ca-certificates/mozilla"),
    ("the Japanese texts of Qt's standard dialogs", "/usr/share/qt6/translations/qtbase_ja.qm"),
    ("the window's platform plugin", "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so"),
    ("the Japanese font of the window", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"),
]


def package_lists(script_text):
    lists = {}
    for name, body in re.findall(r"^(\w+_PACKAGES)=\(([^)]*)\)", script_text, re.M):
        lists[name] = body.split()
    return lists


def command_packages(script_text, lists, command):
    """The packages the `command)` branch of the script passes to need_packages."""
    m = re.search(r"^\s*%s\)\s*$(.*?)^\s*;;" % re.escape(command), script_text, re.M | re.S)
    if not m:
        sys.exit("kestrel.sh has no '%s' command" % command)
    names = re.findall(r"\$\{(\w+_PACKAGES)\[@\]\}", " ".join(re.findall(r"need_packages[^\n]*", m.group(1))))
    return [p for n in names for p in lists.get(n, [])]


def installed_graph():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Status}\t${Depends}, ${Pre-Depends}\t${Provides}\n"],
                         capture_output=True, text=True, check=True).stdout
    depends, providers = {}, {}
    for line in out.splitlines():
        pkg, status, deps, provides = (line.split("\t") + ["", "", ""])[:4]
        if not status.endswith("installed") or "not-installed" in status:
            continue
        alternatives = []
        for clause in deps.split(","):
            names = [re.sub(r"[\s(:].*", "", a.strip()) for a in clause.split("|")]
            names = [n for n in names if n]
            if names:
                alternatives.append(names)
        depends[pkg] = alternatives
        for p in provides.split(","):
            p = re.sub(r"[\s(].*", "", p.strip())
            if p:
                providers.setdefault(p, []).append(pkg)
    return depends, providers


def closure(roots, depends, providers):
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        for pkg in [name] + providers.get(name, []):
            if pkg in seen or pkg not in depends:
                continue
            seen.add(pkg)
            for alternatives in depends[pkg]:
                todo.extend(alternatives)
    return seen


def dpkg_files():
    """Every path dpkg knows, with the packages that ship it (reading the lists beats one dpkg -S per file)."""
    files = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        pkg = os.path.basename(listing)[:-len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as f:
            for line in f:
                files.setdefault(line.rstrip("\n"), []).append(pkg)
    return files


def owners(path, files):
    """The packages that ship path, also under its resolved or merged-/usr name."""
    candidates = [path, os.path.realpath(path)]
    for c in list(candidates):
        if c.startswith("/lib"):
            candidates.append("/usr" + c)
        elif c.startswith("/usr/lib"):
            candidates.append(c[4:])
    for c in candidates:
        if c in files:
            return files[c]
    return []


def library_file(flag):
    for suffix in (".so", ".a"):
        out = subprocess.run(["c++", "-print-file-name=lib%s%s" % (flag, suffix)], capture_output=True,
                             text=True).stdout.strip()
        if os.path.isabs(out) and os.path.exists(out):
            return os.path.normpath(out)
    return None


def system_path(path):
    return os.path.isabs(path) and path.startswith("/usr/") or path.startswith("/lib")


def link_items(build):
    """(is_test, library file or '-lname') for every link line of the build."""
    lines = []
    for link in glob.glob(os.path.join(build, "**", "link.txt"), recursive=True):
        with open(link, encoding="utf-8", errors="replace") as f:
            lines.append((os.path.relpath(link, build).startswith(("tests", "bench")), f.read()))
    ninja = os.path.join(build, "build.ninja")
    if os.path.exists(ninja):
        output = ""
        with open(ninja, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("build "):
                    output = line.split()[1].rstrip(":")
                elif line.strip().startswith("LINK_LIBRARIES ="):
                    name = os.path.basename(output)
                    lines.append((name.startswith(("test_", "bench_")), line))
    items = set()
    for is_test, text in lines:
        for token in text.split():
            if token.startswith("-l") and len(token) > 2:
                items.add((is_test, token))
            elif re.search(r"\.(so(\.\d+)*|a)$", token) and system_path(token):
                items.add((is_test, os.path.normpath(token)))
    return items


def header_items(build):
    """(is_test, header) for every system header a compiled object included."""
    items = set()
    if os.path.exists(os.path.join(build, ".ninja_deps")):
        out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True).stdout
        is_test = False
        for line in out.splitlines():
            if line and not line.startswith(" "):
                is_test = line.startswith(("tests", "bench"))
            elif system_path(line.strip()):
                items.add((is_test, os.path.normpath(line.strip())))
    for depfile in glob.glob(os.path.join(build, "**", "*.o.d"), recursive=True):
        is_test = os.path.relpath(depfile, build).startswith(("tests", "bench"))
        with open(depfile, encoding="utf-8", errors="replace") as f:
            for token in f.read().replace("\\\n", " ").split():
                if system_path(token):
                    items.add((is_test, os.path.normpath(token)))
    return items


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    script, build = sys.argv[1], sys.argv[2]
    with open(script, encoding="utf-8") as f:
        text = f.read()
    lists = package_lists(text)
    depends, providers = installed_graph()
    covered = {
        False: closure(command_packages(text, lists, "demo"), depends, providers),
        True: closure(command_packages(text, lists, "test"), depends, providers),
    }
    command = {False: "./kestrel.sh demo", True: "./kestrel.sh test"}

    needs = {}  # file -> (is_test, why)
    problems = []
    for is_test, item in sorted(link_items(build)):
        path = library_file(item[2:]) if item.startswith("-l") else item
        if path is None:
            problems.append("%s: no such library on this machine" % item)
            continue
        if path not in needs or needs[path][0]:
            needs[path] = (is_test, "linked" if item == path else "linked as %s" % item)
    for is_test, path in header_items(build):
        if path not in needs or needs[path][0]:
            needs[path] = (is_test, "included")
    for why, path in RUNTIME_FILES:
        if not os.path.exists(path):
            problems.append("%s is missing: %s" % (path, why))
        else:
            needs[path] = (False, why)

    files = dpkg_files()
    checked = 0
    for path, (is_test, why) in sorted(needs.items()):
        pkgs = owners(path, files)
        if not pkgs:
            continue  # not from a package (built here, or the machine's own)
        checked += 1
        if not any(p in covered[is_test] for p in pkgs):
            problems.append("%s (%s) comes from %s, which %s does not install" %
                            (path, why, " or ".join(sorted(set(pkgs))), command[is_test]))
    for p in problems:
        print(p)
    print("%d files checked against the packages of kestrel.sh; %d problems" % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
