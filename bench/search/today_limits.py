#!/usr/bin/python3
"""The item search walk on the demo's today shape, side by side with what it could be.

    today_limits.py BUILD_DIR SOURCE_DIR [--category 2499] [--delay 0.2] [--search-delay 0.08]

1. Requests: kestrel-cli on a category of 20,000 hits over clustered prices,
   against the fewest requests any walk could make (a best partition of the
   price line, known in advance, into slices of at most 999 hits: the sum of
   ceil(hits / 100)), and against the halving walk Kestrel used before
   (simulated on the same hits). Target: at most 1.1 x the fewest.
2. Wall time with a pace per host: the same run with --delay and --search-delay,
   against max(search requests x search pace, profile requests x page pace), the
   time the slower host needs alone (target: at most 1.05 x), and against the
   sum of both, what one pace for both hosts cost before.
Prints the figures; asserts nothing.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile
import time

SHOWN = 999
PAGE = 100


def fewest_requests(prices):
    """A best partition of the sorted price line into slices of at most SHOWN hits."""
    counts = {}
    for p in prices:
        counts[p] = counts.get(p, 0) + 1
    line = [min(counts[p], SHOWN) for p in sorted(counts)]
    best = [0] + [math.inf] * len(line)
    for end in range(1, len(line) + 1):
        hits = 0
        for start in range(end, 0, -1):
            hits += line[start - 1]
            if hits > SHOWN:
                break
            best[end] = min(best[end], best[start - 1] + math.ceil(hits / PAGE))
    return best[-1]


def halving_requests(prices, cap=1000, top=100000000):
    """The walk before: a slice over the cap cost one request and was halved."""
    prices = sorted(prices)
    import bisect
    requests, slices = 0, [(0, top)]
    while slices:
        low, high = slices.pop()
        hits = bisect.bisect_right(prices, high) - bisect.bisect_left(prices, low)
        requests += 1
        if hits > cap and low < high:
            middle = low + (high - low) // 2
            slices += [(middle + 1, high), (low, middle)]
            continue
        requests += max(0, math.ceil(min(hits, cap) / PAGE) - 1)
    return requests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--category", type=int, default=2499)
    parser.add_argument("--delay", type=float, default=0.2)
    parser.add_argument("--search-delay", type=float, default=0.08)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.source, "tools", "demo-mall"))
    import today_mall

    scratch = tempfile.mkdtemp(prefix="kestrel-bench-search-")
    log = os.path.join(scratch, "requests.log")
    mall = subprocess.Popen([sys.executable, os.path.join(args.source, "tools", "demo-mall", "today_mall.py"),
                             "--tls-dir", os.path.join(scratch, "tls"), "--app-id", "bench-id", "--request-log", log],
                            stdout=subprocess.PIPE, text=True)
    host = re.match(r"READY host=(\S+)", mall.stdout.readline()).group(1)
    env = dict(os.environ, KESTREL_STORE_HOST=host, KESTREL_SEARCH_HOST=host, KESTREL_APP_ID="bench-id",
               KESTREL_DATA_DIR=os.path.join(scratch, "data"))

    def collect(*pace):
        open(log, "w").close()
        started = time.monotonic()
        run = subprocess.run([os.path.join(args.build, "bin", "kestrel-cli"), "collect", "--rules",
                              os.path.join(args.source, "tools", "rules", "todays-mall-search.json"), "--ca-file",
                              os.path.join(scratch, "tls", "ca.pem"), "--retries", "0", "--csv",
                              os.path.join(scratch, "out.csv")] + list(pace) + [str(args.category)],
                             env=env, capture_output=True)
        wall = time.monotonic() - started
        if run.returncode != 0:
            sys.exit(run.stderr.decode())
        lines = open(log).read().splitlines()
        return wall, sum("itemSearch" in l for l in lines), sum(l.endswith("/info.html") for l in lines)

    try:
        prices = [p for p, _ in today_mall.HITS[args.category]]
        fewest, before = fewest_requests(prices), halving_requests(prices)
        unpaced, searches, profiles = collect("--delay", "0", "--search-delay", "0")
        print("Sub-category %d: %d hits, %d sellers" % (args.category, len(prices), profiles))
        print("| walk | service requests | / fewest |")
        print("|---|---|---|")
        print("| fewest (best partition known in advance) | %d | 1.00 |" % fewest)
        print("| halving (before) | %d | %.2f |" % (before, before / fewest))
        print("| price cursor (now) | %d | %.2f |" % (searches, searches / fewest))
        wall, searches, profiles = collect("--delay", str(args.delay), "--search-delay", str(args.search_delay))
        alone = max(searches * args.search_delay, profiles * args.delay)
        both = searches * args.search_delay + profiles * args.delay
        print()
        print("Pace %.3f s for store pages, %.3f s for the service: %d + %d requests"
              % (args.delay, args.search_delay, profiles, searches))
        print("| figure | seconds | / slower host alone |")
        print("|---|---|---|")
        print("| slower host alone: max(search x pace, profiles x pace) | %.2f | 1.00 |" % alone)
        print("| one pace for both hosts (before): the sum | %.2f | %.2f |" % (both, both / alone))
        print("| side by side (now), whole process | %.2f | %.2f |" % (wall, wall / alone))
        print("| (the same run without a pace) | %.2f | %.2f |" % (unpaced, unpaced / alone))
    finally:
        mall.kill()
        mall.wait()
        subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    main()
