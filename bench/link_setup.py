#!/usr/bin/env python3
"""A link with real round trips, and the servers behind it (root only).

The client side is the network namespace this runs in: the module, its
display and quen-host stay there. The server side is a network namespace of
its own, held by a sleeping process (no name under /run/netns, nothing left
behind). bench/link/quen-link joins a tun device on each side, holding every
packet for the one-way delay behind a rate-limited queue of bounded size.
Servers bind every address of their side, so the link can be remade with
other figures while they run.

By hand (prints the addresses, then keeps the link until Ctrl-C):
    python3 bench/link_setup.py --forwarder build/link/quen-link --delay-ms 40 --rate-mbit 100 \\
        [--quen-server build/release/tools/quen-server/quen-server --work /tmp/x]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from module_transfer import Server, make_test_ca  # noqa: E402

CLIENT_IP, SERVER_IP = "10.201.0.1", "10.201.0.2"
QUEN_PORTS = {"http": 8080, "https": 8443}
NGINX_PORTS = {"http": 80, "https": 443}
HERE = os.path.dirname(os.path.abspath(__file__))


def sh(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class ServerSide:
    """The servers' network namespace."""

    def __init__(self):
        self.keeper = subprocess.Popen(["unshare", "-n", "sleep", "infinity"], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.prefix = ["nsenter", "--net=/proc/%d/ns/net" % self.keeper.pid]
        for _ in range(200):  # until unshare has made the namespace and become sleep
            if os.readlink("/proc/%d/ns/net" % self.keeper.pid) != os.readlink("/proc/self/ns/net"):
                break
            time.sleep(0.01)
        self.run("ip", "link", "set", "lo", "up")

    def run(self, *cmd):
        sh(*(self.prefix + list(cmd)))

    def close(self):
        self.keeper.kill()
        self.keeper.wait()


class Link:
    """Two tun devices joined by quen-link; one of them on the server side."""

    def __init__(self, forwarder, side, delay_ms, rate_mbit, queue_bytes=None):
        self.delay_ms, self.rate_mbit = delay_ms, rate_mbit
        tag = os.getpid() % 100000
        self.dev_c, self.dev_s = "qlc%d" % tag, "qls%d" % tag
        cmd = [forwarder, "--dev-a", self.dev_c, "--dev-b", self.dev_s, "--delay-ms", str(delay_ms),
               "--rate-mbit", str(rate_mbit)]
        if queue_bytes is not None:
            cmd += ["--queue-bytes", str(queue_bytes)]
        self.err = open(os.path.join("/tmp", "quen-link-%d.err" % os.getpid()), "w+")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.err,
                                     text=True)
        self.ready = self.proc.stdout.readline().strip()
        if not self.ready.startswith("ready"):
            self.close()
            raise SystemExit("quen-link did not start: " + self.counts())
        sh("ip", "link", "set", self.dev_s, "netns", str(side.keeper.pid))
        sh("ip", "addr", "add", CLIENT_IP, "peer", SERVER_IP, "dev", self.dev_c)
        sh("ip", "link", "set", self.dev_c, "up")
        side.run("ip", "addr", "add", SERVER_IP, "peer", CLIENT_IP, "dev", self.dev_s)
        side.run("ip", "link", "set", self.dev_s, "up")

    @property
    def name(self):
        """Round trip and rate, as links are named."""
        return "%gms/%gMbit" % (2 * self.delay_ms, self.rate_mbit)

    def counts(self):
        self.err.seek(0)
        return self.err.read().strip()

    def close(self):
        """Ends the forwarder (its devices go with it); returns its counts."""
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        text = self.counts()
        self.err.close()
        os.unlink(self.err.name)
        return text


NGINX_CONF = """\
daemon off;
master_process off;
user root;
pid {d}/nginx.pid;
error_log {d}/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log {d}/access.log;
  client_body_temp_path {d}/client_body;
  proxy_temp_path {d}/proxy;
  fastcgi_temp_path {d}/fastcgi;
  uwsgi_temp_path {d}/uwsgi;
  scgi_temp_path {d}/scgi;
  default_type application/octet-stream;
  sendfile on;
  client_max_body_size 0;
  ssl_session_cache shared:SSL:10m;
  server {{
    listen {http};
    listen {https} ssl;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    root {web};
    location ~ \\.php$ {{
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $document_root$fastcgi_script_name;
      fastcgi_pass unix:{d}/php.sock;
    }}
  }}
}}
"""

FPM_CONF = """\
[global]
pid = {d}/php-fpm.pid
error_log = {d}/php-fpm.log
[bench]
listen = {d}/php.sock
pm = static
pm.max_children = 8
clear_env = no
php_admin_value[upload_max_filesize] = 4G
php_admin_value[post_max_size] = 4G
php_admin_value[memory_limit] = 256M
php_admin_value[max_execution_time] = 600
php_admin_value[upload_tmp_dir] = {d}/php-tmp
"""


class NginxPhp:
    """nginx (static files, TLS) in front of PHP-FPM running the bench's upload
    page and the tests' report page; the same attributes as a quen-server."""

    upload_path, report_path, files_path = "/upload.php", "/report.php", "/files"

    def __init__(self, side, work, files, tls):
        self.d = os.path.join(work, "nginx")
        self.web = os.path.join(self.d, "web")
        self.store = os.path.join(self.web, "store")
        self.reports = os.path.join(self.web, "reports.jsonl")
        os.makedirs(self.store)
        os.makedirs(os.path.join(self.d, "php-tmp"))
        shutil.copy(os.path.join(HERE, "link", "php", "upload.php"), self.web)
        shutil.copy(os.path.join(HERE, "..", "tests", "system", "php", "report.php"), self.web)
        open(self.reports, "w").close()
        os.symlink(files, os.path.join(self.web, "files"))
        with open(os.path.join(self.d, "nginx.conf"), "w") as f:
            f.write(NGINX_CONF.format(d=self.d, web=self.web, cert=tls[1], key=tls[2], **NGINX_PORTS))
        with open(os.path.join(self.d, "php-fpm.conf"), "w") as f:
            f.write(FPM_CONF.format(d=self.d))
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.fpm = subprocess.Popen(side.prefix + ["php-fpm8.2", "-R", "-F", "-y", os.path.join(self.d, "php-fpm.conf")],
                                    **quiet)
        self.nginx = subprocess.Popen(side.prefix + ["nginx", "-c", os.path.join(self.d, "nginx.conf")], **quiet)
        for _ in range(500):
            if os.path.exists(os.path.join(self.d, "php.sock")) and os.path.exists(os.path.join(self.d, "nginx.pid")):
                break
            if self.fpm.poll() is not None or self.nginx.poll() is not None:
                break
            time.sleep(0.01)
        if self.fpm.poll() is not None or self.nginx.poll() is not None:
            self.stop()
            raise SystemExit("nginx or php-fpm did not start; see %s" % self.d)

    def at(self, scheme):
        """This stack as seen over one scheme."""
        return NginxView(self, scheme)

    def stop(self):
        for p in (self.nginx, self.fpm):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


class NginxView:
    def __init__(self, stack, scheme):
        self.stack, self.store, self.reports = stack, stack.store, stack.reports
        self.base = "%s://%s:%d" % (scheme, SERVER_IP, NGINX_PORTS[scheme])
        self.upload_url = self.base + stack.upload_path
        self.report_url = self.base + stack.report_path

    def file_url(self, relative):
        return self.base + self.stack.files_path + "/" + relative


class Servers:
    """quen-server (plain and TLS) and nginx + PHP-FPM (plain and TLS) on the
    server side; files under work/files are served as /files/...; one test CA
    for both (work/tls/ca.pem)."""

    def __init__(self, side, work, quen_server):
        self.files = os.path.join(work, "files")
        os.makedirs(self.files, exist_ok=True)
        tls_dir = os.path.join(work, "tls")
        os.makedirs(tls_dir)
        self.tls = make_test_ca(tls_dir, SERVER_IP)
        self.ca = self.tls[0]
        self.quen = {}
        self.nginx = None
        try:
            for scheme in ("http", "https"):
                # Both serve work/files and store into work/store.
                self.quen[scheme] = Server(quen_server, work, self.tls[1:] if scheme == "https" else None,
                                           "-" + scheme, prefix=side.prefix, bind="0.0.0.0",
                                           port=QUEN_PORTS[scheme], reach=SERVER_IP)
            self.nginx = NginxPhp(side, work, self.files, self.tls)
        except BaseException:
            self.stop()
            raise

    def get(self, server, scheme):
        return self.quen[scheme] if server == "quen" else self.nginx.at(scheme)

    def stop(self):
        for s in self.quen.values():
            s.stop()
        if self.nginx:
            self.nginx.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--forwarder", required=True)
    ap.add_argument("--delay-ms", type=float, required=True)
    ap.add_argument("--rate-mbit", type=float, required=True)
    ap.add_argument("--queue-bytes", type=int)
    ap.add_argument("--quen-server", help="also start the servers (needs --work)")
    ap.add_argument("--work")
    args = ap.parse_args()
    side = ServerSide()
    servers = link = None
    try:
        if args.quen_server:
            servers = Servers(side, args.work, args.quen_server)
        link = Link(args.forwarder, side, args.delay_ms, args.rate_mbit, args.queue_bytes)
        print("%s; client %s, server %s" % (link.ready, CLIENT_IP, SERVER_IP), flush=True)
        if servers:
            for srv in ("quen", "nginx"):
                for scheme in ("http", "https"):
                    print("%s %s: %s" % (srv, scheme, servers.get(srv, scheme).base), flush=True)
            print("CA: %s" % servers.ca, flush=True)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        try:
            signal.pause()
        except KeyboardInterrupt:
            pass
    finally:
        if link:
            print(link.close(), flush=True)
        if servers:
            servers.stop()
        side.close()


if __name__ == "__main__":
    main()
