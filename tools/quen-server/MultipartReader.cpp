#include "MultipartReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace {

const std::size_t kMaxHeaderBlock = 16 * 1024;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Splits "type; a=1; b=\"x;y\"" into lower-case keys and unquoted values.
// Backslashes inside quotes are kept: form posts put Windows paths there.
std::map<std::string, std::string> Params(const std::string& value, std::string* first) {
  std::map<std::string, std::string> out;
  std::size_t i = 0, n = value.size();
  auto skipSpace = [&] { while (i < n && (value[i] == ' ' || value[i] == '\t')) ++i; };
  std::size_t semi = value.find(';');
  if (first) *first = Lower(Trim(value.substr(0, semi)));
  if (semi == std::string::npos) return out;
  i = semi + 1;
  while (i < n) {
    skipSpace();
    std::size_t k = i;
    while (i < n && value[i] != '=' && value[i] != ';') ++i;
    std::string key = Lower(Trim(value.substr(k, i - k)));
    std::string val;
    if (i < n && value[i] == '=') {
      ++i;
      skipSpace();
      if (i < n && value[i] == '"') {
        std::size_t close = value.find('"', i + 1);
        if (close == std::string::npos) close = n;
        val = value.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        std::size_t v = i;
        while (i < n && value[i] != ';') ++i;
        val = Trim(value.substr(v, i - v));
      }
    }
    while (i < n && value[i] != ';') ++i;
    if (i < n) ++i;
    if (!key.empty() && !out.count(key)) out[key] = val;
  }
  return out;
}

}  // namespace

MultipartReader::MultipartReader(std::string boundary, BeginFn onBegin, DataFn onData,
                                 EndFn onEnd)
    : delimiter_("\r\n--" + boundary),
      onBegin_(std::move(onBegin)),
      onData_(std::move(onData)),
      onEnd_(std::move(onEnd)),
      buf_("\r\n") {}  // the first delimiter may open the body without a line break

std::string MultipartReader::BoundaryOf(const std::string& contentType) {
  std::string type;
  auto params = Params(contentType, &type);
  if (type != "multipart/form-data") return std::string();
  auto it = params.find("boundary");
  if (it == params.end() || it->second.size() > 200) return std::string();
  return it->second;
}

bool MultipartReader::ParseHeaders(const std::string& block, MultipartPartHeader* out) {
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t eol = block.find("\r\n", pos);
    if (eol == std::string::npos) eol = block.size();
    std::string line = block.substr(pos, eol - pos);
    pos = eol + 2;
    if (line.empty()) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = Lower(Trim(line.substr(0, colon)));
    out->headers[name] = Trim(line.substr(colon + 1));
  }
  auto cd = out->headers.find("content-disposition");
  if (cd == out->headers.end()) return false;
  std::string type;
  auto params = Params(cd->second, &type);
  if (type != "form-data" || !params.count("name")) return false;
  out->name = params["name"];
  auto fn = params.find("filename");
  out->hasFilename = fn != params.end();
  if (out->hasFilename) out->filename = fn->second;
  auto ct = out->headers.find("content-type");
  if (ct != out->headers.end()) out->contentType = ct->second;
  return true;
}

bool MultipartReader::Fail(const char* why) {
  state_ = State::Failed;
  error_ = why;
  buf_.clear();
  return false;
}

bool MultipartReader::Feed(const char* data, std::size_t size) {
  if (state_ == State::Failed) return false;
  if (state_ == State::End) return true;  // the epilogue is ignored
  // A feed shorter than the delimiter cannot rule out a delimiter that
  // began in the held text: it goes the general way.
  while (state_ == State::Body && buf_.size() < delimiter_.size() && size >= delimiter_.size()) {
    if (!BodyInPlace(data, size)) return false;
    if (size == 0 || state_ == State::End) return true;
  }
  buf_.append(data, size);
  bool progressed = true;
  while (progressed) {
    progressed = false;
    if (!Step(&progressed)) return false;
  }
  return true;
}

bool MultipartReader::BodyInPlace(const char*& data, std::size_t& size) {
  const std::size_t d = delimiter_.size();
  if (!buf_.empty()) {
    // Does a delimiter begin in the held text? It ends within the first
    // d - 1 bytes of this feed.
    const std::size_t held = buf_.size();
    std::string joint = buf_;
    joint.append(data, d - 1);
    std::size_t at = joint.find(delimiter_);
    if (at != std::string::npos && at < held) {
      if (at > 0 && !onData_(buf_.data(), at)) return Fail("part data refused");
      std::size_t used = at + d - held;
      data += used;
      size -= used;
      buf_.clear();
      state_ = State::AfterDelimiter;
      if (!onEnd_()) return Fail("part end refused");
      return true;
    }
    if (!onData_(buf_.data(), held)) return Fail("part data refused");
    buf_.clear();
  }
  const void* hit = ::memmem(data, size, delimiter_.data(), d);
  if (hit) {
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (at > 0 && !onData_(data, at)) return Fail("part data refused");
    data += at + d;
    size -= at + d;
    state_ = State::AfterDelimiter;
    if (!onEnd_()) return Fail("part end refused");
    return true;
  }
  // Keep what could be the start of a delimiter split across feeds.
  std::size_t give = size - (d - 1);
  if (give > 0 && !onData_(data, give)) return Fail("part data refused");
  buf_.assign(data + give, d - 1);
  data += size;
  size = 0;
  return true;
}

bool MultipartReader::Step(bool* progressed) {
  switch (state_) {
    case State::Preamble: {
      std::size_t at = buf_.find(delimiter_);
      if (at == std::string::npos) {
        if (buf_.size() >= delimiter_.size()) buf_.erase(0, buf_.size() - delimiter_.size() + 1);
        return true;
      }
      buf_.erase(0, at + delimiter_.size());
      state_ = State::AfterDelimiter;
      *progressed = true;
      return true;
    }
    case State::AfterDelimiter: {
      if (buf_.size() < 2) return true;
      if (buf_.compare(0, 2, "--") == 0) {
        state_ = State::End;
        buf_.clear();
        return true;
      }
      // Transport padding (spaces, tabs) may stand before the line break.
      std::size_t eol = buf_.find("\r\n");
      if (eol == std::string::npos) {
        if (buf_.size() > 256 + 1) return Fail("no line break after a delimiter");
        return true;
      }
      if (eol > 256) return Fail("no line break after a delimiter");
      for (std::size_t i = 0; i < eol; ++i)
        if (buf_[i] != ' ' && buf_[i] != '\t') return Fail("text after a delimiter");
      buf_.erase(0, eol + 2);
      state_ = State::Headers;
      *progressed = true;
      return true;
    }
    case State::Headers: {
      std::size_t end;
      std::size_t skip;
      if (buf_.compare(0, 2, "\r\n") == 0) {
        end = 0;
        skip = 2;
      } else {
        end = buf_.find("\r\n\r\n");
        skip = 4;
        if (end == std::string::npos) {
          if (buf_.size() > kMaxHeaderBlock + 3) return Fail("part header too long");
          return true;
        }
      }
      // The same limit whether the block came in one feed or in many.
      if (end > kMaxHeaderBlock) return Fail("part header too long");
      MultipartPartHeader header;
      if (!ParseHeaders(buf_.substr(0, end), &header)) return Fail("bad part header");
      buf_.erase(0, end + skip);
      state_ = State::Body;
      *progressed = true;
      if (!onBegin_(header)) return Fail("part refused");
      return true;
    }
    case State::Body: {
      std::size_t at = buf_.find(delimiter_);
      if (at == std::string::npos) {
        // Keep what could be the start of a delimiter split across feeds.
        if (buf_.size() >= delimiter_.size()) {
          std::size_t give = buf_.size() - delimiter_.size() + 1;
          if (!onData_(buf_.data(), give)) return Fail("part data refused");
          buf_.erase(0, give);
        }
        return true;
      }
      if (at > 0 && !onData_(buf_.data(), at)) return Fail("part data refused");
      buf_.erase(0, at + delimiter_.size());
      state_ = State::AfterDelimiter;
      *progressed = true;
      if (!onEnd_()) return Fail("part end refused");
      return true;
    }
    case State::End:
    case State::Failed:
      return true;
  }
  return true;
}
