"""A generated demo mall served by nginx on two free loopback ports."""
import json
import os
import re
import shutil
import socket
import subprocess

PY = "/usr/bin/python3"


def free_ports(count):
    socks = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


class NginxMall:
    """generate.py into DIR for two free ports, then nginx.sh start; stop and
    (unless keep) remove the folder on leaving."""

    def __init__(self, source_dir, folder, stores, seed=1, keep=False):
        self.tools = os.path.join(source_dir, "tools", "demo-mall")
        self.folder, self.stores, self.seed, self.keep = folder, stores, seed, keep
        self.prefix = folder + "-nginx"

    def __enter__(self):
        mall_port, store_port = free_ports(2)
        self.mall_host, self.store_host = "127.0.0.1:%d" % mall_port, "127.0.0.1:%d" % store_port
        subprocess.run([PY, os.path.join(self.tools, "generate.py"), "--out", self.folder, "--stores",
                        str(self.stores), "--seed", str(self.seed), "--mall-host", self.mall_host,
                        "--store-host", self.store_host, "--quiet"], check=True)
        with open(os.path.join(self.folder, "manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        self.sub_categories = [s["sub_category_id"] for s in manifest["sub_categories"]]
        self.counts = manifest["counts"]
        del manifest  # 75 MB at 100,000 stores
        self.urls = os.path.join(self.folder, "urls.txt")
        out = subprocess.run([os.path.join(self.tools, "nginx.sh"), "start", self.folder, self.prefix],
                             check=True, capture_output=True, text=True).stdout
        if not re.search(r"^READY ", out, re.M):
            raise RuntimeError("nginx.sh did not get ready: " + out)
        return self

    def __exit__(self, *exc):
        subprocess.run([os.path.join(self.tools, "nginx.sh"), "stop", self.prefix], check=False)
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def env(self):
        return dict(os.environ, KESTREL_MALL_HOST=self.mall_host, KESTREL_STORE_HOST=self.store_host)
