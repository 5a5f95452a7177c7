#!/usr/bin/env python3
"""The Windows implementation of os/ on this Linux machine.

  windows_check.py syntax SOURCE_ROOT WORK_DIR   compiles every os/windows/*.cpp (C++17 and C++20)
  windows_check.py wine SOURCE_ROOT WORK_DIR     builds tests/os/windows/OsWindowsCheck.cpp with os/windows
                                                 and runs it under Wine
Ends with 77 (skipped) when the MinGW cross compiler (or Wine) is not installed.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

COMPILER = "x86_64-w64-mingw32-g++-posix"
WINDRES = "x86_64-w64-mingw32-windres"
SKIPPED = 77


def main():
    mode, root, work = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    compiler = shutil.which(COMPILER)
    if compiler is None:
        print(f"skipped: {COMPILER} is not installed")
        return SKIPPED
    sources = sorted(str(p) for p in (root / "os" / "windows").glob("*.cpp"))
    flags = ["-Wall", "-Wextra", "-Wpedantic", "-Werror", "-I", str(root)]
    if mode == "syntax":
        failed = 0
        for standard in ("c++17", "c++20"):
            for source in sources:
                result = subprocess.run([compiler, f"-std={standard}", *flags, "-fsyntax-only", source])
                failed += result.returncode != 0
        return 1 if failed else 0
    wine = shutil.which("wine")
    if wine is None:
        print("skipped: wine is not installed")
        return SKIPPED
    work.mkdir(parents=True, exist_ok=True)
    program = work / "os_windows_check.exe"
    check = root / "tests" / "os" / "windows" / "OsWindowsCheck.cpp"
    inputs = [check, *map(Path, sources), *(root / "os").glob("*.h"), *(root / "os" / "windows").glob("*.h")]
    # Built again only when a source changed: the static link is most of the time.
    if not program.exists() or any(p.stat().st_mtime > program.stat().st_mtime for p in inputs):
        subprocess.run([compiler, "-std=c++20", *flags, "-O1", "-static", "-o", str(program), str(check), *sources,
                        "-lws2_32", "-lcrypt32", "-lbcrypt"], check=True)
    # The same checks once more under the programs' manifest (UTF-8 as the ANSI code page).
    manifest = root / "app" / "windows" / "CodePage.rc"
    with_manifest = work / "os_windows_check_utf8.exe"
    if not with_manifest.exists() or any(p.stat().st_mtime > with_manifest.stat().st_mtime
                                         for p in [program, manifest, manifest.with_suffix(".manifest")]):
        resource = work / "CodePage.res"
        subprocess.run([WINDRES, str(manifest), "-O", "coff", "-o", str(resource)], check=True)
        subprocess.run([compiler, "-std=c++20", *flags, "-O1", "-static", "-o", str(with_manifest), str(check),
                        *sources, str(resource), "-lws2_32", "-lcrypt32", "-lbcrypt"], check=True)
    prefix = Path("/tmp") / f"kestrel-os-wine-{os.getuid()}"
    environment = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                       LANG="C.UTF-8", LC_ALL="C.UTF-8")
    environment.pop("DISPLAY", None)
    passed = True
    for exe in (program, with_manifest):
        result = subprocess.run([wine, str(exe)], env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                timeout=800)
        output = result.stdout.decode("utf-8", "replace")
        print(f"{exe.name}:\n{output}", end="")
        passed = passed and result.returncode == 0 and output.rstrip().endswith("0 failed")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
