#!/usr/bin/python3
"""Two or more builds of kestrel-cli side by side on one generated mall: the run
against the floor, round by round, in the same time window, and (with --export)
each build's CSV export ratio.

  side_by_side.py --source DIR --build before=DIR --build after=DIR [--runs N]
                  [--stores N] [--db] [--export] [--markdown FILE] [--work DIR]

Each round runs the floor once, then every build in turn with the defaults; with
--db, every build that knows `collect --db` also runs with a kept database on the
work folder's disk and on a tmpfs folder (/dev/shm). Each ratio is a run's wall
time over the same round's floor; the median over the rounds is reported.
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from mall import NginxMall  # noqa: E402
from measure import measure  # noqa: E402
from suite import count_rows, machine, median  # noqa: E402

TMPFS = "/dev/shm"


def knows_db(cli):
    out = subprocess.run([cli, "collect", "--help"], capture_output=True, text=True)
    return "--db" in out.stdout + out.stderr


def run_kestrel(cli, mall, work, tag, db=None):
    out = os.path.join(work, tag + ".csv")
    cmd = [cli, "collect", "--csv", out]
    if db:
        for suffix in ("", "-wal", "-shm", "-journal"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)
        cmd += ["--db", db]
    m = measure(cmd + [str(i) for i in mall.sub_categories], os.path.join(work, tag), env=mall.env())
    rows = count_rows(out) if os.path.exists(out) else -1
    if m.status != 0 or rows != mall.counts["stored_rows"]:
        with open(m.stderr, errors="replace") as err:
            tail = err.read()[-2000:]
        raise RuntimeError("%s: status %d, %d rows, the mall expects %d:\n%s"
                           % (" ".join(cmd[:6]), m.status, rows, mall.counts["stored_rows"], tail))
    os.remove(out)
    if db:
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)
    return m


def export_ratio(build, runs, work):
    exe = os.path.join(build, "bin", "bench_export")
    proc = subprocess.run([exe, str(runs)], capture_output=True, text=True, cwd=work)
    m = re.search(r"csv export, time ours/sqlite3\+iconv at 100,000 stores: ([\d.]+)", proc.stdout)
    return float(m.group(1)) if m else float("nan"), proc.stdout


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", required=True)
    p.add_argument("--build", action="append", required=True, help="LABEL=BUILD_DIR (bin/kestrel-cli inside)")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--stores", type=int, default=2000)
    p.add_argument("--db", action="store_true", help="also --db on disk and on tmpfs, where the build knows it")
    p.add_argument("--export", action="store_true", help="also each build's bench_export ratio")
    p.add_argument("--export-runs", type=int, default=3)
    p.add_argument("--markdown", default=None)
    p.add_argument("--work", default=None)
    args = p.parse_args(argv)
    builds = []
    for entry in args.build:
        label, _, folder = entry.partition("=")
        builds.append((label, os.path.abspath(folder)))
    own_work = args.work is None
    work = args.work or tempfile.mkdtemp(prefix="kestrel-sbs-")
    os.makedirs(work, exist_ok=True)
    shm = tempfile.mkdtemp(prefix="kestrel-sbs-", dir=TMPFS)
    floor_exe = os.path.join(builds[0][1], "bin", "bench_floor")

    variants = []  # (name, cli, db path or None)
    for label, folder in builds:
        cli = os.path.join(folder, "bin", "kestrel-cli")
        variants.append((label, cli, None))
        if args.db and knows_db(cli):
            variants.append((label + " --db (disk)", cli, os.path.join(work, label + ".db")))
            variants.append((label + " --db (tmpfs)", cli, os.path.join(shm, label + ".db")))

    times = {name: [] for name, _, _ in variants}
    ratios = {name: [] for name, _, _ in variants}
    cpus = {name: [] for name, _, _ in variants}
    floors = []
    try:
        with NginxMall(args.source, os.path.join(work, "mall"), args.stores) as mall:
            print("mall of %d stores: %d requests, %d rows" % (args.stores, mall.counts["requests"],
                                                               mall.counts["stored_rows"]), flush=True)
            for r in range(args.runs):
                f = measure([floor_exe, mall.urls], os.path.join(work, "floor-%d" % r))
                if f.status != 0:
                    raise RuntimeError("the floor failed: %r" % f)
                floors.append(f.wall)
                line = ["floor %.3f" % f.wall]
                # Rotate the order each round so no variant always follows the floor.
                order = variants[r % len(variants):] + variants[:r % len(variants)]
                for name, cli, db in order:
                    m = run_kestrel(cli, mall, work, "k-%d" % r, db)
                    times[name].append(m.wall)
                    ratios[name].append(m.wall / f.wall)
                    cpus[name].append(m.cpu)
                    line.append("%s %.3f (%.2f)" % (name, m.wall, m.wall / f.wall))
                print("round %d: " % (r + 1) + ", ".join(line), flush=True)
            counts = mall.counts
        exports = {}
        if args.export:
            for label, folder in builds:
                exports[label] = export_ratio(folder, args.export_runs, work)
                print("%s export ratio %.2f" % (label, exports[label][0]), flush=True)
    finally:
        shutil.rmtree(shm, ignore_errors=True)
        if own_work:
            shutil.rmtree(work, ignore_errors=True)

    md = ["# Kestrel side by side, %s" % datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
          "", "Machine: %s. Mall: %d stores (%d requests, %d rows). %d rounds; each round runs the floor, then "
          "every variant (order rotated per round); a ratio is a run's wall time over its round's floor."
          % (machine(), args.stores, counts["requests"], counts["stored_rows"], args.runs), "",
          "| variant | wall s (median) | CPU s (median) | run/floor (median) | run/floor (min–max) |",
          "|---|---:|---:|---:|---|", "| floor | %.3f | | | |" % median(floors)]
    for name, _, _ in variants:
        md.append("| %s | %.3f | %.3f | %.2f | %.2f–%.2f |" % (
            name, median(times[name]), median(cpus[name]), median(ratios[name]), min(ratios[name]),
            max(ratios[name])))
    if exports:
        md += ["", "| build | CSV export, ours / sqlite3+iconv at 100,000 stores (median of %d) |" % args.export_runs,
               "|---|---:|"]
        for label, (ratio, _) in exports.items():
            md.append("| %s | %.2f |" % (label, ratio))
    text = "\n".join(md) + "\n"
    print("\n" + text)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
