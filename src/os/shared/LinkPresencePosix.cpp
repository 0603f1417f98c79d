#include "os/shared/LinkPresence.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "os/shared/NamedSharedMemory.h"

namespace {

int OpenBlockFile(const std::string& statusBlock) {
  return ::open(NamedSharedMemory::FilePath(statusBlock).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

int Lock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

LinkPresence::~LinkPresence() { Release(); }

bool LinkPresence::Hold(const std::string& statusBlock) {
  Release();
  const int fd = OpenBlockFile(statusBlock);
  if (fd < 0) return false;
  // A claiming host has the lock alone only for a moment.
  if (Lock(fd, LOCK_SH) != 0) {
    ::close(fd);
    return false;
  }
  m_mark = fd;
  return true;
}

bool LinkPresence::Claim(const std::string& statusBlock) {
  Release();
  const int fd = OpenBlockFile(statusBlock);
  if (fd < 0) return false;
  // Alone for a moment, to know nobody else holds a mark; then shared, so
  // the module this host starts can hold its own beside it.
  if (Lock(fd, LOCK_EX | LOCK_NB) != 0 || Lock(fd, LOCK_SH) != 0) {
    ::close(fd);
    return false;
  }
  m_mark = fd;
  return true;
}

bool LinkPresence::WhileAlone(const std::string& statusBlock, const std::function<void()>& work) {
  Release();
  const int fd = OpenBlockFile(statusBlock);
  // No block: nobody can hold a mark on it.
  if (fd < 0) {
    work();
    return true;
  }
  const bool alone = Lock(fd, LOCK_EX | LOCK_NB) == 0;
  if (alone) work();
  ::close(fd);
  return alone;
}

void LinkPresence::Release() {
  if (m_mark == kNone) return;
  ::close(static_cast<int>(m_mark));
  m_mark = kNone;
}
