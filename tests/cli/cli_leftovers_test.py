"""kestrel-cli collect names the databases that killed Kestrels left, and touches none of them."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = sys.argv[1]
SCRIPT_DIR = os.path.join(BIN_DIR, "db")


def start_kestrel(tmpdir, stores):
    """A session holding a temporary database with `stores` stores; returns (process, path)."""
    proc = subprocess.Popen([os.path.join(BIN_DIR, "kestrel_test_db_child"), "hold", SCRIPT_DIR, str(stores)],
                            stdout=subprocess.PIPE, text=True, env=dict(os.environ, TMPDIR=tmpdir))
    return proc, proc.stdout.readline().strip()


class LeftoversTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kestrel-test-")
        self.children = []

    def tearDown(self):
        for proc in self.children:
            proc.kill()
            proc.wait()
            proc.stdout.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def kestrel(self, stores):
        proc, path = start_kestrel(self.tmp, stores)
        self.children.append(proc)
        return proc, path

    def run_cli(self, *args):
        # A mall that refuses every connection: the run ends at once.
        env = dict(os.environ, TMPDIR=self.tmp, KESTREL_MALL_HOST="127.0.0.1:1", KESTREL_STORE_HOST="127.0.0.1:1")
        return subprocess.run([os.path.join(BIN_DIR, "kestrel-cli")] + list(args), env=env, capture_output=True,
                              text=True, timeout=120)

    def test_collect_names_each_leftover_of_a_dead_process_and_deletes_none(self):
        dead, dead_path = self.kestrel(3)
        dead.send_signal(signal.SIGKILL)
        dead.wait()
        _, alive_path = self.kestrel(2)
        junk = os.path.join(self.tmp, "kestrel-AAAAAA.sqlite")
        with open(junk, "w") as f:
            f.write("junk")
        before = {p: open(p, "rb").read() for p in (dead_path, alive_path, junk)}

        result = self.run_cli("collect", "--csv", os.path.join(self.tmp, "out.csv"), "2494")
        self.assertIn("left its database %s (3 stores, " % dead_path, result.stderr)
        # The sub-categories it holds are named (the test's Kestrel stores under 2494).
        self.assertIn("  Export it: kestrel-cli export --db %s --csv OUT 2494\n" % dead_path,
                      result.stderr)
        self.assertIn("  Delete it: rm %s\n" % dead_path, result.stderr)
        self.assertNotIn(alive_path, result.stderr)
        self.assertNotIn(junk, result.stderr)
        self.assertEqual(result.stderr.count("left its database"), 1)
        for path, data in before.items():
            self.assertEqual(open(path, "rb").read(), data, path)
        # The run's own database is gone as usual; the others keep their logs beside them.
        companions = [os.path.basename(p) + c for p in (dead_path, alive_path) for c in ("-wal", "-shm")]
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n not in companions),
                         sorted(["out.csv"] + [os.path.basename(p) for p in before]))

    def test_other_commands_say_nothing_of_leftovers(self):
        dead, _ = self.kestrel(1)
        dead.send_signal(signal.SIGKILL)
        dead.wait()
        result = self.run_cli("categories")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
