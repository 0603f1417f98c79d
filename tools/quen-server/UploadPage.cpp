#include "UploadPage.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "ByteRange.h"
#include "FormText.h"
#include "MultipartReader.h"
#include "RandomCuts.h"
#include "StoreFolder.h"

namespace {

using Pairs = ServerPage::Pairs;

// Tag values must not open or close a tag of their own.
std::string TagSafe(std::string s) {
  for (auto& c : s)
    if (c == '<' || c == '>') c = '_';
  return s;
}

class Answer {
public:
  explicit Answer(const Switches& sw) : sw_(sw) {}
  void Tag(const std::string& name, const std::string& value) {
    if (sw_.omit.count(name)) return;
    text_ += "<" + name + ">" + TagSafe(value) + "</" + name + ">";
  }
  const std::string& Text() const { return text_; }

private:
  const Switches& sw_;
  std::string text_;
};

// File bytes smaller than this are gathered before they are written, and
// written once this many are gathered: few large writes whatever the reads.
const std::size_t kWriteBlock = 1 << 20;
const std::size_t kWriteDirect = 64 << 10;

// One upload request as its parts stream in.
struct UploadState {
  const StoreFolder* store = nullptr;
  const Switches* sw = nullptr;
  RandomCuts* cuts = nullptr;
  std::int64_t contentLength = -1;
  const std::int64_t* bodySoFar = nullptr;
  Pairs fields;
  std::string fieldName, fieldValue;
  bool inFile = false;
  bool sawFile = false;
  bool storing = false;  // this file part goes to the stored file
  UniqueFd out;
  std::string pending;  // file bytes taken but not yet written
  std::vector<std::string> folderParts;
  std::string savedName;
  std::int64_t startSize = -1;
  std::int64_t written = 0;
  std::int64_t fileBytes = 0;
  std::int64_t randomCut = -1;  // soak mode: file bytes taken before the cut
  bool cutNow = false;
  std::string filePartName, clientPath, fileType;
  std::string errCode, errMsg;
  std::function<bool(std::int64_t)> refuseOnce;  // switch refuse_once, by start offset

  void Error(const std::string& code, const std::string& msg) {
    if (errCode.empty()) {
      errCode = code;
      errMsg = msg;
    }
  }

  bool Begin(const MultipartPartHeader& h) {
    if (!h.hasFilename) {
      inFile = false;
      fieldName = h.name;
      fieldValue.clear();
      return true;
    }
    inFile = true;
    fileBytes = 0;
    if (sawFile) return true;  // only the first file part is stored
    sawFile = true;
    filePartName = h.name;
    clientPath = h.filename;
    fileType = h.contentType;
    if (ServerPage::First(fields, "_action") != "attachFile") return true;
    OpenTarget();
    // The rest of the body is mostly this piece: the cut falls inside it.
    if (storing && cuts && sw->closeAfter < 0 && contentLength >= 0 && bodySoFar)
      cuts->Draw(contentLength - *bodySoFar, &randomCut);
    return true;
  }

  void OpenTarget() {
    bool hasName = false;
    std::string rawName = ServerPage::First(fields, "_filename", &hasName);
    if (!hasName) {
      Error("1001", "the fields _action and _filename must come before the file part");
      return;
    }
    if (!StoreFolder::SplitFolder(ServerPage::First(fields, "_folder"), &folderParts)) {
      Error("1002", "folder refused");
      return;
    }
    savedName = StoreFolder::CleanName(rawName);
    if (savedName.empty()) {
      Error("1002", "file name refused");
      return;
    }
    UniqueFd dir = store->OpenDir(folderParts, true);
    if (!dir) {
      Error(errno == ELOOP || errno == ENOTDIR ? "1002" : "1003", "folder cannot be used");
      return;
    }
    UniqueFd fd(::openat(dir.Get(), savedName.c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                         0644));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Error(errno == ELOOP ? "1002" : "1003", "file cannot be stored");
      return;
    }
    ::flock(fd.Get(), LOCK_EX);  // pieces of one file never interleave
    ::fstat(fd.Get(), &st);
    startSize = st.st_size;
    if ((sw->refuseFrom >= 0 && startSize >= sw->refuseFrom) || (refuseOnce && refuseOnce(startSize))) {
      Error("1004", "piece refused");
      return;
    }
    out = std::move(fd);
    storing = true;
  }

  bool Data(const char* d, std::size_t n) {
    if (!inFile) {
      if (fieldValue.size() + n > ServerPage::kMaxFieldBytes) {
        Error("1001", "field too long");
        return false;
      }
      fieldValue.append(d, n);
      return true;
    }
    if (randomCut >= 0 && storing && fileBytes + static_cast<std::int64_t>(n) >= randomCut) {
      // What came before the cut point is stored, as after a real break.
      n = static_cast<std::size_t>(randomCut - fileBytes);
      cutNow = true;
    }
    fileBytes += static_cast<std::int64_t>(n);
    if (storing && out) {
      if (n >= kWriteDirect) {
        Flush();
        Write(d, n);
      } else {
        if (pending.capacity() < kWriteBlock) pending.reserve(kWriteBlock);  // no regrowth copies
        pending.append(d, n);
        if (pending.size() >= kWriteBlock) Flush();
      }
    }
    return !cutNow;  // after a write failure the rest of the body is still read
  }

  void Flush() {
    if (!pending.empty()) Write(pending.data(), pending.size());
    pending.clear();
  }

  void Write(const char* d, std::size_t n) {
    std::size_t done = 0;
    while (out && done < n) {
      ssize_t w = ::write(out.Get(), d + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        Error("1003", "write failed");
        out = UniqueFd();
        return;
      }
      done += static_cast<std::size_t>(w);
      written += w;
    }
  }

  // What arrived of the file part is stored, also when the body was cut.
  void Close() {
    if (!out) return;
    Flush();
    out = UniqueFd();
  }

  bool End() {
    if (inFile) {
      inFile = false;
      Close();
    } else {
      fields.emplace_back(fieldName, fieldValue);
    }
    return true;
  }
};

}  // namespace

std::string UploadPage::SessionOf(const std::string& storedPath) {
  // FNV-1a, 64 bits: short, stable across runs and machines.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : storedPath) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

bool UploadPage::RefuseOnce(const Switches& sw, const std::string& storedPath, std::int64_t at) {
  if (!sw.refuseOnce.count(at)) return false;
  std::lock_guard<std::mutex> lock(refusedMutex_);
  return refused_.emplace(storedPath, at).second;
}

std::int64_t UploadPage::CountPiece(const std::string& storedPath) {
  std::lock_guard<std::mutex> lock(piecesMutex_);
  return ++pieces_[storedPath];
}

void UploadPage::Handle(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader, const Context& ctx) {
  const Switches& sw = ctx.sw;
  std::int64_t body = 0;
  UploadState up;
  up.store = &store_;
  up.sw = &sw;
  up.cuts = cuts_;
  up.bodySoFar = &body;
  up.refuseOnce = [this, &up](std::int64_t at) {
    return RefuseOnce(*up.sw, StoreFolder::Join(up.folderParts) + "/" + up.savedName, at);
  };
  if (req.has_header("Content-Length"))
    ByteRange::ParseCount(req.get_header_value("Content-Length"), &up.contentLength);
  std::string boundary = MultipartReader::BoundaryOf(req.get_header_value(kStashedContentType));
  MultipartReader parts(
      boundary, [&](const MultipartPartHeader& h) { return up.Begin(h); },
      [&](const char* d, std::size_t n) { return up.Data(d, n); }, [&]() { return up.End(); });

  const bool cut = FeedBody(reader, sw.closeAfter, !boundary.empty(), parts, body,
                            [&up] { return up.cutNow; }, Direct(req));
  up.Close();  // a cut part leaves what arrived stored, for resuming
  // A piece shorter than the drawn point was not cut: the cut stays unspent.
  if (up.randomCut >= 0 && !up.cutNow) {
    cuts_->GiveBack();
    up.randomCut = -1;
  }

  std::string action = First(up.fields, "_action");
  Answer answer(sw);
  std::string stored;
  std::int64_t offsetAfter = -1;
  if (!cut) {
    if (boundary.empty()) up.Error("1001", "not a multipart/form-data body");
    else if (!parts.Complete()) up.Error("1001", "multipart body incomplete: " + parts.Error());
    if (action == "getFileInfo" && up.errCode.empty()) {
      bool hasNew = false;
      std::string newname = First(up.fields, "_newname", &hasNew);
      std::int64_t declared = -1;
      ByteRange::ParseCount(First(up.fields, "_filesize"), &declared);
      std::vector<std::string> folder;
      std::string name = StoreFolder::CleanName(First(up.fields, "_filename"));
      std::string want = hasNew ? StoreFolder::CleanName(newname) : name;
      if (!StoreFolder::SplitFolder(First(up.fields, "_folder"), &folder)) {
        up.Error("1002", "folder refused");
      } else if (want.empty()) {
        up.Error(hasNew || !First(up.fields, "_filename").empty() ? "1002" : "1001",
                 "file name missing or refused");
      } else {
        UniqueFd dir = store_.OpenDir(folder, true);
        std::int64_t offset = -1;
        std::string chosen;
        if (!dir) {
          up.Error(errno == ELOOP || errno == ENOTDIR ? "1002" : "1003", "folder cannot be used");
        } else {
          struct stat st;
          // A piece of this file may still be landing from a connection its
          // client has left (the rest of the body is read out of the socket
          // and stored): the size counts only once that piece is whole, or
          // the resumed piece would be stored after it, twice over.
          UniqueFd held;
          if (hasNew) {
            held = UniqueFd(::openat(dir.Get(), want.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (held) ::flock(held.Get(), LOCK_SH);
          }
          if (hasNew && held && ::fstat(held.Get(), &st) == 0 &&
              S_ISREG(st.st_mode) && (declared < 0 || st.st_size <= declared)) {
            // Resuming: the stored bytes are the head of the file being sent.
            chosen = want;
            offset = st.st_size;
          } else {
            // A new upload never overwrites: it gets a free name.
            std::size_t dot = want.find_last_of('.');
            std::string stem = dot == std::string::npos || dot == 0 ? want : want.substr(0, dot);
            std::string ext = dot == std::string::npos || dot == 0 ? "" : want.substr(dot);
            for (int k = 0; k < 10000 && chosen.empty(); ++k) {
              std::string cand = k == 0 ? want : stem + " (" + std::to_string(k) + ")" + ext;
              int fd = ::openat(dir.Get(), cand.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
              if (fd >= 0) {
                ::close(fd);
                chosen = cand;
              } else if (errno != EEXIST) {
                break;
              }
            }
            offset = 0;
            if (chosen.empty()) up.Error("1003", "no free name");
          }
        }
        if (up.errCode.empty()) {
          stored = (folder.empty() ? std::string() : StoreFolder::Join(folder)) + "/" + chosen;
          offsetAfter = offset;
          answer.Tag("code", sw.hasCode ? sw.code : "0000");
          answer.Tag("file_offset", std::to_string(sw.offset >= 0 ? sw.offset : offset));
          answer.Tag("file_name", chosen);
          answer.Tag("file_path", StoreFolder::Join(folder));
        }
      }
    } else if (action == "attachFile" && up.errCode.empty()) {
      if (!up.sawFile) {
        up.Error("1001", "no file part");
      } else if (up.startSize >= 0) {
        offsetAfter = up.startSize + up.written;
        std::int64_t declared = -1;
        ByteRange::ParseCount(First(up.fields, "_filesize"), &declared);
        std::string folder = StoreFolder::Join(up.folderParts);
        stored = (up.folderParts.empty() ? "" : folder) + "/" + up.savedName;
        int progress = declared > 0 ? static_cast<int>(std::min<std::int64_t>(offsetAfter, declared) * 100 / declared)
                                    : 100;
        bool hasIndex = false;
        std::string index = First(up.fields, "_index", &hasIndex);
        if (!hasIndex) index = std::to_string(CountPiece(stored));
        answer.Tag("code", sw.hasCode ? sw.code : "0000");
        answer.Tag("message_type", "info");
        answer.Tag("file_offset", std::to_string(offsetAfter));
        answer.Tag("file_progress", std::to_string(progress));
        answer.Tag("file_session", SessionOf(stored));
        answer.Tag("file_index", index);
        answer.Tag("file_origfilename", StoreFolder::CleanName(up.clientPath));
        answer.Tag("file_savefilename", up.savedName);
        answer.Tag("file_filesize", First(up.fields, "_filesize"));
        answer.Tag("file_folder", folder);
        answer.Tag("file_clientpath", up.clientPath);
        answer.Tag("file_savepath", stored);
      }
    } else if (up.errCode.empty()) {
      up.Error("1001", action.empty() ? "no _action field" : "unknown _action");
    }
    if (!up.errCode.empty()) {
      answer.Tag("code", up.errCode);
      answer.Tag("message_type", "error");
      answer.Tag("user_msg", up.errMsg);
      answer.Tag("error_msg", up.errMsg);
      if (up.startSize >= 0) answer.Tag("file_offset", std::to_string(up.startSize + up.written));
    }
  }

  int status = cut ? 0 : 200;
  if (Log().IsOpen()) {
    FormText conv(up.fields, up.clientPath + stored, LegacyCharset());
    std::string line = LogHead(req, ctx, "upload") + ",\"status\":" + std::to_string(status) +
                       ",\"body_bytes\":" + std::to_string(body) +
                       ",\"cut\":" + (cut ? "true" : "false") + ",\"charset\":" +
                       JsonLog::Quote(conv.Charset()) + ",\"fields\":" + conv.FieldsJson(up.fields);
    if (up.randomCut >= 0) line += ",\"random_cut\":" + std::to_string(up.randomCut);
    if (up.sawFile)
      line += ",\"file\":{\"name\":" + JsonLog::Quote(conv(up.filePartName)) +
              ",\"filename\":" + JsonLog::Quote(conv(up.clientPath)) +
              ",\"content_type\":" + JsonLog::Quote(up.fileType) +
              ",\"bytes\":" + std::to_string(up.fileBytes) +
              ",\"stored_bytes\":" + std::to_string(up.written) +
              ",\"offset_before\":" + std::to_string(up.startSize) + "}";
    if (!stored.empty()) line += ",\"stored\":" + JsonLog::Quote(conv(stored));
    if (offsetAfter >= 0) line += ",\"file_offset\":" + std::to_string(offsetAfter);
    if (!up.errCode.empty())
      line += ",\"code\":" + JsonLog::Quote(up.errCode) + ",\"error\":" + JsonLog::Quote(up.errMsg);
    line += ",\"answer\":" + JsonLog::Quote(conv(answer.Text())) + "}";
    Log().Write(line);
  }
  if (cut) {
    CutConnection(req);
    return;
  }
  Delay(sw.delayMs);
  res.status = status;
  res.set_content(answer.Text(), "text/plain");
}
