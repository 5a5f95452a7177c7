"""One measured run of a command: wall seconds, CPU seconds and peak memory,
with its output kept in files.

The command runs under /usr/bin/time, whose own child starts small: a child
forked straight from this Python process would report this process's memory
as its peak, since the high-water mark survives exec."""
import os
import subprocess
import time

TIME = "/usr/bin/time"


class Measurement:
    def __init__(self, wall, cpu, peak_kib, status, stdout, stderr):
        self.wall, self.cpu, self.peak_kib, self.status = wall, cpu, peak_kib, status
        self.stdout, self.stderr = stdout, stderr

    def __repr__(self):
        return "wall %.3f s, cpu %.3f s, peak %d KiB, status %d" % (self.wall, self.cpu, self.peak_kib, self.status)


def measure(cmd, out_prefix, env=None):
    """Runs CMD with stdout/stderr into OUT_PREFIX.out / .err; returns a Measurement."""
    peak_file = out_prefix + ".peak"
    with open(out_prefix + ".out", "wb") as out, open(out_prefix + ".err", "wb") as err:
        start = time.perf_counter()
        proc = subprocess.Popen([TIME, "-f", "%M", "-o", peak_file] + cmd, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL, env=env)
        # wait4's CPU times take in the command, which time has waited for.
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    with open(peak_file) as f:
        lines = [line for line in f.read().split("\n") if line.strip()]
    # time notes a non-zero status on a line of its own before the figures.
    peak = int(lines[-1]) if lines and lines[-1].strip().isdigit() else 0
    return Measurement(wall, usage.ru_utime + usage.ru_stime, peak, proc.returncode,
                       out_prefix + ".out", out_prefix + ".err")
