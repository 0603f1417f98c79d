#include "os/files/ExecutablePath.h"

#include <unistd.h>
#include <vector>

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::string();
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ExecutableDir() {
  const std::string path = ExecutablePath();
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}
