#!/usr/bin/env python3
"""Throughput and memory of the real module against curl, on one quen-server.

Run through bench/module_transfer (it builds, and gives a display, the
accessibility bus and, as root, private names and ports). Each module run
goes as a user's would: quen-host launches the module, feeds the job and
presses Start by its label; the clock runs from that press until the job's
last report ("_quenul_complete_all" / "_quendl_complete_all") is in
quen-server's report file. curl moves the same bytes to the same server, and
for uploads so does bench/lean_upload.py, a lean client of the same protocol
(the same requests, pieces and bodies as the module, and nothing else).
Uploads run over plain HTTP and over TLS (a test CA made for the run).
"""
import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MiB = 1 << 20


def log(*args):
    print(*args, flush=True)


class Server:
    """quen-server; on loopback unless given a command prefix that runs it
    elsewhere (another network namespace), the address to bind there and the
    address clients reach it at."""

    upload_path, report_path, files_path = "/upload", "/report", "/files"

    def __init__(self, exe, work, tls=None, name="", prefix=(), bind=None, port=0, reach=None):
        self.store = os.path.join(work, "store")
        self.files = os.path.join(work, "files")
        self.reports = os.path.join(work, "reports%s.jsonl" % name)
        os.makedirs(self.store, exist_ok=True)
        open(self.reports, "w").close()
        cmd = list(prefix) + [exe, "--port", str(port), "--root", self.store, "--files", self.files,
                              "--reports", self.reports]
        if bind:
            cmd += ["--bind", bind]
        if tls:
            cmd += ["--cert", tls[0], "--key", tls[1]]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.match(r"listening on (\S+):(\d+)", line)
        if not m:
            raise SystemExit("quen-server did not start: " + line)
        self.base = ("https://" if tls else "http://") + "%s:%s" % (reach or m.group(1), m.group(2))

    @property
    def upload_url(self):
        return self.base + self.upload_path

    @property
    def report_url(self):
        return self.base + self.report_path

    def file_url(self, relative):
        return self.base + self.files_path + "/" + relative

    def cpu(self):
        return thread_cpu(self.proc.pid).get("(process)", 0.0)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class ReportWatch:
    """Follows the report file from its current end."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path)
        self.rest = b""

    def wait_for(self, action, limit_s, idle=None):
        end = time.monotonic() + limit_s
        with open(self.path, "rb") as f:
            while time.monotonic() < end:
                f.seek(self.offset)
                chunk = f.read()
                if chunk:
                    self.offset += len(chunk)
                    now = time.monotonic()
                    lines = (self.rest + chunk).split(b"\n")
                    self.rest = lines.pop()
                    for line in lines:
                        fields = json.loads(line).get("fields", [])
                        if ["_action", action] in fields:
                            return now
                if idle:
                    idle()
                time.sleep(0.002)
        return None


def thread_cpu(pid):
    """CPU seconds per thread name of a process (user + system)."""
    out = {}
    tick = os.sysconf("SC_CLK_TCK")
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text[text.rindex(")") + 2:].split()
            out[name] = out.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / tick
    except (OSError, ValueError):
        pass
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        out["(process)"] = (int(fields[11]) + int(fields[12])) / tick
    except (OSError, ValueError, IndexError):
        pass
    return out


def status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class ModuleRun:
    """One module life: launch, job, press Start, wait for the last report."""

    def __init__(self, args, server, product, job, lang="en"):
        self.args, self.server, self.product, self.job = args, server, product, job
        title = "^%s\\+$" % product
        self.cmd = [args.host, "--module", args.module, "--home", args.home, "--product", product,
                    "--lang", lang, "--timeout", "1800000",
                    "launch-args", "wait-status", "job", job, "window", title,
                    "wait-enabled", "Start", "wait-enabled", "Start", "wait-enabled", "Start",
                    "press", "Start", "wait-exit", "1800000"]
        self.lines = []
        self.enabled = []
        self.pressed = None
        self.pid = None
        self.cond = threading.Condition()

    def _read(self, proc):
        for line in proc.stdout:
            now = time.monotonic()
            line = line.rstrip("\n")
            with self.cond:
                self.lines.append(line)
                if line.startswith("launched="):
                    self.pid = int(line.split("=", 1)[1])
                if line.startswith("enabled="):
                    self.enabled.append(now)
                if line.startswith("pressed=") and self.pressed is None:
                    # The press's own reply can wait for the module's busy GUI
                    # thread: the click went out one button lookup after the
                    # last "enabled" line (the lookups take the same time).
                    e = self.enabled
                    self.pressed = min(now, e[-1] + (e[-1] - e[-2])) if len(e) >= 2 else now
                self.cond.notify_all()

    def _end(self, proc):
        """Ends a run that went wrong: the module first, so none outlives its host."""
        if self.pid and proc.poll() is None:
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
        proc.kill()
        proc.wait()

    def run(self, action, limit_s=1800):
        """Returns (seconds from the press to the report, rss samples KiB, VmHWM at Start, VmHWM at end)."""
        watch = ReportWatch(self.server.reports)
        proc = subprocess.Popen(self.cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=dict(os.environ, QUEN_MODULE=self.args.module))
        err = []
        threading.Thread(target=lambda: err.extend(proc.stderr), daemon=True).start()
        reader = threading.Thread(target=self._read, args=(proc,), daemon=True)
        reader.start()
        with self.cond:
            self.cond.wait_for(lambda: self.pressed is not None or proc.poll() is not None, timeout=120)
        if self.pressed is None:
            self._end(proc)
            raise RuntimeError("Start was not pressed:\n" + "\n".join(self.lines) + "".join(err[-20:]))
        hwm_start = status_kib(self.pid, "VmHWM")
        rss = []
        last = [0.0]

        def sample():
            now = time.monotonic()
            if now - last[0] >= 0.05:
                last[0] = now
                v = status_kib(self.pid, "VmRSS")
                if v:
                    rss.append(v)

        done = watch.wait_for(action, limit_s, idle=sample)
        hwm_end = status_kib(self.pid, "VmHWM")
        self.cpu = thread_cpu(self.pid)
        # Done: the module quits on SIGTERM as on a user's quit; quen-host sees it end.
        if self.pid:
            try:
                os.kill(self.pid, 15)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self._end(proc)
        reader.join(5)
        if done is None:
            raise RuntimeError("no %s report:\n%s\n%s" % (action, "\n".join(self.lines), "".join(err[-20:])))
        return done - self.pressed, rss, hwm_start, hwm_end


CPU = {"curl": [], "module": [], "lean": []}


def timed(cmd_lists, who="curl"):
    """Wall seconds of running the commands one after the other; their CPU time goes to CPU[who]."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    for cmd in cmd_lists:
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    CPU[who].append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return wall


def module(args, server, product, job):
    """One module run; its CPU time (all threads, whole life) goes to CPU["module"]."""
    run = ModuleRun(args, server, product, job)
    result = run.run("_quenul_complete_all" if product == "QuenUL" else "_quendl_complete_all")
    CPU["module"].append(run.cpu.get("(process)", 0.0))
    if os.environ.get("QUEN_BENCH_VERBOSE"):
        log("  module run: %.2f s; cpu by thread: %s" % (result[0], ", ".join(
            "%s %.2f" % kv for kv in sorted(run.cpu.items(), key=lambda kv: -kv[1]))))
    return result


def cpu_text(n):
    """Median CPU seconds of the last n runs of each side."""
    return "cpu module %.2f s, curl %.2f s" % (statistics.median(CPU["module"][-n:]), statistics.median(CPU["curl"][-n:]))


def write_job(path, job):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(job, f, ensure_ascii=False)
    return path


def upload_job(args, server, paths, folder, piece):
    files = [{"url": server.base + "/app/page.html", "action": server.upload_url, "path": p,
              "size": str(os.path.getsize(p)), "cookie": "", "charset": "UTF-8", "target_path": folder}
             for p in paths]
    return {"product": "QuenUL",
            "property": [{"Resume": "false", "UploadDataSize": str(piece), "FileBufferSize": str(args.upload_buffer),
                          "useragent": "quen bench", "ProgramTitle": "", "CompleteURL": server.report_url,
                          "VelaCloseMode": "2"}],
            "files": files, "PostDatas": []}


def download_job(args, server, urls_names_sizes, folder):
    files = [{"url": u, "name": n, "size": str(s), "cookie": "", "charset": "UTF-8"} for u, n, s in urls_names_sizes]
    return {"product": "QuenDL",
            "property": [{"DownloadReadBlockSize": str(args.download_block), "FileBufferSize": str(args.download_block),
                          "useragent": "quen bench", "UseFileSizeQueryString": False, "ProgramTitle": "",
                          "DownloadCompleteURL": server.report_url, "VelaAutoClose": False,
                          "VelaCloseMode": "2", "SetFolder": folder}],
            "files": files}


def curl_upload_cmds(server, path, folder, name=None, cafile=None):
    name = name or os.path.basename(path)
    size = str(os.path.getsize(path))
    url = server.upload_url
    common = ["-F", "_filename=" + name, "-F", "_filesize=" + size, "-F", "_folder=" + folder]
    ca = ["--cacert", cafile] if cafile else []
    return [["curl", "-sSf", "-o", "/dev/null"] + ca + ["-F", "_action=getFileInfo"] + common + [url],
            ["curl", "-sSf", "-o", "/dev/null"] + ca + ["-H", "Expect:", "-F", "_action=attachFile"] + common +
            ["-F", "_file=@" + path, url]]


LEAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lean_upload.py")


def lean_upload_cmd(server, paths, folder, piece, cafile=None):
    return [sys.executable, LEAN, "--action", server.upload_url, "--piece", str(piece),
            "--folder", folder] + (["--cafile", cafile] if cafile else []) + list(paths)


def make_test_ca(work, ip="127.0.0.1"):
    """A CA and a server certificate for the address ip, made for this run; returns (ca, cert, key).
    P-256 keys, as many sites use: an RSA handshake per 2 MiB piece would cost
    the server more than the piece itself."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, capture_output=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=quen bench CA")
    run("req", *ec, "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=" + ip)
    with open(os.path.join(work, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:%s,DNS:localhost\n" % ip)
    run("x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "srv.pem",
        "-days", "2", "-extfile", "ext.cnf")
    return tuple(os.path.join(work, n) for n in ("ca.pem", "srv.pem", "srv.key"))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def per_gib(cpu_s, nbytes):
    return cpu_s / (nbytes / (1 << 30))


def same_files(pairs):
    bad = [b for a, b in pairs if subprocess.run(["cmp", "-s", a, b]).returncode != 0]
    return bad


def mib_s(nbytes, seconds):
    return nbytes / MiB / max(seconds, 1e-6)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--big", type=int, default=1 << 30)
    ap.add_argument("--huge", type=int, default=4 << 30)
    ap.add_argument("--small-count", type=int, default=1000)
    ap.add_argument("--small-size", type=int, default=4096)
    # The job sizes hosts send unless told otherwise.
    ap.add_argument("--piece", type=int, default=2 * MiB, help="the upload job's UploadDataSize")
    ap.add_argument("--upload-buffer", type=int, default=8192, help="the upload job's FileBufferSize")
    ap.add_argument("--download-block", type=int, default=64 * 1024,
                    help="the download job's DownloadReadBlockSize (and FileBufferSize)")
    ap.add_argument("--only", default="upload,download")
    ap.add_argument("--parts", default="big,small,memory")
    ap.add_argument("--schemes", default="http,https", help="for the big upload")
    args = ap.parse_args()
    products = args.only.split(",")
    parts = args.parts.split(",")

    work = tempfile.mkdtemp(prefix="quen-module-bench-")
    args.home = os.path.join(work, "home")
    os.makedirs(args.home)
    os.environ["XDG_CONFIG_HOME"] = os.path.join(args.home, ".config")
    results = []
    failed = []
    server = None
    try:
        files = os.path.join(work, "files")
        small_dir = os.path.join(files, "small")
        os.makedirs(small_dir)
        big = os.path.join(files, "big.bin")
        if "big" in parts:
            with open(big, "wb") as f:
                left = args.big
                while left:
                    n = min(left, 16 * MiB)
                    f.write(os.urandom(n))
                    left -= n
        smalls = []
        if "small" in parts:
            for i in range(args.small_count):
                p = os.path.join(small_dir, "f%04d.bin" % i)
                with open(p, "wb") as f:
                    f.write(os.urandom(args.small_size))
                smalls.append(p)
        server = Server(args.server, work)
        store = server.store
        log("load average at the start: %s (%d cores)" % (load(), os.cpu_count()))
        log("quen-server at %s; module %s" % (server.base, args.module))
        log("job sizes: upload UploadDataSize %d (%d MiB) and FileBufferSize %d (%d KiB); "
            "download DownloadReadBlockSize %d (%d KiB)" %
            (args.piece, args.piece // MiB, args.upload_buffer, args.upload_buffer // 1024,
             args.download_block, args.download_block // 1024))
        seq = [0]

        def fresh(prefix):
            seq[0] += 1
            return "%s-%d" % (prefix, seq[0])

        def check(label, ok, detail=""):
            if not ok:
                failed.append(label + (": " + detail if detail else ""))
                log("  FAILED: %s %s" % (label, detail))

        # --- (a) one big file ------------------------------------------------
        def big_upload(srv, scheme, cafile):
            times = {"module": [], "lean": [], "curl": []}
            server_cpu = {"module": [], "lean": [], "curl": []}
            order = ("module", "lean", "curl")
            for r in range(args.runs):
                for who in order[r % 3:] + order[:r % 3]:
                    folder = fresh(who)
                    s0 = srv.cpu()
                    if who == "module":
                        job = write_job(os.path.join(work, "job.json"), upload_job(args, srv, [big], "/" + folder, args.piece))
                        t, _, _, _ = module(args, srv, "QuenUL", job)
                    elif who == "lean":
                        t = timed([lean_upload_cmd(srv, [big], "/" + folder, args.piece, cafile)], "lean")
                    else:
                        t = timed(curl_upload_cmds(srv, big, "/" + folder, cafile=cafile))
                    server_cpu[who].append(srv.cpu() - s0)
                    times[who].append(t)
                    stored = os.path.join(store, folder, "big.bin")
                    check("upload %s %s run %d stored file" % (scheme, who, r + 1), not same_files([(big, stored)]))
                    shutil.rmtree(os.path.join(store, folder), ignore_errors=True)
            best = {k: min(v) for k, v in times.items()}
            cpu = {k: per_gib(statistics.median(CPU[k][-args.runs:]), args.big) for k in times}
            scpu = {k: per_gib(statistics.median(v), args.big) for k, v in server_cpu.items()}
            lean_ratio = best["lean"] / best["module"]
            log("upload %d MiB over %s: module %.2f s (%.0f MiB/s), lean client %.2f s (%.0f MiB/s), "
                "curl -F %.2f s (%.0f MiB/s); ratio module/lean %.2f %s, module/curl %.2f; "
                "CPU s/GiB module %.2f, lean %.2f, curl %.2f; quen-server CPU s/GiB %.2f, %.2f, %.2f  "
                "[best of %d; runs module %s, lean %s, curl %s]" %
                (args.big // MiB, scheme, best["module"], mib_s(args.big, best["module"]), best["lean"],
                 mib_s(args.big, best["lean"]), best["curl"], mib_s(args.big, best["curl"]), lean_ratio,
                 "PASS" if lean_ratio >= 0.9 else "BELOW 0.9", best["curl"] / best["module"],
                 cpu["module"], cpu["lean"], cpu["curl"], scpu["module"], scpu["lean"], scpu["curl"], args.runs,
                 " ".join("%.2f" % x for x in times["module"]), " ".join("%.2f" % x for x in times["lean"]),
                 " ".join("%.2f" % x for x in times["curl"])))
            check("upload %s ratio module/lean" % scheme, lean_ratio >= 0.9, "%.2f" % lean_ratio)

        if "big" in parts and "upload" in products:
            schemes = args.schemes.split(",")
            if "http" in schemes:
                big_upload(server, "http", None)
            if "https" in schemes:
                ca, cert, key = make_test_ca(work)
                os.environ["SSL_CERT_FILE"] = ca  # the module trusts the system's store, here this CA
                tls_server = Server(args.server, work, (cert, key), "-tls")
                try:
                    big_upload(tls_server, "https", ca)
                finally:
                    tls_server.stop()

        if "big" in parts and "download" in products:
            mod, cur = [], []
            url = server.file_url("big.bin")
            for r in range(args.runs):
                for who in (("module", "curl") if r % 2 == 0 else ("curl", "module")):
                    folder = os.path.join(work, fresh("dl-" + who))
                    os.makedirs(folder)
                    target = os.path.join(folder, "big.bin")
                    if who == "module":
                        job = write_job(os.path.join(work, "job.json"),
                                        download_job(args, server, [(url, "big.bin", args.big)], folder))
                        t, _, _, _ = module(args, server, "QuenDL", job)
                        mod.append(t)
                    else:
                        cur.append(timed([["curl", "-sSf", "-o", target, url]]))
                    check("download %s run %d file" % (who, r + 1), not same_files([(big, target)]))
                    shutil.rmtree(folder, ignore_errors=True)
            m, c = min(mod), min(cur)
            ratio = c / m
            log("download %d MiB: module %.2f s (%.0f MiB/s), curl -o %.2f s (%.0f MiB/s), ratio module/curl %.2f %s; "
                "CPU s/GiB module %.2f, curl %.2f  [best of %d; module runs %s; curl runs %s]" %
                (args.big // MiB, m, mib_s(args.big, m), c, mib_s(args.big, c), ratio,
                 "PASS" if ratio >= 0.9 else "BELOW 0.9",
                 per_gib(statistics.median(CPU["module"][-args.runs:]), args.big),
                 per_gib(statistics.median(CPU["curl"][-args.runs:]), args.big), args.runs,
                 " ".join("%.2f" % x for x in mod), " ".join("%.2f" % x for x in cur)))
            check("download ratio", ratio >= 0.9, "%.2f" % ratio)

        # --- (b) many small files ---------------------------------------------
        n = len(smalls)
        if "small" in parts and "upload" in products:
            mod, cur, lean = [], [], []
            order = ("module", "lean", "curl")
            for r in range(args.runs):
                for who in order[r % 3:] + order[:r % 3]:
                    folder = fresh("small-" + who)
                    if who == "module":
                        job = write_job(os.path.join(work, "job.json"), upload_job(args, server, smalls, "/" + folder, args.piece))
                        t, _, _, _ = module(args, server, "QuenUL", job)
                        mod.append(t)
                    elif who == "lean":
                        lean.append(timed([lean_upload_cmd(server, smalls, "/" + folder, args.piece)], "lean"))
                    else:
                        cmds = []
                        for p in smalls:
                            cmds += curl_upload_cmds(server, p, "/" + folder)
                        cur.append(timed(cmds))
                    bad = same_files([(p, os.path.join(store, folder, os.path.basename(p))) for p in smalls])
                    check("small upload %s run %d" % (who, r + 1), not bad, "%d files differ" % len(bad))
                    shutil.rmtree(os.path.join(store, folder), ignore_errors=True)
            m, c, l = min(mod), min(cur), min(lean)
            log("upload %d files of %d B: module %.2f s (%.0f files/s), lean client (one process) %.2f s "
                "(%.0f files/s), curl loop (getFileInfo + attachFile each) %.2f s (%.0f files/s); ratio module/lean "
                "%.2f, module/curl %.2f  [best of %d, %s]" %
                (n, args.small_size, m, n / m, l, n / l, c, n / c, l / m, c / m, args.runs, cpu_text(args.runs)))

        if "small" in parts and "download" in products:
            mod, cur = [], []
            for r in range(args.runs):
                for who in (("module", "curl") if r % 2 == 0 else ("curl", "module")):
                    folder = os.path.join(work, fresh("dl-small-" + who))
                    os.makedirs(folder)
                    entries = [(server.file_url("small/" + os.path.basename(p)), os.path.basename(p),
                                args.small_size) for p in smalls]
                    if who == "module":
                        job = write_job(os.path.join(work, "job.json"), download_job(args, server, entries, folder))
                        t, _, _, _ = module(args, server, "QuenDL", job)
                        mod.append(t)
                    else:
                        cur.append(timed([["curl", "-sSf", "-o", os.path.join(folder, name), u]
                                          for u, name, _ in entries]))
                    bad = same_files([(p, os.path.join(folder, os.path.basename(p))) for p in smalls])
                    check("small download %s run %d" % (who, r + 1), not bad, "%d files differ" % len(bad))
                    shutil.rmtree(folder, ignore_errors=True)
            m, c = min(mod), min(cur)
            log("download %d files of %d B: module %.2f s (%.0f files/s), curl loop %.2f s (%.0f files/s), "
                "ratio module/curl %.2f  [best of %d, %s]" % (n, args.small_size, m, n / m, c, n / c, c / m, args.runs,
                                                          cpu_text(args.runs)))

        # --- (c) memory while moving a huge file --------------------------------
        if "memory" in parts and "upload" in products:
            huge = os.path.join(work, "huge.bin")
            with open(huge, "wb") as f:
                f.truncate(args.huge)  # sparse: reads as zeros, costs no disk
            folder = fresh("huge")
            job = write_job(os.path.join(work, "job.json"), upload_job(args, server, [huge], "/" + folder, args.piece))
            t, rss, h0, h1 = module(args, server, "QuenUL", job)
            stored = os.path.join(store, folder, "huge.bin")
            size = os.path.getsize(stored) if os.path.exists(stored) else -1
            check("huge upload stored size", size == args.huge, str(size))
            shutil.rmtree(os.path.join(store, folder), ignore_errors=True)
            os.unlink(huge)
            report_memory("upload", args.huge, t, rss, h0, h1, check)

        if "memory" in parts and "download" in products:
            folder = os.path.join(work, fresh("dl-huge"))
            os.makedirs(folder)
            url = "%s/gen/%d" % (server.base, args.huge)
            job = write_job(os.path.join(work, "job.json"), download_job(args, server, [(url, "huge.bin", args.huge)], folder))
            t, rss, h0, h1 = module(args, server, "QuenDL", job)
            target = os.path.join(folder, "huge.bin")
            size = os.path.getsize(target) if os.path.exists(target) else -1
            check("huge download size", size == args.huge, str(size))
            if size == args.huge:
                # byte i of /gen is i mod 251: look at a few places
                with open(target, "rb") as f:
                    for at in (0, 1 << 20, args.huge // 2 + 7, args.huge - 300):
                        f.seek(at)
                        got = f.read(256)
                        want = bytes((at + k) % 251 for k in range(len(got)))
                        check("huge download bytes at %d" % at, got == want)
            shutil.rmtree(folder, ignore_errors=True)
            report_memory("download", args.huge, t, rss, h0, h1, check)
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    log("load average at the end: %s" % load())
    if failed:
        log("FAILED: " + "; ".join(failed))
        return 1
    log("all checks passed")
    return 0


def report_memory(label, nbytes, seconds, rss, h0, h1, check):
    if not rss:
        rss = [0]
    q = len(rss) // 4
    first, last = rss[:max(q, 1)], rss[-max(q, 1):]
    log("%s %d MiB in %.1f s (%.0f MiB/s): VmHWM %.1f MiB at Start, %.1f MiB at the end; "
        "RSS while moving %.1f..%.1f MiB (first quarter max %.1f, last quarter max %.1f; %d samples)" %
        (label, nbytes // MiB, seconds, mib_s(nbytes, seconds), (h0 or 0) / 1024, (h1 or 0) / 1024,
         min(rss) / 1024, max(rss) / 1024, max(first) / 1024, max(last) / 1024, len(rss)))
    check("%s peak memory under 100 MiB" % label, h1 is not None and h1 < 100 * 1024, "%.1f MiB" % ((h1 or 0) / 1024))
    check("%s memory flat" % label, max(last) <= max(first) + 8 * 1024,
          "first quarter %.1f, last quarter %.1f MiB" % (max(first) / 1024, max(last) / 1024))


if __name__ == "__main__":
    sys.exit(main())
