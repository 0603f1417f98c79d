#include "os/shared/NamedSharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ObjectName(const std::string& name) {
  std::size_t start = name.find_first_not_of('/');
  return "/" + (start == std::string::npos ? std::string() : name.substr(start));
}

}  // namespace

NamedSharedMemory::NamedSharedMemory(const std::string& name, std::size_t size, Mode mode) {
  if (size == 0) return;
  const std::string objectName = ObjectName(name);
  const int flags = mode == Mode::OpenExisting ? O_RDWR
                    : mode == Mode::CreateNew  ? O_RDWR | O_CREAT | O_EXCL
                                               : O_RDWR | O_CREAT;
  int fd = shm_open(objectName.c_str(), flags, 0600);
  if (fd < 0) return;

  struct stat st {};
  std::size_t mapSize = size;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  if (st.st_size == 0) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      close(fd);
      return;
    }
  } else if (static_cast<std::size_t>(st.st_size) < size) {
    // Touching pages past the end of the object raises SIGBUS: map only
    // what exists and let the caller see the smaller Size().
    mapSize = static_cast<std::size_t>(st.st_size);
  }

  void* data = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return;
  m_data = data;
  m_size = mapSize;
}

NamedSharedMemory::~NamedSharedMemory() {
  if (m_data) munmap(m_data, m_size);
}

std::string NamedSharedMemory::FilePath(const std::string& name) {
  return "/dev/shm" + ObjectName(name);
}

bool NamedSharedMemory::Unlink(const std::string& name) {
  return shm_unlink(ObjectName(name).c_str()) == 0;
}
