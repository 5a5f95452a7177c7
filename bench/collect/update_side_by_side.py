#!/usr/bin/python3
"""A first run and an update side by side on one demo mall: the requests each makes
and its wall time, printed next to each other.

  update_side_by_side.py --bin BUILD/bin --source DIR [--stores N] [--latency MS] [--markdown FILE]

Two shapes: the category listings of the demo mall (a first `collect --db`, then
`--update` of the unchanged mall: listing pages only), and a store list as today's
mall is collected (`--stores`: the first run lists 95 % of the stores, the update
all of them, so 5 % are new and fetched). Nothing here asserts a time.
"""
import argparse
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SUB_CATEGORIES = ["2494", "2495", "2496"]


class Mall:
    def __init__(self, source, root, stores, latency, log):
        self.args = [sys.executable, os.path.join(source, "tools", "demo-mall", "server.py"), "--root", root,
                     "--port", "0", "--generate",
                     "--stores %d --sub-categories %s --seed 1 --fault-rate 0" % (stores, ",".join(SUB_CATEGORIES)),
                     "--latency", str(latency), "--request-log", log]
        self.log = log

    def __enter__(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 300)
        m = re.match(r"READY mall_host=(\S+) store_host=(\S+)", self.proc.stdout.readline() if ready else "")
        if not m:
            self.proc.kill()
            raise RuntimeError("server.py did not get ready")
        self.env = dict(os.environ, KESTREL_MALL_HOST=m.group(1), KESTREL_STORE_HOST=m.group(2))
        return self

    def __exit__(self, *exc):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=15)

    def requests(self):
        with open(self.log, encoding="utf-8") as f:
            hosts = [json.loads(line)["host"] for line in f if line.strip()]
        return hosts.count("mall"), hosts.count("store")


def run(cli, mall, args):
    open(mall.log, "w").close()
    start = time.monotonic()
    result = subprocess.run([cli, "collect"] + args, env=mall.env, capture_output=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode("utf-8", "replace")[-2000:])
    listing, store = mall.requests()
    return listing, store, seconds


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--stores", type=int, default=2000)
    p.add_argument("--latency", type=float, default=2.0, help="ms before every answer")
    p.add_argument("--markdown")
    a = p.parse_args()
    cli = os.path.join(a.bin, "kestrel-cli")
    work = tempfile.mkdtemp(prefix="kestrel-bench-update-")
    rows = []
    try:
        with Mall(a.source, os.path.join(work, "mall"), a.stores, a.latency,
                  os.path.join(work, "requests.jsonl")) as mall:
            db = os.path.join(work, "listing.db")
            out = os.path.join(work, "out.csv")
            rows.append(("listings", "first run") + run(cli, mall, ["--db", db, "--csv", out] + SUB_CATEGORIES))
            rows.append(("listings", "update, unchanged") +
                        run(cli, mall, ["--db", db, "--update", "--csv", out] + SUB_CATEGORIES))

            ids = sorted(name[:-5] for name in os.listdir(os.path.join(work, "mall", "store")))
            known = [i for n, i in enumerate(ids) if n % 20 != 7]  # 95 %
            stores = os.path.join(work, "stores.txt")
            with open(stores, "w") as f:
                f.write("\n".join(known) + "\n")
            db = os.path.join(work, "list.db")
            rows.append(("store list", "first run (95 %)") + run(cli, mall, ["--db", db, "--stores", stores,
                                                                              "--csv", out]))
            with open(stores, "w") as f:
                f.write("\n".join(ids) + "\n")
            rows.append(("store list", "update, 5 % new") +
                        run(cli, mall, ["--db", db, "--update", "--stores", stores, "--csv", out]))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    lines = ["| shape | run | listing requests | profile requests | wall time (s) | time / first run |",
             "|---|---|---|---|---|---|"]
    for n, (shape, what, listing, store, seconds) in enumerate(rows):
        first = rows[n - n % 2][4]
        lines.append("| %s | %s | %d | %d | %.2f | %.2f |" % (shape, what, listing, store, seconds, seconds / first))
    text = "\n".join(lines) + "\n"
    print(text)
    if a.markdown:
        with open(a.markdown, "w", encoding="utf-8") as f:
            f.write("Update runs on a demo mall of %d stores, %.1f ms a page.\n\n" % (a.stores, a.latency) + text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
