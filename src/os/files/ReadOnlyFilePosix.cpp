#include "os/files/ReadOnlyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/files/DiskFile.h"

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const wxString& path) {
  Close();
  // Non-blocking only for the open itself: a FIFO put in the file's place
  // must not hold the caller until a writer comes.
  m_fd = DiskFile::KeepRegular(::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  return m_fd >= 0;
}

void ReadOnlyFile::Close() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}

std::int64_t ReadOnlyFile::Length() const { return DiskFile::Length(m_fd); }

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t n) const {
  return DiskFile::ReadAt(m_fd, offset, buffer, n);
}
