#!/usr/bin/env python3
"""The real module against curl over a link with real round trips.

Run through bench/link_transfer (it builds, gives a display and the
accessibility bus, and, as root, a private network namespace in which this
makes the link: bench/link_setup.py). For each link, scheme and server, the
module (quen-host presses Start; the clock runs until the job's last report
is at the server) and curl move the same bytes in turns; every moved file is
compared by SHA-256 with its source, and a mismatch fails the run.
"""
import argparse
import hashlib
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import module_transfer as mt  # noqa: E402
from link_setup import Link, ServerSide, Servers  # noqa: E402

MiB = 1 << 20
PARTS = ("big-up", "big-down", "many-up", "many-down")


def log(*a):
    print(*a, flush=True)


def sha256(path):
    h = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            while True:
                b = f.read(4 * MiB)
                if not b:
                    break
                h.update(b)
    except OSError:
        return None
    return h.hexdigest()


def random_file(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 16 * MiB)
            f.write(os.urandom(n))
            left -= n


class Bench:
    def __init__(self, args, work, servers):
        self.args, self.work, self.servers = args, work, servers
        self.failed = []
        self.seq = 0
        files = servers.files
        self.big = os.path.join(files, "big.bin")
        random_file(self.big, args.big)
        self.many = []
        os.makedirs(os.path.join(files, "many"))
        for i in range(args.many_count):
            p = os.path.join(files, "many", "m%03d.bin" % i)
            random_file(p, args.many_size)
            self.many.append(p)
        self.hashes = {p: sha256(p) for p in [self.big] + self.many}

    def fresh(self, prefix):
        self.seq += 1
        return "%s-%d" % (prefix, self.seq)

    def check_files(self, label, pairs):
        """pairs: (source, copy); a copy that is missing or differs fails the run."""
        bad = [c for s, c in pairs if sha256(c) != self.hashes[s]]
        if bad:
            self.failed.append("%s: %d of %d files differ from their source" % (label, len(bad), len(pairs)))
            log("  FAILED: %s: %d of %d files differ (%s)" % (label, len(bad), len(pairs), bad[0]))

    def module(self, srv, product, job_dict):
        job = mt.write_job(os.path.join(self.work, "job.json"), job_dict)
        t, _, _, _ = mt.module(self.args, srv, product, job)
        return t

    def upload_job(self, srv, paths, folder, concurrent=None):
        job = mt.upload_job(self.args, srv, paths, folder, self.args.piece)
        if concurrent:
            job["property"][0]["ConcurrentFiles"] = str(concurrent)
        return job

    def download_job(self, srv, entries, folder, concurrent=None):
        job = mt.download_job(self.args, srv, entries, folder)
        if concurrent:
            job["property"][0]["ConcurrentFiles"] = str(concurrent)
        return job

    def turns(self, who, runs, measure):
        """Runs measure(who, run) for every client, in a rotating order; returns their times."""
        times = {w: [] for w in who}
        for r in range(runs):
            for w in who[r % len(who):] + who[:r % len(who)]:
                times[w].append(measure(w, r))
        return times

    # --- one big file ------------------------------------------------------
    def big_up(self, srv, ca):
        def measure(who, r):
            folder = self.fresh("up-" + who)
            if who == "module":
                t = self.module(srv, "QuenUL", self.upload_job(srv, [self.big], "/" + folder))
            else:
                t = mt.timed(mt.curl_upload_cmds(srv, self.big, "/" + folder, cafile=ca))
            self.check_files("big-up %s run %d" % (who, r + 1), [(self.big, os.path.join(srv.store, folder, "big.bin"))])
            shutil.rmtree(os.path.join(srv.store, folder), ignore_errors=True)
            return t
        return self.turns(("module", "curl"), self.args.runs, measure)

    def big_down(self, srv, ca):
        url = srv.file_url("big.bin")

        def measure(who, r):
            folder = os.path.join(self.work, self.fresh("down-" + who))
            os.makedirs(folder)
            target = os.path.join(folder, "big.bin")
            if who == "module":
                t = self.module(srv, "QuenDL", self.download_job(srv, [(url, "big.bin", self.args.big)], folder))
            else:
                t = mt.timed([["curl", "-sSf"] + (["--cacert", ca] if ca else []) + ["-o", target, url]])
            self.check_files("big-down %s run %d" % (who, r + 1), [(self.big, target)])
            shutil.rmtree(folder, ignore_errors=True)
            return t
        return self.turns(("module", "curl"), self.args.runs, measure)

    # --- many files --------------------------------------------------------
    def many_up(self, srv, ca):
        def measure(who, r):
            folder = self.fresh("many-up-" + who)
            if who == "curl":
                cmds = []
                for p in self.many:
                    cmds += mt.curl_upload_cmds(srv, p, "/" + folder, cafile=ca)
                t = mt.timed(cmds)
            else:
                conc = self.args.concurrent if who == "module x%d" % self.args.concurrent else None
                t = self.module(srv, "QuenUL", self.upload_job(srv, self.many, "/" + folder, conc))
            self.check_files("many-up %s run %d" % (who, r + 1),
                             [(p, os.path.join(srv.store, folder, os.path.basename(p))) for p in self.many])
            shutil.rmtree(os.path.join(srv.store, folder), ignore_errors=True)
            return t
        return self.turns(("module", "module x%d" % self.args.concurrent, "curl"), self.args.runs, measure)

    def many_down(self, srv, ca):
        entries = [(srv.file_url("many/" + os.path.basename(p)), os.path.basename(p), self.args.many_size)
                   for p in self.many]

        def measure(who, r):
            folder = os.path.join(self.work, self.fresh("many-down-" + who))
            os.makedirs(folder)
            if who == "curl":
                t = mt.timed([["curl", "-sSf"] + (["--cacert", ca] if ca else []) + ["-o", os.path.join(folder, n), u]
                              for u, n, _ in entries])
            else:
                conc = self.args.concurrent if who == "module x%d" % self.args.concurrent else None
                t = self.module(srv, "QuenDL", self.download_job(srv, entries, folder, conc))
            self.check_files("many-down %s run %d" % (who, r + 1),
                             [(p, os.path.join(folder, os.path.basename(p))) for p in self.many])
            shutil.rmtree(folder, ignore_errors=True)
            return t
        return self.turns(("module", "module x%d" % self.args.concurrent, "curl"), self.args.runs, measure)

    def line(self, part, link, scheme, server, times):
        runs = "; ".join("%s %s" % (w, " ".join("%.2f" % x for x in ts)) for w, ts in times.items())
        best = {w: min(ts) for w, ts in times.items()}
        head = "%-9s %-13s %-5s %-5s" % (part, link, scheme, server)
        if part.startswith("big"):
            mb = self.args.big / 1e6
            curl_name = "curl -F" if part == "big-up" else "curl -o"
            log("%s  module %6.2f MB/s  %s %6.2f MB/s  ratio %.2f  [best of %d, s: %s]" %
                (head, mb / best["module"], curl_name, mb / best["curl"], best["curl"] / best["module"],
                 self.args.runs, runs))
        else:
            conc = "module x%d" % self.args.concurrent
            log("%s  module %6.2f s  %s %6.2f s  curl loop %6.2f s  ratio %.2f, x%d %.2f  [best of %d, s: %s]" %
                (head, best["module"], conc, best[conc], best["curl"], best["curl"] / best["module"],
                 self.args.concurrent, best["curl"] / best[conc], self.args.runs, runs))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--server", required=True, help="quen-server")
    ap.add_argument("--forwarder", required=True, help="bench/link's quen-link")
    ap.add_argument("--links", default="40/100,10/100,100/50",
                    help="round trip ms / rate Mbit/s, comma-separated (the forwarder delays each way by half)")
    ap.add_argument("--queue-bytes", type=int, help="the links' queue (default: quen-link's, one round trip)")
    ap.add_argument("--schemes", default="http,https")
    ap.add_argument("--servers", default="nginx,quen", help="nginx (+ PHP-FPM) and/or quen (quen-server)")
    ap.add_argument("--parts", default=",".join(PARTS))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--big", type=int, default=128 * MiB)
    ap.add_argument("--many-count", type=int, default=100)
    ap.add_argument("--many-size", type=int, default=MiB)
    ap.add_argument("--concurrent", type=int, default=4, help="the job's ConcurrentFiles in the second module run")
    ap.add_argument("--piece", type=int, default=2 * MiB, help="the upload job's UploadDataSize")
    ap.add_argument("--upload-buffer", type=int, default=8192, help="the upload job's FileBufferSize")
    ap.add_argument("--download-block", type=int, default=64 * 1024,
                    help="the download job's DownloadReadBlockSize (and FileBufferSize)")
    args = ap.parse_args()
    parts = args.parts.split(",")
    for p in parts:
        if p not in PARTS:
            ap.error("unknown part %s" % p)
    links = [tuple(float(x) for x in text.split("/")) for text in args.links.split(",")]

    # A stopped bench still ends its servers (php-fpm leaves its process group).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="quen-link-bench-")
    args.home = os.path.join(work, "home")
    os.makedirs(args.home)
    os.environ["XDG_CONFIG_HOME"] = os.path.join(args.home, ".config")
    side = ServerSide()
    servers = None
    failed = []
    try:
        servers = Servers(side, work, args.server)
        os.environ["SSL_CERT_FILE"] = servers.ca  # the module trusts the system's store, here the test CA
        bench = Bench(args, work, servers)
        log("load average at the start: %s (%d cores); module %s" % (mt.load(), os.cpu_count(), args.module))
        log("sizes: big %d MiB, many %d x %d KiB; upload piece %d KiB, buffer %d B; download block %d KiB; "
            "MB = 10^6 bytes" % (args.big // MiB, args.many_count, args.many_size // 1024, args.piece // 1024,
                                 args.upload_buffer, args.download_block // 1024))
        for rtt, rate in links:
            link = Link(args.forwarder, side, rtt / 2, rate, args.queue_bytes)
            try:
                log("link %s: %s" % (link.name, link.ready))
                for part in parts:
                    for scheme in args.schemes.split(","):
                        for server in args.servers.split(","):
                            srv = servers.get(server, scheme)
                            ca = servers.ca if scheme == "https" else None
                            times = getattr(bench, part.replace("-", "_"))(srv, ca)
                            bench.line(part, link.name, scheme, server, times)
            finally:
                log("  " + link.close().replace("\n", "\n  "))
        failed = bench.failed
    finally:
        if servers:
            servers.stop()
        side.close()
        shutil.rmtree(work, ignore_errors=True)
    log("load average at the end: %s" % mt.load())
    if failed:
        log("FAILED: " + "; ".join(failed))
        return 1
    log("all files equal their sources")
    return 0


if __name__ == "__main__":
    sys.exit(main())
