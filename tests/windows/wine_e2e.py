#!/usr/bin/python3
"""The Windows build under Wine gives what the Linux build gives.

    wine_e2e.py LINUX_BIN WINDOWS_FOLDER SOURCE_DIR [unittest arguments]

WINDOWS_FOLDER is the unpacked zip (kestrel-cli.exe and its files). Both builds
run against one demo mall on loopback; their outputs are compared byte for byte
(the workbook member by member: its zip container stamps times).
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

LINUX_BIN = WIN_DIR = SOURCE_DIR = None
SUB_CATEGORIES = ["2494", "2495", "2496"]
RUN_TIMEOUT = 300


def windows_path(path):
    """A Linux path as the Windows program sees it (Wine's Z: drive is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A Wine prefix of the test's own, started once (its first start takes a while)."""

    def __init__(self, work):
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work, "wineprefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # The Windows build ships the Windows platform plugin only.
        for name in ("DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        subprocess.run(["wineboot", "--init"], env=self.env, capture_output=True, timeout=300)
        # A wineserver started by a program would inherit its output pipes and hold them open
        # after it ends: one of our own, without them, serves every program.
        subprocess.Popen(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).wait(timeout=60)

    def set_temporary_folder(self, folder):
        """TEMP and TMP of every program started after this (Wine takes them from the registry)."""
        # No pipes: Wine's services that reg.exe may start would hold them open after it.
        for name in ("TEMP", "TMP"):
            subprocess.run(["wine", "reg", "add", "HKCU\\Environment", "/v", name, "/d", windows_path(folder), "/f"],
                           env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120, check=True)

    def run(self, args, env=None, timeout=RUN_TIMEOUT):
        return subprocess.run(["wine", os.path.join(WIN_DIR, "kestrel-cli.exe")] + args,
                              env=dict(self.env, **(env or {})), capture_output=True, timeout=timeout)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)


def linux(args, env=None, timeout=RUN_TIMEOUT):
    return subprocess.run([os.path.join(LINUX_BIN, "kestrel-cli")] + args, env=dict(os.environ, **(env or {})),
                          capture_output=True, timeout=timeout)


def text(output):
    """Console text with Windows' line ends read as Linux's."""
    return output.replace(b"\r\n", b"\n")


def workbook_members(path):
    stamp = re.compile(rb"<dcterms:(created|modified)[^>]*>[^<]*</dcterms:\1>")
    with zipfile.ZipFile(path) as z:
        return {name: stamp.sub(b"", z.read(name)) for name in sorted(z.namelist())}


def report_facts(path):
    """The report less its times."""
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    for key in ("elapsed_seconds", "pages_per_second"):
        report.pop(key)
    return report


class MallServer:
    def __init__(self, root, *args):
        self.cmd = [sys.executable, os.path.join(SOURCE_DIR, "tools", "demo-mall", "server.py"), "--root", root,
                    "--port", "0"] + list(args)

    def __enter__(self):
        self.proc = subprocess.Popen(self.cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.match(r"READY mall_host=(\S+) store_host=(\S+)", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("server.py did not get ready: %r" % line)
        self.env = {"KESTREL_MALL_HOST": m.group(1), "KESTREL_STORE_HOST": m.group(2)}
        return self

    def __exit__(self, *exc):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=15)
        self.proc.stdout.close()


class WineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-wine-")
        cls.wine = Wine(cls.work)
        # A user named in Japanese: the temporary database and every temporary file go there.
        cls.temporary = os.path.join(cls.work, "一時 山田")
        os.mkdir(cls.temporary)
        cls.wine.set_temporary_folder(cls.temporary)
        cls.request_log = os.path.join(cls.work, "requests.jsonl")
        cls.mall = MallServer(os.path.join(cls.work, "mall"), "--generate",
                              "--stores 120 --sub-categories 2494,2495,2496 --seed 11 --fault-rate 0",
                              "--latency", "15", "--request-log", cls.request_log)
        cls.mall.__enter__()
        # The reference: the Linux build on the same mall.
        cls.csv = os.path.join(cls.work, "linux.csv")
        cls.xlsx = os.path.join(cls.work, "linux.xlsx")
        cls.report = os.path.join(cls.work, "linux.json")
        cls.check_list = os.path.join(cls.work, "check.txt")
        done = linux(["collect", "--csv", cls.csv, "--xlsx", cls.xlsx, "--report", cls.report] + SUB_CATEGORIES,
                     cls.mall.env)
        assert done.returncode == 0, done.stderr
        with open(cls.csv, "rb") as f:
            urls = [line.split(b",")[0] for line in f.read().split(b"\r\n")[1:] if line]
        # A few stores of the list, as the check list's user would paste them.
        ids = [u.decode("cp932").strip('"').rstrip("/").split("/")[-1] for u in urls[::7]]
        with open(cls.check_list, "wb") as f:
            f.write("\r\n".join(ids).encode("utf-16"))
        cls.checked_csv = os.path.join(cls.work, "linux-checked.csv")
        done = linux(["collect", "--csv", cls.checked_csv, "--check-list", cls.check_list] + SUB_CATEGORIES,
                     cls.mall.env)
        assert done.returncode == 0, done.stderr

    @classmethod
    def tearDownClass(cls):
        cls.mall.__exit__()
        cls.wine.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def assertSameFile(self, windows, linux_file):
        with open(windows, "rb") as a, open(linux_file, "rb") as b:
            self.assertEqual(a.read(), b.read(), "%s differs from %s" % (windows, linux_file))

    def test_categories_are_listed_as_on_linux(self):
        win, lin = self.wine.run(["categories"]), linux(["categories"])
        self.assertEqual(win.returncode, 0, win.stderr)
        self.assertEqual(text(win.stdout), lin.stdout)

    def test_every_page_fixture_reads_as_on_linux(self):
        data = os.path.join(SOURCE_DIR, "tests", "data")
        fixtures = sorted(f for f in os.listdir(data) if f.endswith(".html"))
        self.assertTrue(fixtures)
        for name in fixtures:
            command = "parse-listing" if name.startswith("listing") else "parse-store"
            with self.subTest(fixture=name):
                win = self.wine.run([command, windows_path(os.path.join(data, name))])
                lin = linux([command, os.path.join(data, name)])
                self.assertEqual((win.returncode, text(win.stdout)), (lin.returncode, lin.stdout))

    def test_collect_writes_the_same_csv_workbook_database_and_report(self):
        # Characters of code page 932's extensions too: the C library's narrow calls
        # (libxlsxwriter's) must reach the folder as well as the wide ones.
        folder = os.path.join(self.work, "収集データ 髙﨑")
        os.mkdir(folder)
        csv, xlsx = os.path.join(folder, "店舗一覧.csv"), os.path.join(folder, "店舗一覧.xlsx")
        db, report = os.path.join(folder, "収集.sqlite"), os.path.join(folder, "報告.json")
        done = self.wine.run(["collect", "--csv", windows_path(csv), "--xlsx", windows_path(xlsx), "--db",
                              windows_path(db), "--report", windows_path(report)] + SUB_CATEGORIES, self.mall.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(csv, self.csv)
        self.assertEqual(workbook_members(xlsx), workbook_members(self.xlsx))
        self.assertEqual(report_facts(report), report_facts(self.report))
        # The database as the Linux build reads it.
        again = os.path.join(self.work, "from-windows-db.csv")
        done = linux(["export", "--db", db, "--csv", again] + SUB_CATEGORIES)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(again, self.csv)
        self.assertEqual(sorted(os.listdir(folder)), sorted(os.path.basename(f) for f in (csv, xlsx, db, report)))

    def test_a_ca_file_in_a_japanese_folder_is_read_and_a_missing_folder_is_refused(self):
        folder = os.path.join(self.work, "認証 髙﨑")
        os.mkdir(folder)
        ca_file, junk = os.path.join(folder, "認証局.pem"), os.path.join(folder, "偽物.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Kestrel Wine CA", "-keyout", os.path.join(self.work, "ca.key"), "-out", ca_file],
                       capture_output=True, check=True, timeout=120)
        with open(junk, "wb") as f:
            f.write(b"no certificate here\n")
        # No --db: the run's database lives in the Japanese temporary folder, and goes.
        csv, xlsx = os.path.join(folder, "o.csv"), os.path.join(folder, "o.xlsx")
        done = self.wine.run(["collect", "--csv", windows_path(csv), "--xlsx", windows_path(xlsx), "--ca-file",
                              windows_path(ca_file)] + SUB_CATEGORIES, self.mall.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(csv, self.csv)
        self.assertEqual(workbook_members(xlsx), workbook_members(self.xlsx))
        self.assertEqual([n for n in os.listdir(self.temporary) if n.lower().startswith(("kestrel", "tmp"))], [])
        # The file is read: one without a certificate is refused as on Linux.
        bad = os.path.join(folder, "bad.csv")
        win = self.wine.run(["collect", "--csv", windows_path(bad), "--ca-file", windows_path(junk)] + SUB_CATEGORIES,
                            self.mall.env)
        lin = linux(["collect", "--csv", bad, "--ca-file", junk] + SUB_CATEGORIES, self.mall.env)
        self.assertEqual((win.returncode, text(win.stderr).replace(windows_path(junk).encode(), junk.encode())),
                         (lin.returncode, lin.stderr))
        # A workbook whose folder is missing: the message and exit status of a file that cannot be created.
        missing = os.path.join(folder, "無い", "o.xlsx")
        win = self.wine.run(["collect", "--xlsx", windows_path(missing)] + SUB_CATEGORIES, self.mall.env)
        lin = linux(["collect", "--xlsx", missing] + SUB_CATEGORIES, self.mall.env)
        self.assertEqual(win.returncode, lin.returncode)
        self.assertIn(("The file %s cannot be created: " % windows_path(missing)).encode(), win.stderr)
        self.assertEqual(sorted(os.listdir(folder)), sorted(["認証局.pem", "偽物.pem", "o.csv", "o.xlsx"]))

    def test_rules_and_a_store_list_from_a_japanese_folder_read_as_on_linux(self):
        folder = os.path.join(self.work, "入力 髙﨑")
        os.mkdir(folder)
        rules, stores = os.path.join(folder, "規則.json"), os.path.join(folder, "店舗.txt")
        shutil.copy(os.path.join(SOURCE_DIR, "tools", "rules", "default.json"), rules)
        with open(self.csv, "rb") as f:
            # Lines of the CSV that begin a row (a field may hold a line break).
            lines = f.read().split(b"\r\n")[1:]
        urls = [line.split(b",")[0] for line in lines if line.lstrip(b'"').startswith(b"http")]
        with open(stores, "w", encoding="utf-8") as f:
            f.write("\n".join(u.decode("cp932").strip('"') for u in urls[::5]) + "\n")
        win = self.wine.run(["rules", "--rules", windows_path(rules)])
        lin = linux(["rules", "--rules", rules])
        self.assertEqual((win.returncode, text(win.stdout)), (lin.returncode, lin.stdout))
        outputs = {}
        for name, run, path in (("win", self.wine.run, windows_path), ("linux", linux, lambda p: p)):
            outputs[name] = os.path.join(self.work, "stores-%s.csv" % name)
            done = run(["collect", "--rules", path(rules), "--stores", path(stores), "--csv", path(outputs[name])],
                       self.mall.env)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(outputs["win"], outputs["linux"])

    def test_japanese_paths_and_a_utf16_check_list(self):
        folder = os.path.join(self.work, "営業リスト")
        os.mkdir(folder)
        check_list = os.path.join(folder, "チェック済み.txt")
        shutil.copy(self.check_list, check_list)
        csv, db = os.path.join(folder, "店舗一覧.csv"), os.path.join(folder, "収集.sqlite")
        done = self.wine.run(["collect", "--db", windows_path(db), "--csv", windows_path(csv), "--check-list",
                              windows_path(check_list)] + SUB_CATEGORIES, self.mall.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(csv, self.checked_csv)
        again = os.path.join(folder, "書き出し.csv")
        done = self.wine.run(["export", "--db", windows_path(db), "--csv", windows_path(again), "--check-list",
                              windows_path(check_list)] + SUB_CATEGORIES)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(again, self.checked_csv)

    def test_a_killed_kept_run_resumes_to_the_same_csv(self):
        db, csv = os.path.join(self.work, "kept.sqlite"), os.path.join(self.work, "resumed.csv")
        open(self.request_log, "w").close()
        # No pipes: Wine's services started with the program would hold them open after it.
        proc = subprocess.Popen(["wine", os.path.join(WIN_DIR, "kestrel-cli.exe"), "collect", "--db", windows_path(db),
                                 "--csv", windows_path(csv)] + SUB_CATEGORIES, env=dict(self.wine.env, **self.mall.env),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while proc.poll() is None and time.monotonic() < deadline:
            with open(self.request_log, encoding="utf-8") as f:
                if sum("info.html" in line for line in f) >= 40:
                    break
            time.sleep(0.05)
        # Killed as Windows would end it: no chance to close anything.
        subprocess.run(["pkill", "-KILL", "-f", "kestrel-cli.exe"], capture_output=True)
        proc.wait(timeout=60)
        self.wine.stop()
        self.assertFalse(os.path.exists(csv))
        done = self.wine.run(["collect", "--db", windows_path(db), "--resume", "--csv", windows_path(csv)]
                             + SUB_CATEGORIES, self.mall.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertSameFile(csv, self.csv)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xwininfo"), "needs Xvfb and xwininfo (x11-utils)")
class WineWindowTest(unittest.TestCase):
    """kestrel.exe opens its window under Wine, and the window's own code draws it at 1366x768."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-wine-window-")
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.display = ":" + cls.xvfb.stdout.readline().strip()
        cls.wine = Wine(cls.work)
        cls.wine.env["DISPLAY"] = cls.display
        cls.mall = MallServer(os.path.join(cls.work, "mall"), "--generate",
                              "--stores 60 --sub-categories 2494,2495 --seed 3 --fault-rate 0")
        cls.mall.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.mall.__exit__()
        cls.wine.stop()
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=30)
        shutil.rmtree(cls.work, ignore_errors=True)

    def windows(self):
        out = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display], capture_output=True, text=True)
        return out.stdout

    def test_kestrel_exe_opens_its_window(self):
        log = os.path.join(self.work, "kestrel.err")
        with open(log, "wb") as err:
            proc = subprocess.Popen(["wine", os.path.join(WIN_DIR, "kestrel.exe")],
                                    env=dict(self.wine.env, **self.mall.env), stdout=subprocess.DEVNULL, stderr=err)
        try:
            deadline = time.monotonic() + 180
            while '"Kestrel"' not in self.windows() and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.5)
            with open(log, "rb") as err:
                self.assertIsNone(proc.poll(), err.read()[-2000:])
            self.assertIn('"Kestrel"', self.windows())
        finally:
            subprocess.run(["pkill", "-KILL", "-f", "kestrel.exe"], capture_output=True)
            proc.wait(timeout=60)

    def test_the_window_collects_and_draws_at_1366x768(self):
        driver = os.path.join(WIN_DIR, "kestrel-screenshots.exe")
        if not os.path.exists(driver):
            self.skipTest("no kestrel-screenshots.exe beside the programs")
        out = os.path.join(self.work, "pictures")
        done = subprocess.run(["wine", driver, windows_path(out), "2494", "2495"],
                              env=dict(self.wine.env, **self.mall.env), capture_output=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        for name in ("main-opening.png", "main-grid.png"):
            with open(os.path.join(out, name), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
            self.assertGreaterEqual((width, height), (1100, 700))
        keep = os.environ.get("KESTREL_WINE_SCREENSHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(out):
                shutil.copy(os.path.join(out, name), keep)


def main():
    global LINUX_BIN, WIN_DIR, SOURCE_DIR
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    LINUX_BIN, WIN_DIR, SOURCE_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
