#include "os/shared/NamedEvent.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/shared/NamedSharedMemory.h"

namespace {

std::string ObjectName(const std::string& name) {
  std::size_t start = name.find_first_not_of('/');
  return "/" + (start == std::string::npos ? std::string() : name.substr(start));
}

sem_t* Sem(void* p) { return static_cast<sem_t*>(p); }

// Where the C library keeps a named semaphore "/NAME".
std::string SemaphoreFile(const std::string& objectName) { return "/dev/shm/sem." + objectName.substr(1); }

}  // namespace

NamedEvent::NamedEvent(const std::string& name) : m_sem(nullptr) {
  const std::string objectName = ObjectName(name);
  sem_t* sem = sem_open(objectName.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (sem == SEM_FAILED && errno == EEXIST) {
    // sem_open hands out no descriptor: the file is looked at first. Once it
    // is found to be ours nobody else can swap it (the folder is sticky).
    const int fd = ::open(SemaphoreFile(objectName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      m_refused = errno == EACCES || errno == ELOOP;
      m_error = errno == ELOOP ? "semaphore " + objectName + " is a link: not followed"
                               : "cannot open semaphore " + objectName + ": " + std::strerror(errno);
      return;
    }
    m_error = NamedSharedMemory::ForeignReason(fd, "semaphore " + objectName);
    ::close(fd);
    if (!m_error.empty()) {
      m_refused = true;
      return;
    }
    sem = sem_open(objectName.c_str(), 0);
  }
  if (sem == SEM_FAILED) {
    m_error = "cannot open semaphore " + objectName + ": " + std::strerror(errno);
    return;
  }
  m_sem = sem;
}

NamedEvent::~NamedEvent() {
  if (m_sem) sem_close(Sem(m_sem));
}

bool NamedEvent::IsValid() const { return m_sem != nullptr; }

void NamedEvent::Signal() {
  if (!m_sem) return;
  // An auto-reset event holds at most one signal; a semaphore would count.
  int value = 0;
  if (sem_getvalue(Sem(m_sem), &value) == 0 && value > 0) return;
  sem_post(Sem(m_sem));
}

bool NamedEvent::Wait(int timeoutMs) {
  if (!m_sem) return false;
  if (timeoutMs < 0) {
    while (sem_wait(Sem(m_sem)) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  if (timeoutMs == 0) {
    while (sem_trywait(Sem(m_sem)) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  timespec deadline {};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_timedwait(Sem(m_sem), &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool NamedEvent::Unlink(const std::string& name) {
  const std::string objectName = ObjectName(name);
  // A semaphore that would be refused is not ours to remove, root or not.
  if (!NamedSharedMemory::AbsentOrPrivate(SemaphoreFile(objectName))) return false;
  return sem_unlink(objectName.c_str()) == 0;
}
