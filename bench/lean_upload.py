#!/usr/bin/env python3
"""A lean client of the upload protocol, the reference for the module's uploads.

For each file: one getFileInfo, then one attachFile per piece, each on a new
connection, with the request head and multipart body laid out byte for byte
as the module lays them out (sorted headers, boundary "--------QUENDAL",
lower-case content-disposition, the whole local path as filename, no
_newname on a new file). File bytes go with sendfile on plain connections;
over TLS they are read into one buffer and written in blocks of 256 KiB.
Nothing else: no window, no events, no reports. Exits non-zero when the
server refuses a piece.

    lean_upload.py --action URL [--piece BYTES] [--folder /F] [--cafile CA] FILE...
"""
import argparse
import mimetypes
import os
import re
import socket
import ssl
import sys
import urllib.parse

BOUNDARY = b"--------QUENDAL"
ACCEPT = (b"image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
          b"application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*")
TLS_BLOCK = 256 << 10


def field_part(name, value):
    return (b"--" + BOUNDARY + b'\r\ncontent-disposition: form-data; name="' + name + b'"\r\n\r\n',
            value + b"\r\n")


def file_head(path):
    ctype = (mimetypes.guess_type(path)[0] or "application/octet-stream").encode()
    return (b"--" + BOUNDARY + b'\r\ncontent-disposition: form-data; name="_file"; filename="' +
            path.encode() + b'"\r\nContent-Type: ' + ctype + b"\r\n\r\n")


class Target:
    def __init__(self, url, cafile):
        u = urllib.parse.urlsplit(url)
        self.secure = u.scheme == "https"
        self.host = u.hostname
        self.port = u.port or (443 if self.secure else 80)
        self.path = (u.path or "/").encode()
        self.host_header = (self.host if self.port == 80 else "%s:%d" % (self.host, self.port)).encode()
        self.tls = None
        if self.secure:
            self.tls = ssl.create_default_context(cafile=cafile)
            self.block = memoryview(bytearray(TLS_BLOCK))  # one buffer for every read

    def connect(self):
        s = socket.create_connection((self.host, self.port), timeout=120)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.tls:
            s = self.tls.wrap_socket(s, server_hostname=self.host)
        return s

    def post(self, parts, length, agent=b"quen bench"):
        """parts: bytes, or (fd, offset, count) for file bytes. Returns the answer text."""
        head = (b"POST " + self.path + b" HTTP/1.1\r\nAccept: " + ACCEPT + b"\r\nCache-Control: no-cache\r\n"
                b"Content-Length: %d\r\nContent-Type: multipart/form-data; boundary=" % length + BOUNDARY +
                b"\r\nHOST: " + self.host_header + b"\r\nUser-Agent: " + agent + b"\r\n\r\n")
        with self.connect() as s:
            s.sendall(head)
            for p in parts:
                if isinstance(p, bytes):
                    s.sendall(p)
                    continue
                fd, offset, count = p
                if self.tls:
                    while count > 0:
                        n = os.preadv(fd, [self.block[:min(count, TLS_BLOCK)]], offset)
                        if n <= 0:
                            raise SystemExit("short read")
                        s.sendall(self.block[:n])
                        offset += n
                        count -= n
                else:
                    while count > 0:
                        n = os.sendfile(s.fileno(), fd, offset, count)
                        if n <= 0:
                            raise SystemExit("sendfile sent nothing")
                        offset += n
                        count -= n
            return read_answer(s)


def read_answer(s):
    raw = b""
    while b"\r\n\r\n" not in raw:
        c = s.recv(65536)
        if not c:
            raise SystemExit("no answer")
        raw += c
    head, body = raw.split(b"\r\n\r\n", 1)
    m = re.search(rb"(?im)^content-length:\s*(\d+)", head)
    if m:
        n = int(m.group(1))
        while len(body) < n:
            c = s.recv(n - len(body))
            if not c:
                break
            body += c
    else:
        while True:
            c = s.recv(65536)
            if not c:
                break
            body += c
    status = int(head.split(b" ")[1])
    if status // 100 != 2:
        raise SystemExit("status %d" % status)
    return body


def tag(text, name):
    m = re.search(rb"<" + name + rb">(.*?)</" + name + rb">", text, re.S)
    return m.group(1) if m else None


def upload(target, path, folder, piece):
    size = os.path.getsize(path)
    name = os.path.basename(path).encode()
    digits = str(size).encode()
    fields = [(b"_action", b"getFileInfo"), (b"_filename", name), (b"_filesize", digits)]
    if folder:
        fields.append((b"_folder", folder.encode()))
    parts = [b"".join(field_part(k, v)) for k, v in fields]
    closing = b"--" + BOUNDARY + b"--\r\n"
    answer = target.post(parts + [closing], sum(map(len, parts)) + len(closing))
    server_name = tag(answer, b"file_name")
    offset = int(tag(answer, b"file_offset") or b"0")
    if server_name is None:
        raise SystemExit("getFileInfo refused: %r" % answer)
    fields = [(b"_action", b"attachFile"), (b"_filename", server_name), (b"_filesize", digits)]
    if folder:
        fields.append((b"_folder", folder.encode()))
    before = b"".join(b"".join(field_part(k, v)) for k, v in fields) + file_head(path)
    after = b"\r\n" + closing
    fd = os.open(path, os.O_RDONLY)
    try:
        while True:
            n = max(0, min(piece, size - offset))
            answer = target.post([before, (fd, offset, n), after], len(before) + n + len(after))
            if tag(answer, b"code") != b"0000":
                raise SystemExit("piece refused: %r" % answer)
            offset += n
            if offset >= size:
                return
    finally:
        os.close(fd)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--action", required=True, help="the upload page's URL")
    ap.add_argument("--piece", type=int, default=2 << 20)
    ap.add_argument("--folder", default="")
    ap.add_argument("--cafile")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    target = Target(args.action, args.cafile)
    for path in args.files:
        upload(target, path, args.folder, args.piece)
    return 0


if __name__ == "__main__":
    sys.exit(main())
