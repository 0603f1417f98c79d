#include "StoreFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool StoreFolder::Open(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = "cannot create " + path;
    return false;
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    *error = "cannot open folder " + path;
    return false;
  }
  root_ = std::move(fd);
  path_ = path;
  return true;
}

bool StoreFolder::SplitFolder(const std::string& text, std::vector<std::string>* parts) {
  parts->clear();
  std::string cur;
  auto flush = [&]() {
    if (cur.empty() || cur == ".") {
      cur.clear();
      return true;
    }
    if (cur == "..") return false;
    parts->push_back(cur);
    cur.clear();
    return parts->size() <= 32;
  };
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return false;
    } else {
      cur += c;
    }
  }
  return flush();
}

std::string StoreFolder::CleanName(const std::string& text) {
  std::size_t slash = text.find_last_of("/\\");
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  for (auto& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '<' || c == '>') c = '_';
  }
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return std::string();
  return name;
}

std::string StoreFolder::Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

UniqueFd StoreFolder::OpenDir(const std::vector<std::string>& parts, bool create) const {
  UniqueFd dir(::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0));
  for (const auto& p : parts) {
    if (!dir) return dir;
    if (create && ::mkdirat(dir.Get(), p.c_str(), 0755) != 0 && errno != EEXIST) return UniqueFd();
    // O_NOFOLLOW: a link placed in the store must not lead out of it.
    dir = UniqueFd(::openat(dir.Get(), p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return dir;
}

UniqueFd StoreFolder::OpenRead(const std::string& relPath) const {
  std::vector<std::string> parts;
  if (!SplitFolder(relPath, &parts) || parts.empty()) {
    errno = EACCES;
    return UniqueFd();
  }
  std::string name = parts.back();
  parts.pop_back();
  UniqueFd dir = OpenDir(parts, false);
  if (!dir) return dir;
  UniqueFd f(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f) return f;
  struct stat st;
  if (::fstat(f.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return UniqueFd();
  }
  return f;
}
