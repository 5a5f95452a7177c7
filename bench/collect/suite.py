#!/usr/bin/python3
"""The collection benchmarks side by side, on generated demo malls served by nginx:

  - the floor (bench_floor: urls.txt fetched by a plain libcurl loop),
  - kestrel-cli collect over every generated sub-category,
  - the Scrapy spider (bench/peers/mall_spider.py) at one request at a time and
    at Scrapy's default concurrency, its CSV checked against Kestrel's first,
  - kestrel-cli collect at several mall sizes (the scale curve),
  - and the existing bench_store, bench_parse, bench_export, bench_export_xlsx, bench_codec.

Every figure is the median of --runs runs; ratios are taken run by run (the
runs of one round follow each other) and their median reported. Writes the
tables as Markdown to --markdown and prints them.
"""
import argparse
import csv
import datetime
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from mall import PY, NginxMall  # noqa: E402
from measure import measure  # noqa: E402


def median(values):
    return statistics.median(values) if values else float("nan")


def mib(kib):
    return kib / 1024.0


def verdict(value, limit, at_most=True):
    ok = value <= limit if at_most else value >= limit
    return "met" if ok else "**missed**"


# ------------------------------------------------------------------ the commands

class Suite:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.join(args.build, "bin")
        self.work = args.work
        self.catalogue = os.path.join(self.work, "catalogue.tsv")
        with open(self.catalogue, "w", encoding="utf-8") as f:
            subprocess.run([os.path.join(self.bin, "kestrel-cli"), "categories"], stdout=f, check=True)
        self.log = []

    def note(self, text):
        print(text, flush=True)
        self.log.append(text)

    def floor(self, mall, tag):
        m = measure([os.path.join(self.bin, "bench_floor"), mall.urls], os.path.join(self.work, tag))
        with open(m.stdout) as f:
            fields = dict(kv.split("=") for kv in f.read().split())
        m.requests = int(fields.get("requests", 0))
        if m.status != 0 or m.requests != mall.counts["requests"] or int(fields.get("failed", 1)) != 0:
            raise RuntimeError("the floor failed: %r %r" % (m, fields))
        return m

    def kestrel(self, mall, tag):
        out = os.path.join(self.work, tag + ".csv")
        m = measure([os.path.join(self.bin, "kestrel-cli"), "collect", "--csv", out]
                    + [str(i) for i in mall.sub_categories], os.path.join(self.work, tag), env=mall.env())
        m.csv = out
        m.rows = count_rows(out)
        if m.status != 0 or m.rows != mall.counts["stored_rows"]:
            raise RuntimeError("kestrel-cli collect: status %d, %d rows, the mall expects %d (see %s)"
                               % (m.status, m.rows, mall.counts["stored_rows"], m.stderr))
        return m

    def scrapy(self, mall, tag, concurrency, reference_csv):
        out = os.path.join(self.work, tag + ".csv")
        spider = os.path.join(self.args.source, "bench", "peers", "mall_spider.py")
        extra = ["--concurrency", "1"] if concurrency == 1 else ["--scrapy-default-concurrency"]
        m = measure([PY, spider, "--mall-host", mall.mall_host, "--store-host", mall.store_host,
                     "--catalogue", self.catalogue, "--csv", out] + extra + [str(i) for i in mall.sub_categories],
                    os.path.join(self.work, tag))
        m.agreement = compare_csv(out, reference_csv) if m.status == 0 else "failed (status %d)" % m.status
        m.valid = not m.agreement.startswith(("DIFFERENT", "failed"))
        return m


def count_rows(path):
    with open(path, encoding="cp932", newline="") as f:
        return sum(1 for _ in csv.reader(f)) - 1


def compare_csv(theirs, ours):
    with open(theirs, "rb") as a, open(ours, "rb") as b:
        if a.read() == b.read():
            return "identical bytes"

    def by_sub(path):
        groups = {}
        with open(path, encoding="cp932", newline="") as f:
            for row in list(csv.reader(f))[1:]:
                groups.setdefault(row[17], []).append(tuple(row))
        return groups

    a, b = by_sub(theirs), by_sub(ours)
    if a == b:
        return "same rows in the same order per sub-category"
    if a.keys() == b.keys() and all(sorted(a[k]) == sorted(b[k]) for k in a):
        return "same rows per sub-category, another order"
    return "DIFFERENT rows (time not counted)"


# ------------------------------------------------------------------ the sections

def compare_section(suite, runs, stores):
    """Floor, Kestrel and Scrapy on one mall, round by round."""
    rounds = []
    with NginxMall(suite.args.source, os.path.join(suite.work, "mall-%d" % stores), stores) as mall:
        suite.note("mall of %d stores: %d sub-categories, %d requests, %d rows to store"
                   % (stores, len(mall.sub_categories), mall.counts["requests"], mall.counts["stored_rows"]))
        for r in range(runs):
            one = {"floor": suite.floor(mall, "floor-%d" % r)}
            one["kestrel"] = suite.kestrel(mall, "kestrel-%d" % r)
            if not suite.args.no_scrapy:
                one["scrapy1"] = suite.scrapy(mall, "scrapy1-%d" % r, 1, one["kestrel"].csv)
                one["scrapyN"] = suite.scrapy(mall, "scrapyN-%d" % r, 0, one["kestrel"].csv)
            suite.note("round %d: " % (r + 1) + "; ".join("%s %.2f s" % (k, m.wall) for k, m in one.items()))
            rounds.append(one)
        if not suite.args.no_profile:
            suite.profile = profile(suite, mall)
        counts = dict(mall.counts, sub_categories=len(mall.sub_categories))
    return counts, rounds


def scale_section(suite, runs, sizes, reuse):
    """Kestrel (and the floor) at each size; REUSE: {size: rounds} measured already."""
    curve = {}
    for size in sizes:
        if size in reuse:
            curve[size] = [{"floor": r["floor"], "kestrel": r["kestrel"]} for r in reuse[size]][:runs]
            continue
        with NginxMall(suite.args.source, os.path.join(suite.work, "mall-%d" % size), size) as mall:
            suite.note("mall of %d stores: %d requests, %d rows to store"
                       % (size, mall.counts["requests"], mall.counts["stored_rows"]))
            curve[size] = []
            for r in range(runs):
                one = {"floor": suite.floor(mall, "floor-%d-%d" % (size, r)),
                       "kestrel": suite.kestrel(mall, "kestrel-%d-%d" % (size, r))}
                os.remove(one["kestrel"].csv)
                suite.note("%d stores, round %d: floor %.2f s, kestrel %.2f s (%d KiB peak)"
                           % (size, r + 1, one["floor"].wall, one["kestrel"].wall, one["kestrel"].peak_kib))
                curve[size].append(one)
    return curve


# Where a run's CPU time goes: inclusive shares of these functions in perf's samples.
PROFILE_PARTS = [
    ("HTTP: HttpClient::Get (libcurl, sockets)", "kestrel::HttpClient::Get"),
    ("decoding pages (both kinds): DecodeHtml", "kestrel::DecodeHtml"),
    ("store page reading: StoreRecord::ReadPage (decoding included)", "kestrel::StoreRecord::ReadPage"),
    ("listing page reading: CategoryPage::ReadPage (decoding included)", "kestrel::CategoryPage::ReadPage"),
    ("patterns: Pattern::FirstGroup", "kestrel::Pattern::FirstGroup"),
    ("patterns: Pattern::AllGroups", "kestrel::Pattern::AllGroups"),
    ("SQLite: StoreExists", "kestrel::StoreExists"),
    ("SQLite: InsertStore", "kestrel::InsertStore"),
    ("SQLite: of which commits (sqlite3PagerCommitPhaseOne)", "sqlite3PagerCommitPhaseOne"),
    ("SQLite: DeleteStores", "kestrel::DeleteStores"),
    ("CSV export: CsvExporter::Save", "kestrel::CsvExporter::Save"),
    ("start-up: Database::Connect (schema scripts)", "kestrel::Database::Connect"),
]


def perf_works():
    try:
        return subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-o", "/dev/null", "true"],
                              capture_output=True, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def profile(suite, mall):
    """One kestrel-cli collect under perf (software clock, DWARF call stacks):
    {function: inclusive share of the samples}; None without perf."""
    if not perf_works():
        suite.note("perf does not work here; no profile")
        return None
    data = os.path.join(suite.work, "perf.data")
    subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "--call-graph", "dwarf,16384",
                    "-o", data, os.path.join(suite.bin, "kestrel-cli"), "collect", "--csv",
                    os.path.join(suite.work, "profiled.csv")] + [str(i) for i in mall.sub_categories],
                   env=mall.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    out = subprocess.run(["perf", "report", "-i", data, "--children", "--sort", "symbol", "--stdio"],
                         capture_output=True, text=True).stdout
    os.remove(data)
    shares = {}
    for line in out.splitlines():
        m = re.match(r"^\s+([\d.]+)%\s+[\d.]+%\s+\[.\]\s+(\S+)", line)
        if m:
            name = re.sub(r"\[abi:\w+\]$", "", m.group(2))
            shares.setdefault(name, float(m.group(1)))
    suite.note("profile: " + ", ".join("%s %.1f%%" % (f, shares.get(f, 0.0)) for _, f in PROFILE_PARTS))
    return shares


MICRO = [
    ("bench_store", lambda runs: [str(runs)]),
    ("bench_check_list", lambda runs: [str(runs)]),
    ("bench_store_list", lambda runs: [str(runs)]),
    ("bench_parse", lambda runs: []),
    ("bench_export", lambda runs: [str(runs)]),
    ("bench_export_xlsx", lambda runs: [str(runs)]),
    ("bench_codec", lambda runs: [str(max(runs, 5))]),
]


def micro_section(suite, runs):
    results = []
    for name, args in MICRO:
        proc = subprocess.run([os.path.join(suite.bin, name)] + args(runs), capture_output=True, text=True,
                              cwd=suite.work)
        summary = [line for line in proc.stdout.splitlines() if "target" in line]
        suite.note("%s: status %d\n  %s" % (name, proc.returncode, "\n  ".join(summary)))
        results.append((name, proc.returncode, summary, proc.stdout + proc.stderr))
    return results


# ------------------------------------------------------------------ the report

def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            m = re.search(r"^model name\s*:\s*(.*)$", f.read(), re.M)
            model = m.group(1) if m else ""
    except OSError:
        pass
    return "%s, %d CPUs (%s), Linux %s" % (platform.node(), os.cpu_count(), model, platform.release())


def report(args, counts, rounds, curve, micro):
    md = ["# Kestrel benchmarks, %s" % datetime.date.today().isoformat(), "",
          "Machine: %s. Build: `%s` (%s). Each figure is the median of %d runs; ratios are taken run by run."
          % (machine(), args.build, build_type(args.build), args.runs),
          "Malls: `tools/demo-mall/generate.py --stores N --seed 1` (every sub-category, 1 % of profiles "
          "answering 500), served by nginx (`tools/demo-mall/nginx.sh`, one worker) on loopback.", ""]
    if rounds:
        k = [r["kestrel"] for r in rounds]
        f = [r["floor"] for r in rounds]
        rows = counts["stored_rows"]
        md += ["## Collection run against the floor and Scrapy", "",
               "Mall: %d stores generated in %d sub-categories: %d requests (%d listing pages), %d rows stored."
               % (args.stores, counts["sub_categories"], counts["requests"], counts["listing_pages"], rows), "",
               "| | wall s | CPU s | CPU s per 1,000 rows | peak MiB | ratio (median) | target |",
               "|---|---:|---:|---:|---:|---|---|"]

        def line(name, ms, ratio_text="", target=""):
            return "| %s | %.3f | %.3f | %.3f | %.1f | %s | %s |" % (
                name, median([m.wall for m in ms]), median([m.cpu for m in ms]),
                median([m.cpu for m in ms]) * 1000.0 / rows, mib(median([m.peak_kib for m in ms])), ratio_text, target)

        kf = median([a.wall / b.wall for a, b in zip(k, f)])
        md.append(line("floor: libcurl loop over urls.txt", f))
        md.append(line("`kestrel-cli collect`", k, "%.2f × the floor" % kf, "≤ 2.0: %s" % verdict(kf, 2.0)))
        for key, label, target in (("scrapy1", "Scrapy, CONCURRENT_REQUESTS=1", 10.0),
                                   ("scrapyN", "Scrapy, default concurrency (16; 8 per host name)", None)):
            ms = [r[key] for r in rounds if key in r]
            if not ms:
                continue
            valid = [(a, b) for a, b in zip(ms, k) if a.valid]
            if valid:
                ratio = median([a.wall / b.wall for a, b in valid])
                text = "Kestrel %.1f× faster" % ratio
                goal = ("≥ 10×: %s" % verdict(ratio, target, at_most=False)) if target else "(reported)"
            else:
                text, goal = "not counted", "CSV differs"
            md.append(line(label, ms, text, goal))
        agreements = {}
        for r in rounds:
            for key in ("scrapy1", "scrapyN"):
                if key in r:
                    agreements.setdefault(r[key].agreement, []).append(key)
        if getattr(args, "profile_shares", None):
            cpu = median([m.cpu for m in k])
            md += ["", "Where `kestrel-cli collect` spends its CPU time (one run under `perf record -e cpu-clock "
                   "--call-graph dwarf`; inclusive shares of the samples; µs per stored row from the median CPU "
                   "time above):", "", "| part | share of CPU | µs per row |", "|---|---:|---:|"]
            for label, function in PROFILE_PARTS:
                share = args.profile_shares.get(function, 0.0)
                md.append("| %s | %.1f %% | %.1f |" % (label, share, share / 100.0 * cpu / rows * 1e6))
        if agreements:
            md += ["", "Scrapy's CSV against Kestrel's of the same round: "
                   + "; ".join("%s (%d of %d runs)" % (a, len(keys), sum(map(len, agreements.values())))
                               for a, keys in agreements.items()) + "."]
        md += ["",
               "Run by run (wall s): " + "; ".join(
                   "round %d: " % (i + 1) + ", ".join("%s %.3f" % (key, m.wall) for key, m in r.items())
                   for i, r in enumerate(rounds)), ""]
    if curve:
        sizes = sorted(curve)
        md += ["## Scale: `kestrel-cli collect` at several mall sizes", "",
               "| stores generated | rows stored | requests (floor) | wall s | rows per s | µs per row | CPU s per 1,000 rows | peak MiB | × the floor |",
               "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for size in sizes:
            ks = [r["kestrel"] for r in curve[size]]
            fs = [r["floor"] for r in curve[size]]
            n = ks[0].rows
            md.append("| %d | %d | %d | %.2f | %.0f | %.1f | %.3f | %.1f | %.2f |" % (
                size, n, fs[0].requests, median([m.wall for m in ks]), median([n / m.wall for m in ks]),
                median([m.wall / n * 1e6 for m in ks]), median([m.cpu for m in ks]) * 1000.0 / n,
                mib(median([m.peak_kib for m in ks])), median([a.wall / b.wall for a, b in zip(ks, fs)])))
        if len(sizes) > 1:
            lo, hi = sizes[0], sizes[-1]
            pairs = list(zip(curve[lo], curve[hi]))
            cost = median([(b["kestrel"].wall / b["kestrel"].rows) / (a["kestrel"].wall / a["kestrel"].rows)
                           for a, b in pairs])
            cpu = median([(b["kestrel"].cpu / b["kestrel"].rows) / (a["kestrel"].cpu / a["kestrel"].rows)
                          for a, b in pairs])
            mem = median([b["kestrel"].peak_kib / a["kestrel"].peak_kib for a, b in pairs])
            md += ["", "| figure | value | target |", "|---|---:|---|",
                   "| wall time per row at %d / at %d stores | %.2f | ≤ 1.3: %s |" % (hi, lo, cost, verdict(cost, 1.3)),
                   "| CPU time per row at %d / at %d stores | %.2f | (reported) |" % (hi, lo, cpu),
                   "| peak memory at %d / at %d stores | %.2f | ≤ 1.2: %s |" % (hi, lo, mem, verdict(mem, 1.2))]
        md.append("")
    if micro:
        md += ["## Component benchmarks", "", "| benchmark | figure |", "|---|---|"]
        for name, status, summary, _ in micro:
            for s in summary or ["(no summary; status %d)" % status]:
                md.append("| `%s` | %s |" % (name, s.replace("|", "\\|")))
        md.append("")
        for name, _, _, output in micro:
            md += ["<details><summary>%s output</summary>" % name, "", "```", output.rstrip(), "```", "",
                   "</details>", ""]
    return "\n".join(md)


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            m = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", f.read(), re.M)
            return m.group(1) if m else "?"
    except OSError:
        return "?"


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--markdown", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--stores", type=int, default=2000, help="mall of the floor/Kestrel/Scrapy comparison")
    p.add_argument("--scale", default="2000,20000,100000", help="mall sizes of the scale curve")
    p.add_argument("--work", default=None, help="scratch folder (default: a new one under /tmp)")
    p.add_argument("--no-scrapy", action="store_true")
    p.add_argument("--no-scale", action="store_true")
    p.add_argument("--no-micro", action="store_true")
    p.add_argument("--no-profile", action="store_true", help="no perf profile of one Kestrel run")
    args = p.parse_args(argv)
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    own_work = args.work is None
    args.work = args.work or tempfile.mkdtemp(prefix="kestrel-bench-")
    os.makedirs(args.work, exist_ok=True)
    suite = Suite(args)
    sizes = [] if args.no_scale else sorted({int(s) for s in args.scale.split(",") if s.strip()})

    suite.profile = None
    counts, rounds = compare_section(suite, args.runs, args.stores)
    args.profile_shares = suite.profile
    curve = scale_section(suite, args.runs, sizes, {args.stores: rounds}) if sizes else {}
    micro = [] if args.no_micro else micro_section(suite, args.runs)

    text = report(args, counts, rounds, curve, micro)
    os.makedirs(os.path.dirname(os.path.abspath(args.markdown)), exist_ok=True)
    with open(args.markdown, "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print("\n" + text.split("<details>")[0].rstrip())
    print("\nwritten to %s" % args.markdown)
    if own_work:
        subprocess.run(["rm", "-rf", args.work], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
