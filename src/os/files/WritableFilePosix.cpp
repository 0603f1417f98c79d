#include "os/files/WritableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/files/DiskFile.h"

WritableFile::~WritableFile() { Close(); }

bool WritableFile::NamesPlainPath(const std::string&) { return true; }

bool WritableFile::Open(const std::string& path, Mode mode) {
  Close();
  // A device is not even opened: opening one alone may act (a tape rewinds).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
  } else if (errno != ENOENT || mode == Mode::OpenExisting) {
    return false;
  }
  // Non-blocking only for the open itself, and the test made again on what
  // opened: a FIFO put in the file's place meanwhile must not hold the
  // caller until a reader comes.
  const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (mode == Mode::CreateOrOpen ? O_CREAT : 0);
  m_fd = DiskFile::KeepRegular(::open(path.c_str(), flags, 0666));
  return m_fd >= 0;
}

bool WritableFile::Close() {
  if (m_fd < 0) return true;
  const int r = ::close(static_cast<int>(m_fd));
  m_fd = -1;
  return r == 0;
}

std::int64_t WritableFile::Length() const { return DiskFile::Length(m_fd); }

bool WritableFile::Truncate(std::int64_t length) {
  if (m_fd < 0 || length < 0) return false;
  return ::ftruncate(static_cast<int>(m_fd), static_cast<off_t>(length)) == 0;
}

bool WritableFile::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
  return DiskFile::WriteAt(m_fd, offset, data, n);
}
