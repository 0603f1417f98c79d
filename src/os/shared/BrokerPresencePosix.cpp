#include "os/shared/BrokerPresence.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "os/shared/NamedSharedMemory.h"

namespace {

// Opens `path` (created 0600, never through a link) and takes the exclusive
// lock without waiting; the descriptor, or -1.
int TakeLock(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Tries the lock without waiting and releases it at once; never creates.
BrokerPresence::Probe TestLock(const std::string& path) {
  using Probe = BrokerPresence::Probe;
  if (path.empty()) return Probe::Unknown;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Probe::Absent : Probe::Unknown;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);  // releases the lock when we took it
  if (rc == 0) return Probe::Absent;
  return err == EWOULDBLOCK ? Probe::Held : Probe::Unknown;
}

void CloseLock(std::intptr_t& fd) {
  if (fd < 0) return;
  ::close(static_cast<int>(fd));
  fd = -1;
}

}  // namespace

BrokerPresence::~BrokerPresence() { Release(); }

bool BrokerPresence::TryAcquire(const std::string& name) {
  CloseLock(m_presence);
  const int fd = TakeLock(name);
  if (fd < 0) return false;
  m_presence = fd;
  return true;
}

void BrokerPresence::Release() {
  CloseLock(m_block);
  CloseLock(m_presence);
}

BrokerPresence::Probe BrokerPresence::Test(const std::string& name) { return TestLock(name); }

// The block's own file under /dev/shm carries the claim.
bool BrokerPresence::DataBlockHeldElsewhere(const std::string& blockName) {
  return TestLock(NamedSharedMemory::FilePath(blockName)) == Probe::Held;
}

bool BrokerPresence::ClaimDataBlock(const std::string& blockName) {
  CloseLock(m_block);
  const int fd = TakeLock(NamedSharedMemory::FilePath(blockName));
  if (fd < 0) return false;
  m_block = fd;
  return true;
}
