#include "os/DiskFile.h"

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
