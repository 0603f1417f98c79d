#include "os/files/DiskFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::intptr_t DiskFile::KeepRegular(std::intptr_t fd) {
  if (fd < 0) return -1;
  const int d = static_cast<int>(fd);
  struct stat st {};
  const int flags = ::fcntl(d, F_GETFL, 0);
  if (::fstat(d, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(d, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(d);
    return -1;
  }
  return fd;
}

std::int64_t DiskFile::Length(std::intptr_t fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(static_cast<int>(fd), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t DiskFile::ReadAt(std::intptr_t fd, std::int64_t offset, void* buffer, std::size_t n) {
  if (fd < 0 || offset < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(static_cast<int>(fd), out + got, n - got,
                              static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(got);
}

bool DiskFile::WriteAt(std::intptr_t fd, std::int64_t offset, const void* data, std::size_t n) {
  if (fd < 0 || offset < 0) return false;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(static_cast<int>(fd), in + done, n - done,
                               static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}
