#!/usr/bin/python3
"""kestrel-cli's update runs from end to end: the states a second state of the mall
gives, the export columns, kill and resume of an update, an older file upgraded,
and the options' mistakes.

    cli_update_e2e.py BIN_DIR SOURCE_DIR [unittest arguments, e.g. a class name]

The demo mall's server.py serves its pages from disk, so a test changes the mall
between two runs by writing its files.
"""
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_collect_e2e as base  # noqa: E402  the mall, the CLI runner and the CSV reader

CHANGE_TITLES = ["状態", "変更項目", "初回確認日", "最終確認日"]
# A store page that holds this is a removed store's, by the rules the tests write.
GONE_MARK = b'<meta name="store-state" content="closed">'
PHONE = re.compile(rb"(\d{2,4}-\d{2,4}-)(\d{4})")


def text(data):
    return data.decode("utf-8", "replace")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_jsonl(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def states_line(stderr):
    m = re.search(r"^States: new (\d+), unchanged (\d+), changed (\d+), gone (\d+), no longer listed (\d+)$",
                  text(stderr), re.M)
    return tuple(int(g) for g in m.groups()) if m else None


def change_phone(page_path):
    """The first phone number of a store page gets other last digits."""
    data = read_bytes(page_path)
    m = PHONE.search(data)
    digits = b"0000" if m.group(2) != b"0000" else b"1111"
    with open(page_path, "wb") as f:
        f.write(data[:m.start(2)] + digits + data[m.end(2):])


def copy_db(source, target):
    for suffix in ("", "-wal"):
        if os.path.exists(source + suffix):
            shutil.copyfile(source + suffix, target + suffix)


class MallCase(unittest.TestCase):
    GENERATE = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-update-")
        cls.root = os.path.join(cls.work, "mall")
        cls.request_log = os.path.join(cls.work, "requests.jsonl")
        cls.server = base.MallServer(cls.root, "--generate", cls.GENERATE, "--latency", "5",
                                     "--request-log", cls.request_log)
        cls.server.__enter__()
        # The built-in rules and a rule for removed stores.
        with open(os.path.join(base.SOURCE_DIR, "tools", "rules", "default.json"), encoding="utf-8") as f:
            rules = json.load(f)
        rules["store"]["gone"] = {"pattern": '<meta name="store-state" content="(closed)">', "value": "closed"}
        cls.rules = os.path.join(cls.work, "rules.json")
        with open(cls.rules, "w", encoding="utf-8") as f:
            json.dump(rules, f, ensure_ascii=False)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def cli(self, args):
        open(self.request_log, "w").close()
        return base.run_cli(args, self.server.env())

    def store_requests(self):
        return [r for r in read_jsonl(self.request_log) if r["host"] == "store"]

    def page(self, store_id):
        return os.path.join(self.root, "store", store_id + ".html")


class UpdateStatesTest(MallCase):
    """A store list whose second state adds, changes, removes and delists one store each."""

    GENERATE = "--stores 40 --sub-categories 2494 --seed 7 --fault-rate 0"

    def write_list(self, ids):
        with open(self.path("stores.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(ids) + "\n")
        return self.path("stores.txt")

    def collect(self, *args):
        return self.cli(["collect", "--rules", self.rules, "--stores", self.path("stores.txt")] + list(args))

    def test_each_state_once_then_an_update_that_fetches_nothing(self):
        ids = sorted(name[:-5] for name in os.listdir(os.path.join(self.root, "store")))[:7]
        a, b, changed, gone, delisted, added, failing = ids
        db = self.path("list.kestrel")
        self.write_list([a, b, changed, gone, delisted, failing])
        first = self.collect("--db", db, "--csv", self.path("first.csv"))
        self.assertEqual(first.returncode, 0, text(first.stderr))
        self.assertIsNone(states_line(first.stderr), "a run that is no update tells no states")
        plain = self.collect("--csv", self.path("plain.csv"))
        self.assertEqual(read_bytes(self.path("first.csv")), read_bytes(self.path("plain.csv")))
        self.assertEqual(base.read_csv(self.path("first.csv"))[1][0], base.HEADER)

        change_phone(self.page(changed))
        with open(self.page(gone), "ab") as f:
            f.write(GONE_MARK)
        failing_page = read_bytes(self.page(failing))
        os.remove(self.page(failing))  # its fetch fails: the record stays as it was
        self.write_list([a, b, changed, gone, added, failing])
        report = self.path("update.json")
        update = self.collect("--db", db, "--update", "--refresh-after", "0", "--csv", self.path("update.csv"),
                              "--changes", "--report", report)
        self.assertEqual(update.returncode, 0, text(update.stderr))
        self.assertEqual(len(self.store_requests()), 6)
        self.assertEqual(len(base.error_lines(update.stderr)), 1)
        self.assertEqual(states_line(update.stderr), (1, 2, 1, 1, 1))
        with open(report, encoding="utf-8") as f:
            self.assertEqual(json.load(f)["states"],
                             {"new": 1, "unchanged": 2, "changed": 1, "gone": 1, "delisted": 1})
        _, rows = base.read_csv(self.path("update.csv"))
        self.assertEqual(rows[0], base.HEADER + CHANGE_TITLES)
        got = {row[0].rstrip("/").rsplit("/", 1)[1]: row[-4:-2] for row in rows[1:]}
        self.assertEqual(got, {a: ["変わらず", ""], b: ["変わらず", ""], changed: ["変更", "電話番号"],
                               gone: ["削除", ""], delisted: ["掲載なし", ""], added: ["新規", ""],
                               failing: ["新規", ""]})
        first_rows = {row[0]: row for row in base.read_csv(self.path("first.csv"))[1][1:]}
        kept = next(row for row in rows[1:] if row[0].rstrip("/").endswith(failing))
        self.assertEqual(kept[:-4], first_rows[kept[0]])
        with open(self.page(failing), "wb") as f:
            f.write(failing_page)
        # Every row carries its dates; a record kept is never lost.
        self.assertTrue(all(re.fullmatch(r"\d{4}-\d\d-\d\d", row[-1]) for row in rows[1:]))

        only = self.cli(["export", "--db", db, "--stores", self.path("stores.txt"), "--changes", "--only-changes",
                         "--csv", self.path("only.csv")])
        self.assertEqual(only.returncode, 0, text(only.stderr))
        _, rows = base.read_csv(self.path("only.csv"))
        self.assertEqual(sorted(row[-4] for row in rows[1:]), sorted(["変更", "削除", "掲載なし", "新規", "新規"]))

        again = self.collect("--db", db, "--update", "--csv", self.path("again.csv"), "--changes")
        self.assertEqual(again.returncode, 0, text(again.stderr))
        self.assertEqual(self.store_requests(), [], "every store was fetched within the refresh time")
        self.assertEqual(states_line(again.stderr), (0, 5, 0, 1, 0))

        # Without --changes the export holds the stores as ever, with no column more.
        default = self.cli(["export", "--db", db, "--stores", self.path("stores.txt"), "--csv",
                            self.path("default.csv")])
        self.assertEqual(default.returncode, 0, text(default.stderr))
        self.assertEqual(base.read_csv(self.path("default.csv"))[1][0], base.HEADER)

    def test_an_older_file_is_upgraded_in_place_with_a_copy_beside(self):
        ids = sorted(name[:-5] for name in os.listdir(os.path.join(self.root, "store")))[10:13]
        db = self.path("old.db")
        self.write_list(ids)
        first = self.collect("--db", db, "--csv", self.path("old.csv"))
        self.assertEqual(first.returncode, 0, text(first.stderr))
        with sqlite3.connect(db) as con:
            con.execute("drop table STORE_HISTORY")
            con.execute("drop table STORE_RUNS")
            con.execute("pragma user_version=1")
        con.close()
        update = self.collect("--db", db, "--update", "--csv", self.path("upgraded.csv"), "--changes")
        self.assertEqual(update.returncode, 0, text(update.stderr))
        # Its stores' dates were unknown: each is fetched once again, and found unchanged.
        self.assertEqual(len(self.store_requests()), 3)
        self.assertEqual(states_line(update.stderr), (0, 3, 0, 0, 0))
        copy = db + ".before-upgrade"
        with sqlite3.connect(copy) as con:
            self.assertEqual(con.execute("pragma user_version").fetchone()[0], 1)
            self.assertEqual(con.execute("select count(*) from STORES").fetchone()[0], 3)
            self.assertEqual(con.execute("select count(*) from sqlite_schema where name='STORE_HISTORY'")
                             .fetchone()[0], 0)
        con.close()
        with sqlite3.connect(db) as con:
            self.assertEqual(con.execute("pragma user_version").fetchone()[0], 2)
        con.close()
        # A newer file is refused, untouched.
        with sqlite3.connect(db) as con:
            con.execute("pragma user_version=3")
        con.close()
        before = read_bytes(db)
        newer = self.collect("--db", db, "--update", "--csv", self.path("newer.csv"))
        self.assertEqual(newer.returncode, 2)
        self.assertIn("newer Kestrel", text(newer.stderr))
        self.assertEqual(read_bytes(db), before)


class KillAndResumeTest(MallCase):
    """An update killed mid-way and resumed ends with the export of an uninterrupted one."""

    GENERATE = "--stores 150 --sub-categories 2494,2495,2496 --seed 11 --fault-rate 0"
    IDS = ["2494", "2495", "2496"]

    def test_a_killed_update_resumes_to_the_uninterrupted_export(self):
        base_db = self.path("base.db")
        first = self.cli(["collect", "--db", base_db, "--csv", self.path("first.csv")] + self.IDS)
        self.assertEqual(first.returncode, 0, text(first.stderr))
        stores = sorted(name[:-5] for name in os.listdir(os.path.join(self.root, "store")))
        for store_id in stores[::15]:
            change_phone(self.page(store_id))
        whole, killed = self.path("whole.db"), self.path("killed.db")
        copy_db(base_db, whole)
        copy_db(base_db, killed)
        update = ["--update", "--refresh-after", "0", "--changes"]
        reference = self.cli(["collect", "--db", whole, "--csv", self.path("whole.csv")] + update + self.IDS)
        self.assertEqual(reference.returncode, 0, text(reference.stderr))
        total = len(self.store_requests())
        self.assertGreater(states_line(reference.stderr)[2], 0)

        open(self.request_log, "w").close()
        proc = subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli"), "collect", "--db", killed, "--csv",
                                 self.path("never.csv")] + update + self.IDS, env=self.server.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while proc.poll() is None and time.monotonic() < deadline and len(self.store_requests()) < total // 2:
            time.sleep(0.005)
        proc.kill()
        proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, -signal.SIGKILL)
        resumed = self.cli(["collect", "--db", killed, "--resume", "--csv", self.path("resumed.csv")] + update + self.IDS)
        self.assertEqual(resumed.returncode, 0, text(resumed.stderr))
        self.assertLess(len(self.store_requests()), total)
        self.assertEqual(read_bytes(self.path("resumed.csv")), read_bytes(self.path("whole.csv")))


class UpdateArgumentsTest(unittest.TestCase):
    def test_mistaken_options_exit_2_naming_the_option(self):
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "out.csv")
            db = os.path.join(work, "x.db")
            cases = [
                (["--update", "2494"], "--update needs --db"),
                (["--db", db, "--update", "--refresh-after", "-1", "2494"], "--refresh-after needs"),
                (["--db", db, "--update", "--refresh-after", "1.5", "2494"], "--refresh-after needs"),
                (["--db", db, "--update", "--refresh-after", "x", "2494"], "--refresh-after needs"),
                (["--db", db, "--refresh-after", "3", "2494"], "--refresh-after is for --update"),
                (["--only-changes", "2494"], "--only-changes needs --changes"),
            ]
            for args, named in cases:
                with self.subTest(args=args):
                    result = base.run_cli(["collect", "--csv", out] + args, dict(os.environ))
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(named, text(result.stderr))
                    self.assertFalse(os.path.exists(db))
                    self.assertFalse(os.path.exists(out))


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    base.BIN_DIR, base.SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base.MALL_TOOLS = os.path.join(base.SOURCE_DIR, "tools", "demo-mall")
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
