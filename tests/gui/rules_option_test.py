#!/usr/bin/python3
"""kestrel --ca-file FILE: a file that cannot be used ends the program with its
message and status 2 before the window opens; so does an option without its
file, and an unknown option, after the usage. (A rules file that cannot be used is explained in the window, which opens
with the built-in rules: tests/gui/RunSettingsTest.cpp.) --help and --version
print and end.

    rules_option_test.py BIN_DIR
"""

import os
import subprocess
import sys
import tempfile


def run(binary, args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([binary] + args, env=env, capture_output=True, timeout=60, text=True)


def main():
    binary = os.path.join(sys.argv[1], "kestrel")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        cases = [
            (["--ca-file", os.path.join(folder, "missing.pem")], ["missing.pem"]),
            (["--rules"], ["--rules"]),
            # An unknown option or a stray word: what it was, then the usage.
            (["--bogus"], ["--bogus", "使い方: kestrel"]),
            (["stray"], ["stray", "使い方: kestrel"]),
        ]
        for args, shown in cases:
            result = run(binary, args)
            if result.returncode != 2:
                failures.append("%s: status %d, stderr %r" % (args, result.returncode, result.stderr))
            for text in shown:
                if text not in result.stderr:
                    failures.append("%s: %r not in %r" % (args, text, result.stderr))
    # --help and --version print and end at once, without a display.
    for args, shown in [(["--help"], "--rules"), (["--version"], "Kestrel "),
                        (["--version"], "製品バージョン: "), (["--version"], "ファイルバージョン: ")]:
        env = dict(os.environ, QT_QPA_PLATFORM="none-such")
        result = subprocess.run([binary] + args, env=env, capture_output=True, timeout=60, text=True)
        if result.returncode != 0 or shown not in result.stdout:
            failures.append("%s: status %d, stdout %r" % (args, result.returncode, result.stdout))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
