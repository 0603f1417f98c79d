#include "Switches.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool ToInt(const std::string& s, std::int64_t min, std::int64_t* out) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno != 0 || v < min) return false;
  *out = v;
  return true;
}

}  // namespace

bool Switches::Apply(const std::string& item, std::string* error) {
  std::string name = item, value;
  bool hasValue = false;
  std::size_t eq = item.find('=');
  if (eq != std::string::npos) {
    name = item.substr(0, eq);
    value = item.substr(eq + 1);
    hasValue = true;
  }
  for (auto& c : name)
    if (c == '-') c = '_';
  auto bad = [&](const char* why) {
    *error = "switch " + item + ": " + why;
    return false;
  };
  auto flag = [&](bool* f) {
    if (hasValue && value != "1" && value != "0") return bad("takes no value (or 0/1)");
    *f = !hasValue || value == "1";
    return true;
  };
  std::int64_t n = 0;
  if (name == "close_after") {
    if (!ToInt(value, 0, &n)) return bad("needs a byte count");
    closeAfter = n;
  } else if (name == "drop") {
    return flag(&drop);
  } else if (name == "no_range") {
    return flag(&noRange);
  } else if (name == "status") {
    if (!ToInt(value, 100, &n) || n > 999) return bad("needs a status from 100 to 999");
    status = static_cast<int>(n);
  } else if (name == "redirect") {
    if (!ToInt(value, 300, &n) || n > 399) return bad("needs a status from 300 to 399");
    redirect = static_cast<int>(n);
  } else if (name == "hops") {
    if (!ToInt(value, 1, &n)) return bad("needs a count from 1");
    hops = n;
  } else if (name == "loop") {
    return flag(&loop);
  } else if (name == "relative") {
    return flag(&relative);
  } else if (name == "to") {
    const std::size_t colon = value.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : value.substr(0, colon);
    if ((scheme != "http" && scheme != "https") || colon + 1 >= value.size())
      return bad("needs http:HOST or https:HOST");
    to = value;
  } else if (name == "delay_ms") {
    if (!ToInt(value, 0, &n)) return bad("needs milliseconds");
    delayMs = n;
  } else if (name == "refuse") {
    if (!hasValue) {
      refuseFrom = 0;
    } else {
      if (!ToInt(value, 0, &n)) return bad("needs a byte count");
      refuseFrom = n;
    }
  } else if (name == "refuse_once") {
    if (value.empty()) return bad("needs byte offsets separated by ':'");
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t colon = value.find(':', start);
      if (colon == std::string::npos) colon = value.size();
      if (!ToInt(value.substr(start, colon - start), 0, &n)) return bad("needs byte offsets separated by ':'");
      refuseOnce.insert(n);
      start = colon + 1;
    }
  } else if (name == "no_code") {
    bool on = false;
    if (!flag(&on)) return false;
    if (on) omit.insert("code"); else omit.erase("code");
  } else if (name == "code") {
    if (!hasValue) return bad("needs a text");
    hasCode = true;
    code = value;
  } else if (name == "omit") {
    if (value.empty()) return bad("needs tag names separated by ':'");
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t colon = value.find(':', start);
      if (colon == std::string::npos) colon = value.size();
      if (colon > start) omit.insert(value.substr(start, colon - start));
      start = colon + 1;
    }
  } else if (name == "chunked") {
    return flag(&chunked);
  } else if (name == "chunked_length") {
    return flag(&chunkedLength);
  } else if (name == "interim") {
    interim.clear();
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t colon = value.find(':', start);
      if (colon == std::string::npos) colon = value.size();
      if (!ToInt(value.substr(start, colon - start), 100, &n) || n > 199)
        return bad("needs statuses from 100 to 199 separated by ':'");
      interim.push_back(static_cast<int>(n));
      start = colon + 1;
    }
  } else if (name == "reset_request") {
    if (!ToInt(value, 1, &n)) return bad("needs a request number from 1");
    resetRequest = n;
  } else if (name == "no_length") {
    return flag(&noLength);
  } else if (name == "chunk_size") {
    if (!ToInt(value, 1, &n) || n > (16 << 20)) return bad("needs 1 to 16777216 bytes");
    chunkSize = n;
  } else if (name == "chunk_delay_ms") {
    if (!ToInt(value, 0, &n) || n > 60000) return bad("needs 0 to 60000 milliseconds");
    chunkDelayMs = n;
  } else if (name == "bad_chunk_after") {
    if (!ToInt(value, 0, &n)) return bad("needs a byte count");
    badChunkAfter = n;
  } else if (name == "bad_chunk_line") {
    // Empty is a line too; a line break would end it early.
    if (!hasValue || value.find_first_of("\r\n") != std::string::npos) return bad("needs a text without line breaks");
    badChunkLine = value;
  } else if (name == "end_after") {
    if (!ToInt(value, 0, &n)) return bad("needs a byte count");
    endAfter = n;
  } else if (name == "times") {
    if (!ToInt(value, 1, &n)) return bad("needs a positive count");
    times = n;
  } else if (name == "offset") {
    if (!ToInt(value, 0, &n)) return bad("needs a byte count");
    offset = n;
  } else if (name == "skip") {
    if (!ToInt(value, 0, &n)) return bad("needs a count");
    skip = n;
  } else {
    return bad("unknown");
  }
  return true;
}

std::string Switches::Describe() const {
  std::string out;
  auto add = [&](const std::string& s) {
    if (!out.empty()) out += ' ';
    out += s;
  };
  if (closeAfter >= 0) add("close_after=" + std::to_string(closeAfter));
  if (drop) add("drop");
  if (noRange) add("no_range");
  if (status) add("status=" + std::to_string(status));
  if (redirect) add("redirect=" + std::to_string(redirect));
  if (hops != 1) add("hops=" + std::to_string(hops));
  if (loop) add("loop");
  if (relative) add("relative");
  if (!to.empty()) add("to=" + to);
  if (delayMs) add("delay_ms=" + std::to_string(delayMs));
  if (refuseFrom >= 0) add("refuse=" + std::to_string(refuseFrom));
  if (!refuseOnce.empty()) {
    std::string list;
    for (std::int64_t at : refuseOnce) list += (list.empty() ? "" : ":") + std::to_string(at);
    add("refuse_once=" + list);
  }
  if (chunked) add("chunked");
  if (chunkedLength) add("chunked_length");
  if (!interim.empty()) {
    std::string list;
    for (int status : interim) list += (list.empty() ? "" : ":") + std::to_string(status);
    add("interim=" + list);
  }
  if (resetRequest) add("reset_request=" + std::to_string(resetRequest));
  if (noLength) add("no_length");
  if (chunkSize != 65536) add("chunk_size=" + std::to_string(chunkSize));
  if (chunkDelayMs) add("chunk_delay_ms=" + std::to_string(chunkDelayMs));
  if (badChunkAfter >= 0) add("bad_chunk_after=" + std::to_string(badChunkAfter));
  if (badChunkLine != "zz") add("bad_chunk_line=" + badChunkLine);
  if (endAfter >= 0) add("end_after=" + std::to_string(endAfter));
  if (offset >= 0) add("offset=" + std::to_string(offset));
  if (hasCode) add("code=" + code);
  for (const auto& t : omit) add("omit=" + t);
  if (times >= 0) add("times=" + std::to_string(times));
  if (skip) add("skip=" + std::to_string(skip));
  return out;
}

bool TakePathSwitches(const std::string& path, Switches* sw, std::string* prefix,
                      std::string* rest, std::string* error) {
  std::size_t pos = 0;
  prefix->clear();
  while (pos + 1 < path.size() && path[pos] == '/' && path[pos + 1] == '~') {
    std::size_t end = path.find('/', pos + 1);
    if (end == std::string::npos) end = path.size();
    std::string item = path.substr(pos + 2, end - pos - 2);
    if (!sw->Apply(item, error)) return false;
    if (!prefix->empty()) *prefix += '/';
    *prefix += path.substr(pos + 1, end - pos - 1);
    pos = end;
  }
  *rest = pos < path.size() ? path.substr(pos) : std::string("/");
  return true;
}
