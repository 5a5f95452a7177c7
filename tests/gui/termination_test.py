#!/usr/bin/python3
"""The window ended by SIGTERM, SIGINT or SIGHUP deletes its scratch database, as closing it does;
and SIGPIPE (a closed pipe on its output) does not end it at all.

    termination_test.py BIN_DIR
"""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time


def main(bin_dir):
    failures = []
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, TMPDIR=tmp, QT_QPA_PLATFORM="offscreen")
            proc = subprocess.Popen([os.path.join(bin_dir, "kestrel")], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 30
            while not glob.glob(os.path.join(tmp, "kestrel-*.sqlite")) and time.time() < deadline:
                time.sleep(0.05)
            if not glob.glob(os.path.join(tmp, "kestrel-*.sqlite")):
                proc.kill()
                failures.append(f"{sig.name}: no database was created")
                continue
            time.sleep(0.3)  # let the start-up finish filling the window
            # A write to a closed pipe fails quietly instead of killing the window.
            os.kill(proc.pid, signal.SIGPIPE)
            time.sleep(0.3)
            if proc.poll() is not None:
                failures.append(f"{sig.name}: SIGPIPE ended the window (status {proc.returncode})")
                continue
            proc.send_signal(sig)
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                failures.append(f"{sig.name}: the window did not close")
                continue
            left = glob.glob(os.path.join(tmp, "kestrel-*"))
            if left:
                failures.append(f"{sig.name}: left behind {left}")
            if proc.returncode != 0:
                failures.append(f"{sig.name}: exit status {proc.returncode}")
    for failure in failures:
        print("FAIL", failure)
    failed = len({failure.split(":")[0] for failure in failures})
    print(f"{3 - failed} passed, {failed} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
