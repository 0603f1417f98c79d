#include "DownloadPage.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ByteRange.h"
#include "RandomCuts.h"
#include "StoreFolder.h"

namespace {

// Body state, shared by the provider and the log written when the response
// is released.
struct Download {
  UniqueFd fd;
  bool generated = false;
  std::int64_t start = 0, length = 0, sent = 0;
  std::int64_t chunkLeft = 0;  // announced bytes of the current chunk still owed
  std::int64_t randomCut = -1;  // soak mode: body bytes before the cut
  bool finished = false;
  bool cut = false;
  bool logged = false;
  Switches sw;
  std::string logHead;
  int status = 200;
  std::vector<char> buf;
};

// Written once, before the last byte or the cut reaches the client, so that
// a client that has seen the end also finds the line.
void WriteDownloadLog(Download* d, JsonLog* log, bool head) {
  if (d->logged || !log->IsOpen()) return;
  d->logged = true;
  log->Write(d->logHead + ",\"status\":" + std::to_string(d->status) +
             ",\"range_start\":" + std::to_string(d->start) +
             ",\"length\":" + std::to_string(d->length) + ",\"sent\":" + std::to_string(d->sent) +
             ",\"complete\":" + ((d->finished && !head) ? "true" : "false") +
             ",\"cut\":" + (d->cut ? "true" : "false") +
             (d->randomCut >= 0 ? ",\"random_cut\":" + std::to_string(d->randomCut) : std::string()) +
             "}");
}

void Generate(char* out, std::int64_t offset, std::size_t n) {
  // Byte i of a generated file is i mod 251: any range can be checked alone.
  static const std::string pattern = [] {
    std::string p(251, '\0');
    for (int i = 0; i < 251; ++i) p[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return p;
  }();
  std::size_t at = static_cast<std::size_t>(offset % 251);
  for (std::size_t k = 0; k < n;) {
    std::size_t m = std::min(pattern.size() - at, n - k);
    std::memcpy(out + k, pattern.data() + at, m);
    k += m;
    at = 0;
  }
}

bool WriteAll(httplib::DataSink& sink, const std::string& s) { return sink.write(s.data(), s.size()); }

std::int64_t GeneratedSize(const std::string& path) {
  std::int64_t size = -1;
  if (path.compare(0, 5, "/gen/") != 0 || !ByteRange::ParseCount(path.substr(5), &size)) return -1;
  return size;
}

}  // namespace

bool DownloadPage::Serves(const std::string& path) const {
  return (path.compare(0, 7, "/files/") == 0 && files_.IsOpen()) || GeneratedSize(path) >= 0;
}

void DownloadPage::Handle(const httplib::Request& req, httplib::Response& res, const Context& ctx) {
  const Switches& sw = ctx.sw;
  auto dl = std::make_shared<Download>();
  dl->sw = sw;
  std::int64_t size = 0;
  const std::string& path = req.path;
  const char* page = "files";
  auto logNow = [&](int status) {
    if (Log().IsOpen()) Log().Write(LogHead(req, ctx, page) + ",\"status\":" + std::to_string(status) + "}");
  };

  if (path.compare(0, 7, "/files/") == 0 && files_.IsOpen()) {
    dl->fd = files_.OpenRead(path.substr(7));
    struct stat st;
    if (!dl->fd || ::fstat(dl->fd.Get(), &st) != 0) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      logNow(404);
      return;
    }
    size = st.st_size;
  } else {
    page = "gen";
    size = GeneratedSize(path);
    dl->generated = true;
  }

  ByteRange range;
  range.last = size - 1;
  if (!sw.noRange)
    range = ByteRange::Choose(req.get_header_value("Range"), req.has_param("_filesize"),
                              req.get_param_value("_filesize"), size);
  res.set_header("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    res.set_content("range not satisfiable\n", "text/plain");
    logNow(416);
    return;
  }
  const bool partial = range.kind == ByteRange::Kind::Partial;
  dl->start = range.first;
  dl->length = size > 0 ? range.Length() : 0;
  // A body shorter than the file, framed as if that were all.
  if (sw.endAfter >= 0) dl->length = std::min(dl->length, sw.endAfter);
  dl->status = partial ? 206 : 200;
  res.status = dl->status;
  if (partial)
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                        "/" + std::to_string(size));
  // A bad size line needs chunks to stand in.
  if (sw.badChunkAfter >= 0 || sw.chunkedLength) dl->sw.chunked = true;
  if (dl->sw.chunked) {
    res.set_header("Transfer-Encoding", "chunked");
    // Both framings, as a broken intermediary leaves them: the length of
    // the body's bytes, which the chunk lines make longer.
    if (sw.chunkedLength) res.set_header("Content-Length", std::to_string(dl->length));
  } else if (!sw.noLength) {
    res.set_header("Content-Length", std::to_string(dl->length));
  }
  const bool head = req.method == "HEAD";
  // A switch of the request wins over the soak mode's cuts.
  if (cuts_ && !head && sw.closeAfter < 0 && cuts_->Draw(dl->length, &dl->randomCut))
    dl->sw.closeAfter = dl->randomCut;
  dl->logHead = LogHead(req, ctx, page);
  dl->buf.resize(static_cast<std::size_t>(sw.chunkSize));

  JsonLog* log = &Log();
  RandomCuts* cuts = cuts_;
  res.set_content_provider(
      "application/octet-stream",
      [dl, &req, log](std::size_t, httplib::DataSink& sink) -> bool {
        Download& d = *dl;
        if (d.sw.badChunkAfter >= 0 && d.chunkLeft == 0 && d.sent >= d.sw.badChunkAfter) {
          // In place of the next size line (the last one included); nothing follows.
          d.cut = true;
          WriteDownloadLog(&d, log, false);
          WriteAll(sink, d.sw.badChunkLine + "\r\n");
          return false;
        }
        if (d.sent >= d.length && d.chunkLeft == 0) {
          // Reached once: done() or the cut ends the body.
          d.finished = true;
          WriteDownloadLog(&d, log, false);
          if (d.sw.chunked && !WriteAll(sink, "0\r\n\r\n")) return false;
          // A body without length ends only when the connection does; over
          // TLS the close alert goes first, or the end would read as a cut.
          if (d.sw.noLength) {
            if (req.ssl) SSL_shutdown(const_cast<SSL*>(req.ssl));
            return false;
          }
          sink.done();
          return true;
        }
        if (d.sw.closeAfter >= 0 && d.sent >= d.sw.closeAfter) {
          d.cut = true;
          WriteDownloadLog(&d, log, false);
          CutConnection(req);
          return false;
        }
        if (d.sw.chunked && d.chunkLeft == 0) {
          d.chunkLeft = std::min<std::int64_t>(d.sw.chunkSize, d.length - d.sent);
          char line[32];
          std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(d.chunkLeft));
          if (!WriteAll(sink, line)) return false;
        }
        if (d.sw.chunkDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d.sw.chunkDelayMs));
        std::int64_t n = std::min<std::int64_t>(d.sw.chunkSize, d.length - d.sent);
        if (d.sw.chunked) n = std::min(n, d.chunkLeft);
        if (d.sw.closeAfter >= 0) n = std::min(n, d.sw.closeAfter - d.sent);
        std::size_t un = static_cast<std::size_t>(n);
        if (d.generated) {
          Generate(d.buf.data(), d.start + d.sent, un);
        } else {
          std::size_t got = 0;
          while (got < un) {
            ssize_t r = ::pread(d.fd.Get(), d.buf.data() + got, un - got,
                                static_cast<off_t>(d.start + d.sent + static_cast<std::int64_t>(got)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;  // the file shrank under us
            got += static_cast<std::size_t>(r);
          }
        }
        d.sent += n;
        if (d.sent >= d.length) {
          d.finished = true;
          WriteDownloadLog(&d, log, false);
        }
        if (!sink.write(d.buf.data(), un)) return false;
        if (d.sw.chunked) {
          d.chunkLeft -= n;
          if (d.chunkLeft == 0 && !WriteAll(sink, "\r\n")) return false;
        }
        return true;
      },
      [dl, log, head, cuts](bool) {
        // A client that left before the cut point leaves the cut unspent.
        if (dl->randomCut >= 0 && !dl->cut) cuts->GiveBack();
        WriteDownloadLog(dl.get(), log, head);
      });
}
