#!/usr/bin/env python3
"""The real quen-server on a free loopback port, driven with curl."""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

SERVER = os.environ.get("QUEN_SERVER") or (sys.argv[1] if len(sys.argv) > 1 else "")
BOUNDARY = b"--------QUENDAL"


class Server:
    """One quen-server process; stopped (SIGTERM) by stop()."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([SERVER, *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        m = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)\n", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("no listening line: %r %r" % (line, self.proc.stderr.read()))
        self.port = int(m.group(1))

    def url(self, path, scheme="http"):
        return "%s://127.0.0.1:%d%s" % (scheme, self.port, path)

    def stop(self):
        self.proc.terminate()
        try:
            rc = self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = self.proc.wait()
        err = self.proc.stderr.read().decode(errors="replace")
        self.proc.stdout.close()
        self.proc.stderr.close()
        return rc, err

    def peak_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(l) for l in f if l.strip()]


class Reply:
    def __init__(self, rc, status, headers, body, raw_head):
        self.rc, self.status, self.headers, self.body, self.raw_head = rc, status, headers, body, raw_head

    def tags(self):
        return dict(re.findall(rb"<([a-z_]+)>(.*?)</\1>", self.body))


def curl(url, *args, tmp):
    head = os.path.join(tmp, "head.txt")
    body = os.path.join(tmp, "body.bin")
    for p in (head, body):
        if os.path.exists(p):
            os.remove(p)
    r = subprocess.run(["curl", "-s", "-D", head, "-o", body, *args, url],
                       capture_output=True, timeout=300)
    raw_head = read(head) if os.path.exists(head) else b""
    data = read(body) if os.path.exists(body) else b""
    status, headers = 0, {}
    # Only the final head counts (curl also writes "100 Continue" heads).
    for block in raw_head.split(b"\r\n\r\n"):
        if not block.startswith(b"HTTP/"):
            continue
        first, *rest = block.decode("latin-1").split("\r\n")
        status = int(first.split()[1])
        headers = {}
        for h in rest:
            k, _, v = h.partition(":")
            headers[k.strip().lower()] = v.strip()
    return Reply(r.returncode, status, headers, data, raw_head)


def module_body(fields, file=None, after=()):
    """A form body laid out as the module lays out its posts."""
    out = b""

    def b(x):
        return x if isinstance(x, bytes) else x.encode()

    def part(header, value):
        return b"--" + BOUNDARY + b"\r\n" + header + b"\r\n\r\n" + value + b"\r\n"

    for name, value in fields:
        out += part(b'content-disposition: form-data; name="' + b(name) + b'"', b(value))
    if file is not None:
        name, path, ctype, data = file
        out += part(b'content-disposition: form-data; name="' + b(name) + b'"; filename="' +
                    b(path) + b'"\r\nContent-Type: ' + b(ctype), data)
    for name, value in after:
        out += part(b'content-disposition: form-data; name="' + b(name) + b'"', b(value))
    return out + b"--" + BOUNDARY + b"--\r\n"


def post(server, path, body, tmp):
    p = os.path.join(tmp, "post.bin")
    with open(p, "wb") as f:
        f.write(body)
    return curl(server.url(path), "--data-binary", "@" + p, "-H",
                "Content-Type: multipart/form-data; boundary=" + BOUNDARY.decode(), tmp=tmp)


def gen(offset, n):
    return bytes((i % 251) for i in range(offset, offset + n))


class Base(unittest.TestCase):
    server_args = ()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quen-server-test-")
        self.root = os.path.join(self.tmp, "root")
        self.files = os.path.join(self.tmp, "files")
        self.log = os.path.join(self.tmp, "log.jsonl")
        self.reports = os.path.join(self.tmp, "reports.jsonl")
        os.makedirs(os.path.join(self.files, "sub"))
        self.data = os.urandom(100000)
        with open(os.path.join(self.files, "a.bin"), "wb") as f:
            f.write(self.data)
        with open(os.path.join(self.files, "sub", "empty"), "wb"):
            pass
        self.outside = os.path.join(self.tmp, "outside")
        os.makedirs(self.outside)
        with open(os.path.join(self.outside, "secret"), "wb") as f:
            f.write(b"secret")
        os.symlink(self.outside, os.path.join(self.files, "out"))
        os.symlink(os.path.join(self.outside, "secret"), os.path.join(self.files, "secret"))
        self.server = Server("--root", self.root, "--files", self.files, "--log", self.log,
                             "--reports", self.reports, *self.server_args)

    def tearDown(self):
        rc, err = self.server.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.assertEqual(rc, 0, err)
        self.assertNotIn("ERROR", err)  # sanitizer reports

    def get(self, path, *args):
        return curl(self.server.url(path), *args, tmp=self.tmp)

    def post(self, path, body):
        return post(self.server, path, body, self.tmp)

    def stored(self, rel):
        root = self.root.encode() if isinstance(rel, bytes) else self.root
        p = os.path.join(root, rel)
        return read(p) if os.path.exists(p) else None


class DownloadPages(Base):
    def test_ranges(self):
        size = len(self.data)
        cases = [
            # url, extra curl args, status, content-range, expected body
            ("/files/a.bin", [], 200, None, self.data),
            ("/files/a.bin", ["-H", "Range: bytes=4000-"], 206, "bytes 4000-99999/100000", self.data[4000:]),
            ("/files/a.bin", ["-H", "Range: bytes=10-19"], 206, "bytes 10-19/100000", self.data[10:20]),
            ("/files/a.bin", ["-H", "Range: bytes=99990-200000"], 206, "bytes 99990-99999/100000", self.data[99990:]),
            ("/files/a.bin", ["-H", "Range: bytes=-100"], 206, "bytes 99900-99999/100000", self.data[-100:]),
            ("/files/a.bin", ["-H", "Range: bytes=0-1,5-6"], 200, None, self.data),
            ("/files/a.bin", ["-H", "Range: bytes=%d-" % size], 416, "bytes */100000", None),
            ("/files/a.bin?id=7&_filesize=4000", [], 206, "bytes 4000-99999/100000", self.data[4000:]),
            ("/files/a.bin?id=7&_filesize=0", [], 200, None, self.data),
            ("/files/a.bin?_filesize=4000", ["-H", "Range: bytes=6000-"], 206, "bytes 6000-99999/100000", self.data[6000:]),
            ("/~no_range/files/a.bin", ["-H", "Range: bytes=4000-"], 200, None, self.data),
            ("/~no-range/files/a.bin?_filesize=4000", [], 200, None, self.data),
            ("/files/sub/empty", [], 200, None, b""),
            ("/gen/1000", ["-H", "Range: bytes=500-"], 206, "bytes 500-999/1000", gen(500, 500)),
            # offsets past 4 GiB, where 32-bit counts would wrap
            ("/gen/6000000000", ["-H", "Range: bytes=5000000000-5000000999"], 206,
             "bytes 5000000000-5000000999/6000000000", gen(5000000000, 1000)),
        ]
        for url, args, status, crange, body in cases:
            with self.subTest(url=url, args=args):
                r = self.get(url, *args)
                self.assertEqual(r.status, status)
                self.assertEqual(r.headers.get("accept-ranges"), "bytes")
                self.assertEqual(r.headers.get("content-range"), crange)
                if body is not None:
                    self.assertEqual(r.body, body)
                    self.assertEqual(r.headers.get("content-length"), str(len(body)))

    def test_query_is_served_and_logged(self):
        for query, status, body in [("id=7&_filesize=0", 200, self.data),
                                    ("id=7&_filesize=99000", 206, self.data[99000:]),
                                    ("x=%ED%95%9C&_filesize=", 200, self.data)]:
            with self.subTest(query=query):
                r = self.get("/files/a.bin?" + query)
                self.assertEqual((r.status, r.body), (status, body))
                entry = lines(self.log)[-1]
                self.assertEqual((entry["page"], entry["path"], entry["query"], entry["status"]),
                                 ("files", "/files/a.bin", query, status))
                self.assertTrue(entry["complete"])
                self.assertNotIn("tls_resumed", entry)  # plain HTTP

    def test_head_gives_length_without_body(self):
        for url, length in [("/files/a.bin", "100000"), ("/gen/5368709120", "5368709120")]:
            with self.subTest(url=url):
                r = self.get(url, "-I")
                self.assertEqual((r.rc, r.status), (0, 200))
                self.assertEqual(r.headers.get("content-length"), length)
                self.assertEqual(r.body, r.raw_head)  # curl -I writes the head as output

    def test_body_framings(self):
        cases = [
            # url, content-length expected, chunked expected
            ("/files/a.bin", "100000", False),
            ("/~chunked/files/a.bin", None, True),
            ("/~chunked/~chunk_size=7000/files/a.bin", None, True),
            ("/~chunked/files/sub/empty", None, True),
            ("/~no_length/files/a.bin", None, False),
            # Both framings at once: the length is the body's, not the chunked stream's.
            ("/~chunked_length/files/a.bin", "100000", True),
            ("/~chunked_length/~chunk_size=7000/files/a.bin", "100000", True),
        ]
        for url, length, chunked in cases:
            with self.subTest(url=url):
                r = self.get(url, "--raw")
                self.assertEqual((r.rc, r.status), (0, 200))
                self.assertEqual(r.headers.get("content-length"), length)
                self.assertEqual(r.headers.get("transfer-encoding") == "chunked", chunked)
                want = b"" if url.endswith("empty") else self.data
                if not chunked:
                    self.assertEqual(r.body, want)
                    continue
                # Unframe by hand: sizes in hex, CR LF after each chunk, 0 last.
                m = re.search(r"chunk_size=(\d+)", url)
                step = int(m.group(1)) if m else 65536
                pos, got, sizes = 0, b"", []
                while True:
                    eol = r.body.index(b"\r\n", pos)
                    n = int(r.body[pos:eol], 16)
                    sizes.append(n)
                    pos = eol + 2
                    if n == 0:
                        self.assertEqual(r.body[pos:], b"\r\n")
                        break
                    got += r.body[pos:pos + n]
                    self.assertEqual(r.body[pos + n:pos + n + 2], b"\r\n")
                    pos += n + 2
                self.assertEqual(got, want)
                self.assertTrue(all(s == step for s in sizes[:-2]), sizes)

    def test_bad_chunk_lines_and_short_bodies(self):
        cases = [
            # url, range header, raw body expected
            ("/~bad_chunk_after=0/files/a.bin", [], b"zz\r\n"),
            ("/~bad_chunk_line=/~bad_chunk_after=0/files/a.bin", [], b"\r\n"),
            ("/~bad_chunk_line=-1/~chunk_size=1000/~bad_chunk_after=1500/files/a.bin", [],
             b"3e8\r\n" + self.data[:1000] + b"\r\n3e8\r\n" + self.data[1000:2000] + b"\r\n-1\r\n"),
            ("/~end_after=100/files/a.bin", [], self.data[:100]),
            ("/~end_after=100/files/a.bin", ["-H", "Range: bytes=10-"], self.data[10:110]),
            ("/~chunked/~end_after=100/files/a.bin", [], b"64\r\n" + self.data[:100] + b"\r\n0\r\n\r\n"),
            ("/~no_length/~end_after=100/files/a.bin", [], self.data[:100]),
        ]
        for url, args, raw in cases:
            with self.subTest(url=url):
                r = self.get(url, "--raw", *args)
                self.assertEqual(r.body, raw)
                if args:
                    self.assertEqual((r.status, r.headers.get("content-range")), (206, "bytes 10-99999/100000"))
        r = self.get("/~bad_chunk_line=a%0Db/files/a.bin")
        self.assertEqual(r.status, 400)

    def test_cut_after_bytes(self):
        cases = [
            # url, bytes the client gets before the connection ends
            ("/~close_after=5000/files/a.bin", 5000),
            ("/~close_after=0/files/a.bin", 0),
            ("/~close_after=70000/~chunked/files/a.bin", 70000),  # inside the second chunk
            ("/~close_after=1000/files/a.bin?x=1", 1000),
        ]
        for url, n in cases:
            with self.subTest(url=url):
                r = self.get(url, "-H", "Range: bytes=100-")
                self.assertEqual(r.status, 206)
                self.assertNotEqual(r.rc, 0)  # curl sees a transfer cut short
                self.assertEqual(r.body, self.data[100:100 + n])
                entry = lines(self.log)[-1]
                self.assertEqual((entry["sent"], entry["cut"], entry["complete"]), (n, True, False))

    def test_times_and_skip_count_requests_per_url(self):
        url = "/~close_after=10/~skip=1/~times=2/files/a.bin"
        got = [len(self.get(url).body) for _ in range(4)]
        self.assertEqual(got, [100000, 10, 10, 100000])
        # another path under the same prefix keeps a count of its own
        self.assertEqual(len(self.get("/~close_after=10/~skip=1/~times=2/gen/100").body), 100)

    def test_status_drop_and_bad_switch(self):
        cases = [
            ("/~status=503/files/a.bin", 0, 503),
            ("/~status=404/gen/10", 0, 404),
            ("/~status=503/no/such/page", 0, 503),
            ("/~drop/files/a.bin", 52, 0),  # curl: empty reply
            ("/~bogus/files/a.bin", 0, 400),
            ("/~status=1000/files/a.bin", 0, 400),
        ]
        for url, rc, status in cases:
            with self.subTest(url=url):
                r = self.get(url)
                self.assertEqual((r.rc, r.status), (rc, status))
                self.assertNotEqual(r.body, self.data)

    def test_paths_stay_inside_the_folder(self):
        for url in ["/files/../outside/secret", "/files/out/secret", "/files/secret",
                    "/files//etc/passwd", "/files/sub/../a.bin", "/files/%2e%2e/outside/secret",
                    "/files/sub", "/files/", "/files/nothing"]:
            with self.subTest(url=url):
                r = self.get(url, "--path-as-is")
                self.assertEqual(r.status, 404)
                self.assertNotIn(b"secret", r.body)
                self.assertNotIn(b"root:", r.body)

    def test_delay_holds_only_its_own_request(self):
        slow = subprocess.Popen(["curl", "-s", "-o", os.devnull,
                                 self.server.url("/~delay_ms=600000/gen/10")])
        try:
            r = self.get("/gen/10")
            self.assertEqual((r.status, r.body), (200, gen(0, 10)))
            self.assertIsNone(slow.poll())  # the delayed answer has not come yet
        finally:
            slow.kill()
            slow.wait()

    def test_large_bodies_are_streamed(self):
        before = self.server.peak_kib()
        size = 1 << 30
        r = subprocess.run(["curl", "-s", "-o", os.devnull, "-w", "%{size_download}",
                            self.server.url("/~chunk_size=1048576/gen/%d" % size)],
                           capture_output=True, timeout=600)
        self.assertEqual(int(r.stdout), size)
        big = os.path.join(self.tmp, "big.bin")
        with open(big, "wb") as f:
            f.truncate(256 << 20)
        body = os.path.join(self.tmp, "big-body.bin")
        with open(body, "wb") as f:
            head, tail = module_body([("_action", "attachFile"), ("_filename", "big.bin"),
                                      ("_filesize", str(256 << 20))],
                                     ("_file", "big.bin", "application/octet-stream", b"\0")).split(b"\0")
            f.write(head)
            with open(big, "rb") as src:
                shutil.copyfileobj(src, f)
            f.write(tail)
        r = curl(self.server.url("/upload"), "--data-binary", "@" + body, "-H",
                 "Content-Type: multipart/form-data; boundary=" + BOUNDARY.decode(), tmp=self.tmp)
        self.assertEqual(r.tags().get(b"file_offset"), str(256 << 20).encode())
        self.assertEqual(os.path.getsize(os.path.join(self.root, "big.bin")), 256 << 20)
        # Neither gigabyte nor the quarter gigabyte was held: far below either.
        self.assertLess(self.server.peak_kib() - before, 64 << 10)


class UploadPage(Base):
    def info(self, name, size, folder=None, newname=None, path="/upload", extra=()):
        fields = [("_action", "getFileInfo"), ("_filename", name), ("_filesize", str(size))]
        if folder is not None:
            fields.append(("_folder", folder))
        if newname is not None:
            fields.append(("_newname", newname))
        return self.post(path, module_body(fields + list(extra)))

    def attach(self, name, size, data, folder=None, path="/upload", client="C:\\docs\\" + "f.bin"):
        fields = [("_action", "attachFile"), ("_filename", name), ("_filesize", str(size))]
        if folder is not None:
            fields.append(("_folder", folder))
        return self.post(path, module_body(fields, ("_file", client, "application/octet-stream", data),
                                           after=[("custom", "v")]))

    def test_pieces_append_and_resume(self):
        data = os.urandom(5000)
        r = self.info("f.bin", 5000, folder="/docs/2024")
        self.assertEqual(r.tags(), {b"code": b"0000", b"file_offset": b"0", b"file_name": b"f.bin",
                                    b"file_path": b"/docs/2024"})
        for start, end in [(0, 2000), (2000, 4000), (4000, 5000)]:
            r = self.attach("f.bin", 5000, data[start:end], folder="/docs/2024")
            t = r.tags()
            self.assertEqual((r.status, t[b"code"], t[b"file_offset"]), (200, b"0000", str(end).encode()))
            self.assertEqual(t[b"file_savepath"], b"/docs/2024/f.bin")
            self.assertEqual(t[b"file_clientpath"], b"C:\\docs\\f.bin")
            self.assertEqual(t[b"file_origfilename"], b"f.bin")
            self.assertEqual(t[b"file_progress"], str(end * 100 // 5000).encode())
        self.assertEqual(self.stored("docs/2024/f.bin"), data)
        # asked again with the stored name: the whole file is there
        r = self.info("f.bin", 5000, folder="/docs/2024", newname="f.bin")
        self.assertEqual(r.tags()[b"file_offset"], b"5000")
        entry = [e for e in lines(self.log) if e["page"] == "upload"][-1]
        self.assertEqual(entry["fields"][:3], [["_action", "getFileInfo"], ["_filename", "f.bin"],
                                              ["_filesize", "5000"]])
        self.assertEqual(entry["headers"]["Content-Length"], str(entry["body_bytes"]))
        piece = [e for e in lines(self.log) if e.get("file")][-1]
        self.assertEqual(piece["file"], {"name": "_file", "filename": "C:\\docs\\f.bin",
                                         "content_type": "application/octet-stream", "bytes": 1000,
                                         "stored_bytes": 1000, "offset_before": 4000})
        self.assertEqual(piece["fields"][-1], ["custom", "v"])

    def test_answer_carries_session_and_index(self):
        data = os.urandom(3000)
        self.info("f.bin", 3000, folder="/docs/2024")
        for start in (0, 1000, 2000):
            self.attach("f.bin", 3000, data[start:start + 1000], folder="/docs/2024")
        answers = [e["answer"] for e in lines(self.log) if e.get("file")]
        tags = [dict(re.findall(r"<([a-z_]+)>(.*?)</\1>", a)) for a in answers]
        # every tag the module keeps of an accepted piece
        for t in tags:
            self.assertLessEqual({"code", "message_type", "file_offset", "file_progress", "file_session",
                                  "file_index", "file_origfilename", "file_savefilename", "file_filesize",
                                  "file_folder", "file_clientpath", "file_savepath"}, set(t))
        # one session text for every piece of the file; pieces counted from 1
        self.assertEqual(len({t["file_session"] for t in tags}), 1)
        self.assertRegex(tags[0]["file_session"], r"^[0-9a-f]{16}$")
        self.assertEqual([t["file_index"] for t in tags], ["1", "2", "3"])
        other = self.attach("g.bin", 10, b"0123456789", folder="/docs/2024").tags()
        self.assertNotEqual(other[b"file_session"], tags[0]["file_session"].encode())
        self.assertEqual(other[b"file_index"], b"1")
        # a form field _index, when the job sends one, is echoed instead
        r = self.post("/upload", module_body(
            [("_action", "attachFile"), ("_filename", "g.bin"), ("_filesize", "20"), ("_folder", "/docs/2024"),
             ("_index", "7")],
            ("_file", "g.bin", "application/octet-stream", b"abcdefghij")))
        self.assertEqual((r.tags()[b"file_index"], r.tags()[b"file_session"]), (b"7", other[b"file_session"]))

    def test_empty_file_is_one_empty_piece(self):
        t = self.info("zero.txt", 0).tags()
        self.assertEqual((t[b"file_name"], t[b"file_offset"]), (b"zero.txt", b"0"))
        t = self.attach("zero.txt", 0, b"").tags()
        self.assertEqual((t[b"code"], t[b"file_offset"], t[b"file_progress"]), (b"0000", b"0", b"100"))
        self.assertEqual(self.stored("zero.txt"), b"")

    def test_new_uploads_never_overwrite(self):
        os.makedirs(self.root, exist_ok=True)
        with open(os.path.join(self.root, "a.txt"), "wb") as f:
            f.write(b"0123456789")
        cases = [
            # newname, declared size, answered name, offset
            (None, 10, b"a (1).txt", b"0"),
            (None, 10, b"a (2).txt", b"0"),
            ("a.txt", 20, b"a.txt", b"10"),      # resume: 10 bytes are held
            ("a.txt", 5, b"a (3).txt", b"0"),    # held file larger than this one
            ("b.txt", 5, b"b.txt", b"0"),        # nothing held yet
        ]
        for newname, size, name, offset in cases:
            with self.subTest(newname=newname, size=size):
                t = self.info("a.txt", size, newname=newname).tags()
                self.assertEqual((t[b"file_name"], t[b"file_offset"]), (name, offset))
                self.assertTrue(os.path.exists(os.path.join(self.root.encode(), name)))
        self.assertEqual(self.stored("a.txt"), b"0123456789")

    def test_names_and_folders_stay_inside(self):
        os.makedirs(self.root, exist_ok=True)
        os.symlink(self.outside, os.path.join(self.root, "link"))
        os.symlink(os.path.join(self.outside, "secret"), os.path.join(self.root, "secret"))
        cases = [
            # folder, name, code, where the piece lands
            ("/abs/path", "x.bin", b"0000", "abs/path/x.bin"),
            ("C:\\up\\in", "x.bin", b"0000", "C:/up/in/x.bin"),
            ("a", "..\\..\\evil.bin", b"0000", "a/evil.bin"),
            ("a", "../../evil2.bin", b"0000", "a/evil2.bin"),
            ("a", "q<code>9<code>.bin", b"0000", "a/q_code_9_code_.bin"),
            ("../../x", "x.bin", b"1002", None),
            ("a/../../x", "x.bin", b"1002", None),
            ("link", "x.bin", b"1002", None),
            ("link/deeper", "x.bin", b"1002", None),
            ("", "secret", b"1002", None),
            ("a", "..", b"1002", None),
            ("a", "dir/", b"1002", None),
        ]
        for folder, name, code, where in cases:
            with self.subTest(folder=folder, name=name):
                r = self.attach(name, 3, b"abc", folder=folder)
                self.assertEqual((r.status, r.tags().get(b"code")), (200, code))
                if where:
                    self.assertEqual(self.stored(where), b"abc")
                    self.assertEqual(r.tags()[b"file_savepath"], ("/" + where).encode())
                else:
                    self.assertEqual(r.tags()[b"message_type"], b"error")
        self.assertEqual(sorted(os.listdir(self.outside)), ["secret"])
        self.assertEqual(read(os.path.join(self.outside, "secret")), b"secret")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "x")))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "evil.bin")))
        t = self.info("x.bin", 3, folder="../up").tags()
        self.assertEqual(t[b"code"], b"1002")
        self.assertNotIn(b"file_offset", t)  # so the module treats it as a failed exchange

    def test_answer_switches(self):
        cases = [
            # path, piece answer tags expected (None: tag absent), bytes stored by the piece
            ("/~refuse/upload", {b"code": b"1004", b"message_type": b"error"}, 0),
            ("/~refuse=2000/upload", {b"code": b"1004"}, 0),        # 2000 held: refused
            ("/~refuse=2001/upload", {b"code": b"0000"}, 1000),     # not yet
            ("/~no_code/upload", {b"code": None, b"file_offset": b"4000"}, 1000),
            ("/~code=9999/upload", {b"code": b"9999", b"file_offset": b"5000"}, 1000),
            ("/~omit=file_offset:message_type/upload", {b"code": b"0000", b"file_offset": None,
                                                       b"message_type": None}, 1000),
        ]
        data = os.urandom(10000)
        self.attach("s.bin", 10000, data[:2000])
        held = 2000
        for path, tags, added in cases:
            with self.subTest(path=path):
                r = self.attach("s.bin", 10000, data[held:held + 1000], path=path)
                t = r.tags()
                for k, v in tags.items():
                    self.assertEqual(t.get(k), v)
                held += added
                self.assertEqual(self.stored("s.bin"), data[:held])
        t = self.info("s.bin", 10000, path="/~omit=file_path/upload").tags()
        self.assertEqual((t.get(b"file_name"), t.get(b"file_path")), (b"s (1).bin", None))
        t = self.info("s.bin", 10000, newname="s.bin", path="/~offset=20000/upload").tags()
        self.assertEqual((t[b"file_name"], t[b"file_offset"]), (b"s.bin", b"20000"))
        self.assertEqual(self.stored("s.bin"), data[:held])

    def test_status_drop_and_cut(self):
        data = os.urandom(4000)
        self.attach("c.bin", 4000, data[:1000])
        r = self.post("/~status=500/upload", module_body(
            [("_action", "attachFile"), ("_filename", "c.bin"), ("_filesize", "4000")],
            ("_file", "c.bin", "application/octet-stream", data[1000:2000])))
        self.assertEqual(r.status, 500)
        self.assertEqual(self.stored("c.bin"), data[:1000])
        r = self.post("/~drop/upload", module_body([("_action", "getFileInfo")]))
        self.assertEqual((r.rc, r.status), (52, 0))
        # cut inside the file part: what arrived stays, a prefix of the piece
        body = module_body([("_action", "attachFile"), ("_filename", "c.bin"), ("_filesize", "4000")],
                           ("_file", "c.bin", "application/octet-stream", data[1000:4000]))
        cut = body.index(data[1000:1010]) + 1500
        r = self.post("/~close_after=%d/upload" % cut, body)
        self.assertEqual(r.status, 0)
        self.assertNotEqual(r.rc, 0)
        held = self.stored("c.bin")
        self.assertTrue(1000 < len(held) <= 2500, len(held))
        self.assertEqual(held, data[:len(held)])
        # the module's resume: ask with the stored name, send the rest
        t = self.info("c.bin", 4000, newname="c.bin").tags()
        self.assertEqual(t[b"file_offset"], str(len(held)).encode())
        r = self.attach("c.bin", 4000, data[len(held):])
        self.assertEqual(r.tags()[b"file_offset"], b"4000")
        self.assertEqual(self.stored("c.bin"), data)

    def test_bad_requests(self):
        good = ("_file", "x", "application/octet-stream", b"abc")
        cases = [
            ("file part before _filename", module_body([("_action", "attachFile")], good,
                                                       after=[("_filename", "x.bin")]), b"1001"),
            ("no file part", module_body([("_action", "attachFile"), ("_filename", "x.bin")]), b"1001"),
            ("unknown action", module_body([("_action", "deleteFile"), ("_filename", "x.bin")]), b"1001"),
            ("no action", module_body([("_filename", "x.bin")]), b"1001"),
            ("no name", module_body([("_action", "getFileInfo")]), b"1001"),
            ("no closing delimiter", module_body([("_action", "getFileInfo"), ("_filename", "y")])[:-21], b"1001"),
        ]
        for what, body, code in cases:
            with self.subTest(what):
                r = self.post("/upload", body)
                self.assertEqual((r.status, r.tags().get(b"code")), (200, code))
        self.assertFalse(os.path.exists(os.path.join(self.root, "x.bin")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "y")))

    def test_legacy_charset_names(self):
        name = "안녕 보고서.txt".encode("cp949")
        t = self.info(name, 3, folder="/자료".encode("cp949")).tags()
        self.assertEqual((t[b"file_name"], t[b"file_path"]), (name, "/자료".encode("cp949")))
        r = self.attach(name, 3, b"abc", folder="/자료".encode("cp949"))
        self.assertEqual(r.tags()[b"code"], b"0000")
        self.assertEqual(self.stored(os.path.join("/자료".encode("cp949")[1:], name)), b"abc")
        entry = lines(self.log)[-1]
        self.assertEqual(entry["charset"], "CP949")
        self.assertIn(["_filename", "안녕 보고서.txt"], entry["fields"])

    def test_browser_form_post(self):
        src = os.path.join(self.tmp, "form.txt")
        with open(src, "wb") as f:
            f.write(b"from a browser form\r\n--x")
        r = curl(self.server.url("/upload/app"), "-F", "_action=attachFile", "-F", "_filename=form.txt",
                 "-F", "_filesize=24", "-F", "_file=@" + src, tmp=self.tmp)
        self.assertEqual(r.tags()[b"code"], b"0000")
        self.assertEqual(self.stored("form.txt"), b"from a browser form\r\n--x")


class ReportPage(Base):
    def test_reports_become_json_lines(self):
        reports = [
            ("/report", [("_action", "_quenul_complete"), ("_quenul_filename", "a.txt"),
                         ("_quenul_filesize", "3221225472"), ("_quenul_status", "3004")], "UTF-8"),
            ("/report/dl?x=1", [("_action", "_quendl_complete_all"), ("_quendl_total_count", "3"),
                                ("_quendl_complete_count", "2"), ("_quendl_incomplete_count", "1")], "UTF-8"),
            ("/report", [("_action", "_quenul_complete"),
                         ("_quenul_filename", "보고서.txt".encode("cp949"))], "CP949"),
        ]
        for path, fields, charset in reports:
            r = self.post(path, module_body(fields))
            self.assertEqual((r.status, r.body), (200, b"OK\n"))
        # answered otherwise, or cut: nothing recorded
        self.assertEqual(self.post("/~status=503/report", module_body([("_action", "x")])).status, 503)
        self.assertEqual(self.post("/~close_after=20/report", module_body([("_action", "x")])).status, 0)
        self.assertEqual(self.post("/report", b"not a form").status, 400)
        got = lines(self.reports)
        self.assertEqual(len(got), 3)
        for entry, (path, fields, charset) in zip(got, reports):
            want = [[n, v.decode("cp949") if isinstance(v, bytes) else v] for n, v in fields]
            self.assertEqual(entry["fields"], want)
            self.assertEqual(entry["charset"], charset)
            self.assertEqual(entry["path"], path.split("?")[0])
        self.assertEqual(got[1]["query"], "x=1")


class InterimAndResets(Base):
    def raw_exchange(self, request, conn=None):
        """Sends request bytes; returns every byte until the server closes or resets."""
        s = conn or socket.create_connection(("127.0.0.1", self.server.port), timeout=60)
        s.sendall(request)
        out = b""
        try:
            while True:
                c = s.recv(65536)
                if not c:
                    break
                out += c
        except ConnectionResetError:
            out += b"<reset>"
        s.close()
        return out

    def test_interim_answers_come_before_the_final_one(self):
        for switches, statuses in (("/~interim=103", [103]), ("/~interim=102:103:100", [102, 103, 100]),
                                   ("/~interim=101", [101])):
            with self.subTest(switches=switches):
                got = self.raw_exchange(("GET %s/files/sub/empty HTTP/1.1\r\nHost: x\r\n"
                                         "Connection: close\r\n\r\n" % switches).encode())
                heads = got.split(b"\r\n\r\n")
                for head, status in zip(heads, statuses):
                    self.assertTrue(head.startswith(b"HTTP/1.1 %d " % status), head)
                    self.assertIn(b"X-Interim: %d" % status, head)
                self.assertTrue(heads[len(statuses)].startswith(b"HTTP/1.1 200 "), got)
        # POST pages as well, before the body is read.
        body = module_body([("_action", "_quenul_complete")])
        got = self.raw_exchange(b"POST /~interim=103/report HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                b"Content-Type: multipart/form-data; boundary=" + BOUNDARY +
                                b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        self.assertTrue(got.startswith(b"HTTP/1.1 103 Early Hints\r\n"), got)
        self.assertIn(b"\r\n\r\nHTTP/1.1 200 OK\r\n", got)
        for bad in ("interim", "interim=99", "interim=200", "interim=103:", "reset_request=0", "chunked_length=2"):
            with self.subTest(bad=bad):
                self.assertEqual(self.get("/~%s/files/a.bin" % bad).status, 400)

    def test_reset_request_records_the_report_then_resets(self):
        body = module_body([("_action", "_quenul_complete")])
        request = (b"POST /~reset_request=2/report HTTP/1.1\r\nHost: x\r\n"
                   b"Content-Type: multipart/form-data; boundary=" + BOUNDARY +
                   b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        conn = socket.create_connection(("127.0.0.1", self.server.port), timeout=60)
        conn.sendall(request)
        first = b""
        while not first.endswith(b"OK\n"):
            c = conn.recv(65536)
            self.assertTrue(c)
            first += c
        self.assertTrue(first.startswith(b"HTTP/1.1 200 OK\r\n"), first)
        # The second request on the connection: read and recorded, then a reset.
        self.assertEqual(self.raw_exchange(request, conn), b"<reset>")
        got = lines(self.reports)
        self.assertEqual(len(got), 2)
        self.assertEqual([e["status"] for e in got], [200, 0])
        self.assertEqual([e.get("reset", False) for e in got], [False, True])
        self.assertEqual([e["connection_request"] for e in got], [1, 2])


class ModuleShapedRequests(Base):
    """Requests laid out byte for byte as the module sends them, over a plain
    socket: sorted headers with "HOST" in capitals, the body in many sends,
    one exchange per connection."""

    ACCEPT = ("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
              "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*")

    def exchange(self, head, sends):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=60) as s:
            s.sendall(head)
            for b in sends:
                s.sendall(b)
            raw = b""
            while not raw.endswith(b"\r\n\r\n"):
                c = s.recv(1)
                if not c:
                    break
                raw += c
            status = int(raw.split(b" ")[1])
            headers = {}
            for line in raw.split(b"\r\n")[1:]:
                if b":" in line:
                    k, _, v = line.partition(b":")
                    headers[k.decode().lower()] = v.strip().decode()
            body = b""
            if "content-length" in headers:
                n = int(headers["content-length"])
                while len(body) < n:
                    c = s.recv(n - len(body))
                    if not c:
                        break
                    body += c
            elif headers.get("transfer-encoding") == "chunked":
                f = s.makefile("rb")
                while True:
                    n = int(f.readline().split(b";")[0], 16)
                    if n == 0:
                        break
                    body += f.read(n)
                    self.assertEqual(f.read(2), b"\r\n")
            return status, headers, body

    def post(self, fields, file=None):
        # The module sends each part header, value and CR LF on its own.
        sends = []
        for name, value in fields:
            sends += [b"--" + BOUNDARY + b'\r\ncontent-disposition: form-data; name="' + name.encode() +
                      b'"\r\n\r\n', value.encode(), b"\r\n"]
            if name == "_folder" and file is not None:
                path, data = file
                sends += [b"--" + BOUNDARY + b'\r\ncontent-disposition: form-data; name="_file"; filename="' +
                          path.encode() + b'"\r\nContent-Type: application/octet-stream\r\n\r\n']
                sends += [data[i:i + 8192] for i in range(0, len(data), 8192)] + [b"\r\n"]
        sends.append(b"--" + BOUNDARY + b"--\r\n")
        length = sum(len(b) for b in sends)
        head = ("POST /upload HTTP/1.1\r\nAccept: %s\r\nCache-Control: no-cache\r\nContent-Length: %d\r\n"
                "Content-Type: multipart/form-data; boundary=--------QUENDAL\r\nCookie: sid=1\r\n"
                "HOST: 127.0.0.1:%d\r\nUser-Agent: QuenUL\r\n\r\n" % (self.ACCEPT, length, self.server.port))
        return self.exchange(head.encode(), sends)

    def test_upload_exchange(self):
        data = os.urandom(50000)
        fields = [("_action", "getFileInfo"), ("_filename", "m.bin"), ("_filesize", "50000"),
                  ("_folder", "/in"), ("sid", "42")]
        status, headers, body = self.post(fields)
        self.assertEqual(status, 200)
        self.assertIn(b"<file_offset>0</file_offset><file_name>m.bin</file_name>", body)
        for start in (0, 20000, 40000):
            piece = data[start:start + 20000]
            status, headers, body = self.post(
                [("_action", "attachFile"), ("_filename", "m.bin"), ("_filesize", "50000"),
                 ("_folder", "/in"), ("sid", "42")], ("C:\\in\\m.bin", piece))
            self.assertEqual(status, 200)
            self.assertIn(b"<code>0000</code>", body)
            self.assertIn(b"<file_offset>%d</file_offset>" % (start + len(piece)), body)
        self.assertEqual(self.stored("in/m.bin"), data)
        entry = lines(self.log)[-1]
        self.assertEqual(entry["fields"][-1], ["sid", "42"])
        self.assertEqual((entry["headers"]["HOST"], entry["headers"]["Cookie"]),
                         ("127.0.0.1:%d" % self.server.port, "sid=1"))

    def test_requests_follow_a_streamed_body_on_one_connection(self):
        # A large body is read past the HTTP library: the requests after it on
        # the same connection must be read from where that body ends. (Not
        # pipelined: the library itself misreads a request sent before the
        # answer to the one before.)
        data = os.urandom(700000)

        def request(fields, file=None):
            body = module_body(fields, file)
            return (b"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n"
                    b"Content-Type: multipart/form-data; boundary=%s\r\n\r\n" % (len(body), BOUNDARY)) + body

        def piece(start, end):
            return request([("_action", "attachFile"), ("_filename", "k.bin"), ("_filesize", str(len(data)))],
                           ("_file", "k.bin", "application/octet-stream", data[start:end]))

        def offset(f):
            status = int(f.readline().split(b" ")[1])
            length = 0
            while True:
                line = f.readline()
                if line in (b"\r\n", b""):
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            tags = dict(re.findall(rb"<([a-z_]+)>(.*?)</\1>", f.read(length)))
            return status, tags.get(b"code"), tags.get(b"file_offset")

        info = request([("_action", "getFileInfo"), ("_filename", "k.bin"), ("_filesize", str(len(data))),
                        ("_newname", "k.bin")])
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=60) as s:
            f = s.makefile("rb")
            s.sendall(piece(0, 300000))  # the head and the start of the body in one send
            self.assertEqual(offset(f), (200, b"0000", b"300000"))
            for start, end in [(300000, 300010), (300010, 700000)]:
                s.sendall(piece(start, end))
                self.assertEqual(offset(f), (200, b"0000", str(end).encode()))
            s.sendall(info)
            self.assertEqual(offset(f), (200, b"0000", b"700000"))
        self.assertEqual(self.stored("k.bin"), data)

    def test_download_exchange(self):
        for path, framing in [("/files/a.bin?id=7&_filesize=4000", "content-length"),
                              ("/~chunked/files/a.bin?id=7&_filesize=4000", "transfer-encoding")]:
            with self.subTest(path=path):
                head = ("GET %s HTTP/1.1\r\nAccept: */*\r\nCache-Control: no-cache\r\nCookie: null\r\n"
                        "HOST: 127.0.0.1:%d\r\nRange: bytes=4000-\r\nUser-Agent: QuenDL\r\n\r\n"
                        % (path, self.server.port))
                status, headers, body = self.exchange(head.encode(), [])
                self.assertEqual((status, headers["content-range"]), (206, "bytes 4000-99999/100000"))
                self.assertIn(framing, headers)
                self.assertEqual(body, self.data[4000:])


class Soak(Base):
    """--cut-random: a bounded number of bodies cut in the middle, chosen
    from the seed; a client that resumes after each cut still ends whole."""

    server_args = ("--cut-random", "3", "--seed", "11")

    def test_downloads_are_cut_mid_body_a_bounded_number_of_times(self):
        got = []
        for _ in range(40):
            r = self.get("/gen/100000")
            entry = lines(self.log)[-1]
            got.append(entry["cut"])
            if entry["cut"]:
                n = entry["random_cut"]
                self.assertTrue(0 < n < 100000, n)
                self.assertEqual((r.status, entry["sent"], r.body), (200, n, gen(0, n)))
                self.assertNotEqual(r.rc, 0)
            else:
                self.assertEqual((r.rc, r.body), (0, gen(0, 100000)))
            if got.count(True) == 3 and len(got) >= 10:
                break
        self.assertEqual(got.count(True), 3, got)
        # spent: every later body goes through whole
        for _ in range(5):
            self.assertEqual(self.get("/files/a.bin").body, self.data)
        # HEAD has no body to cut, and an empty body has no middle
        self.assertEqual(self.get("/files/a.bin", "-I").status, 200)

    def test_uploads_resume_after_every_cut(self):
        data = os.urandom(300000)
        piece = 50000
        t = UploadPage.info(self, "soak.bin", len(data))
        name = t.tags()[b"file_name"].decode()
        offset, cuts = 0, 0
        for _ in range(60):
            if offset == len(data):
                break
            r = UploadPage.attach(self, name, len(data), data[offset:offset + piece])
            if r.status != 200:
                cuts += 1
                entry = lines(self.log)[-1]
                self.assertTrue(entry["cut"])
                # cut while the piece was read: part of it stored, not all
                self.assertTrue(0 < entry["file"]["stored_bytes"] < piece, entry["file"])
                self.assertEqual(entry["file"]["stored_bytes"], entry["random_cut"])
                t = UploadPage.info(self, "soak.bin", len(data), newname=name).tags()
                offset = int(t[b"file_offset"])
            else:
                offset = int(r.tags()[b"file_offset"])
        self.assertEqual(self.stored(name), data)
        self.assertGreater(cuts, 0)
        # downloads and uploads draw from one pool of three cuts
        for _ in range(40):
            self.get("/gen/1000")
        cut = [e for e in lines(self.log) if e.get("cut")]
        self.assertEqual(len(cut), 3)


class Tls(unittest.TestCase):
    def test_tls_pages(self):
        tmp = tempfile.mkdtemp(prefix="quen-server-tls-")
        try:
            def run(*args):
                subprocess.run(["openssl", *args], cwd=tmp, check=True, capture_output=True)
            run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                "-days", "2", "-subj", "/CN=quen test CA")
            run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr",
                "-subj", "/CN=127.0.0.1")
            with open(os.path.join(tmp, "ext.cnf"), "w") as f:
                f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
            run("x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf")
            log = os.path.join(tmp, "log.jsonl")
            server = Server("--root", os.path.join(tmp, "root"), "--cert", os.path.join(tmp, "srv.pem"),
                            "--key", os.path.join(tmp, "srv.key"), "--log", log)
            try:
                ca = ["--cacert", os.path.join(tmp, "ca.pem")]
                r = curl(server.url("/gen/300000", "https"), *ca, "-H", "Range: bytes=100000-", tmp=tmp)
                self.assertEqual((r.rc, r.status, r.body), (0, 206, gen(100000, 200000)))
                r = post_tls = curl(server.url("/upload", "https"), *ca, "-F", "_action=getFileInfo",
                                    "-F", "_filename=t.bin", "-F", "_filesize=1", tmp=tmp)
                self.assertEqual(post_tls.tags()[b"file_name"], b"t.bin")
                r = curl(server.url("/gen/10", "https"), tmp=tmp)
                self.assertEqual(r.rc, 60)  # unknown CA: curl refuses
                r = curl(server.url("/gen/10"), tmp=tmp)
                self.assertNotEqual(r.status, 200)  # plain HTTP to the TLS port
            finally:
                rc, err = server.stop()
                self.assertEqual(rc, 0, err)
            # each curl run is a new client with a full handshake
            logged = lines(log)
            self.assertEqual(len(logged), 2)
            self.assertEqual([e.get("tls_resumed") for e in logged], [False, False])
            bad = subprocess.run([SERVER, "--cert", os.path.join(tmp, "ca.key"), "--key",
                                  os.path.join(tmp, "srv.key")], capture_output=True, timeout=60)
            self.assertEqual(bad.returncode, 1)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class CommandLine(unittest.TestCase):
    def test_help_names_every_switch(self):
        r = subprocess.run([SERVER, "--help"], capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0)
        text = r.stdout.decode()
        for word in ["close_after", "drop", "no_range", "status", "delay_ms", "refuse", "no_code",
                     "code=", "omit", "offset=", "chunked", "no_length", "chunk_size", "times", "skip",
                     "bad_chunk_after", "bad_chunk_line", "end_after", "chunked_length",
                     "interim=", "reset_request=",
                     "--root", "--files", "--reports", "--log", "--cert", "--key", "--port",
                     "/~name=value/", "_filesize", "getFileInfo", "attachFile", "/gen/",
                     "--cut-random", "--seed", "file_session", "file_index", "--no-tls-resume",
                     "--tls12-only", "tls_resumed"]:
            self.assertIn(word, text)

    def test_bad_arguments_and_taken_port(self):
        for args in (["--bogus"], ["--status=5"], ["--port", "70000"], ["stray"], ["--cut-random", "0"],
                     ["--cut-random", "x"], ["--seed", "-1"]):
            with self.subTest(args=args):
                r = subprocess.run([SERVER, *args], capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 2)
        first = Server()
        try:
            r = subprocess.run([SERVER, "--port", str(first.port)], capture_output=True, timeout=60)
            self.assertEqual(r.returncode, 1)
        finally:
            first.stop()

    def test_run_wide_switches(self):
        tmp = tempfile.mkdtemp(prefix="quen-server-run-")
        server = Server("--close-after=10", "--times=1", "--chunked")
        try:
            first = curl(server.url("/gen/100"), tmp=tmp)
            second = curl(server.url("/gen/100"), tmp=tmp)
            self.assertEqual((len(first.body), first.rc != 0), (10, True))
            self.assertEqual((second.body, second.rc), (gen(0, 100), 0))
            self.assertEqual(second.headers.get("transfer-encoding"), None)  # times ran out
            # URL switches add to what the run still holds
            r = curl(server.url("/~chunked/gen/100"), tmp=tmp)
            self.assertEqual((r.headers.get("transfer-encoding"), r.body), ("chunked", gen(0, 100)))
        finally:
            server.stop()
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    if not SERVER:
        sys.exit("set QUEN_SERVER to the quen-server program")
    unittest.main(argv=[sys.argv[0], "-v", *[a for a in sys.argv[1:] if a != SERVER]])
