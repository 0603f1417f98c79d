#include "os/shared/NamedSharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The only mode a host-link object may have: other users neither read nor write.
constexpr mode_t kPrivateMode = 0600;

std::string ObjectName(const std::string& name) {
  std::size_t start = name.find_first_not_of('/');
  return "/" + (start == std::string::npos ? std::string() : name.substr(start));
}

std::string SystemText(const std::string& what, int error) {
  if (error == ELOOP) return what + " is a link: not followed";
  return what + ": " + std::strerror(error);
}

}  // namespace

bool NamedSharedMemory::AbsentOrPrivate(const std::string& file) {
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) return true;
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == kPrivateMode;
}

NamedSharedMemory::NamedSharedMemory(const std::string& name, std::size_t size, Mode mode) {
  if (size == 0) return;
  const std::string objectName = ObjectName(name);
  int fd = -1;
  if (mode != Mode::OpenExisting) {
    fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    if (fd < 0 && (errno != EEXIST || mode == Mode::CreateNew)) {
      m_error = SystemText("cannot create " + objectName, errno);
      return;
    }
  }
  if (fd < 0) {
    // Never O_CREAT on a name that exists: with fs.protected_regular that
    // fails for another user's object, and says nothing about whose it is.
    fd = shm_open(objectName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      m_refused = errno == EACCES || errno == ELOOP;
      m_error = SystemText("cannot open " + objectName, errno);
      return;
    }
    m_error = ForeignReason(fd, objectName);
    if (!m_error.empty()) {
      m_refused = true;
      close(fd);
      return;
    }
  }

  struct stat st {};
  std::size_t mapSize = size;
  if (fstat(fd, &st) != 0) {
    m_error = SystemText(objectName, errno);
    close(fd);
    return;
  }
  if (st.st_size == 0) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      m_error = SystemText("cannot size " + objectName, errno);
      close(fd);
      return;
    }
  } else if (static_cast<std::size_t>(st.st_size) < size) {
    // Touching pages past the end of the object raises SIGBUS: map only
    // what exists and let the caller see the smaller Size().
    mapSize = static_cast<std::size_t>(st.st_size);
  }

  void* data = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int mapError = errno;
  close(fd);
  if (data == MAP_FAILED) {
    m_error = SystemText("cannot map " + objectName, mapError);
    return;
  }
  m_data = data;
  m_size = mapSize;
}

NamedSharedMemory::~NamedSharedMemory() {
  if (m_data) munmap(m_data, m_size);
}

std::string NamedSharedMemory::ForeignReason(int descriptor, const std::string& shown) {
  struct stat st {};
  if (fstat(descriptor, &st) != 0) return SystemText(shown, errno);
  if (!S_ISREG(st.st_mode)) return shown + " is not a plain object";
  if (st.st_uid != geteuid())
    return shown + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
           std::to_string(geteuid()) + ")";
  if ((st.st_mode & 07777) != kPrivateMode) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return shown + " has mode " + mode + ", open to other users (0600 expected)";
  }
  return std::string();
}

std::string NamedSharedMemory::FilePath(const std::string& name) {
  return "/dev/shm" + ObjectName(name);
}

bool NamedSharedMemory::Unlink(const std::string& name) {
  // An object that would be refused is not ours to remove, root or not.
  if (!AbsentOrPrivate(FilePath(name))) return false;
  return shm_unlink(ObjectName(name).c_str()) == 0;
}
