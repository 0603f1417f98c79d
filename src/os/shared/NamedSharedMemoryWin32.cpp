/*
 * Creates or opens a named mapping backed by the paging file and maps a view of it. The mapping
 * handle is kept in m_mapping until the destructor unmaps the view and closes it. The constructor
 * chooses the security for a new mapping from the mode, then creates or opens the mapping. MapView
 * then settles how many bytes the caller really gets through Size(). The POSIX file checks have
 * nothing to act on here, so the static helpers return fixed answers.
 */
#include "os/shared/NamedSharedMemory.h"

#include <windows.h>

#include "os/security/LinkObjectLabel.h"
#include "os/security/ObjectSecurity.h"
#include "os/WideText.h"

namespace {

std::wstring ObjectName(const std::string& name) {
  const std::size_t start = name.find_first_not_of('/');
  return WideFromUtf8(start == std::string::npos ? std::string() : name.substr(start));
}

// Maps `size` bytes; a mapping made smaller by someone else is mapped whole
// and its real extent (whole pages) is what the caller gets.
void* MapView(HANDLE mapping, std::size_t size, std::size_t& mapped) {
  void* data = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (data) {
    mapped = size;
    return data;
  }
  // Asking for `size` fails when the existing mapping is smaller. A length of 0 maps the mapping
  // to its end instead.
  data = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  if (!data) return nullptr;
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(data, &info, sizeof info) == 0) {
    ::UnmapViewOfFile(data);
    return nullptr;
  }
  // RegionSize counts whole pages, so it is capped at `size`. For example, an 8192-byte region for
  // a 10000-byte request gives 8192.
  mapped = info.RegionSize < size ? info.RegionSize : size;
  return data;
}

}  // namespace

NamedSharedMemory::NamedSharedMemory(const std::string& name, std::size_t size, Mode mode) {
  if (size == 0) return;
  const std::wstring objectName = ObjectName(name);
  // A name made only of slashes, or an empty one, leaves nothing to name the object with, so no
  // block is made.
  if (objectName.empty()) return;

  HANDLE mapping = nullptr;
  if (mode == Mode::OpenExisting) {
    mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, objectName.c_str());
  } else {
    const ObjectSecurity::Kind kind =
        mode == Mode::CreateNew                                    ? ObjectSecurity::Kind::OwnerOnly
        : LinkObjectLabel::Get() == LinkObjectLabel::Level::Medium ? ObjectSecurity::Kind::MediumIntegrityLabel
                                                                   : ObjectSecurity::Kind::LowIntegrityLabel;
    const ObjectSecurity security(kind);
    // Never made with weaker security than asked for: the owner's block,
    // and a link block kept from low integrity.
    if (mode == Mode::CreateNew && !security.IsBuilt()) return;
    if (kind == ObjectSecurity::Kind::MediumIntegrityLabel && security.Failed()) {
      m_error = "cannot build the medium integrity label";
      return;
    }
    // The size is passed as two 32-bit halves: 0x100000010 bytes goes as high 1 and low 0x10.
    const unsigned long long size64 = size;
    mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, static_cast<SECURITY_ATTRIBUTES*>(security.Attributes()),
                                   PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                                   static_cast<DWORD>(size64 & 0xFFFFFFFFu), objectName.c_str());
    // On an existing name, CreateFileMappingW returns that mapping with ERROR_ALREADY_EXISTS
    // instead of failing. CreateNew therefore closes it rather than share a block it did not
    // create.
    if (mapping && mode == Mode::CreateNew && ::GetLastError() == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(mapping);
      mapping = nullptr;
    }
  }
  if (!mapping) return;

  std::size_t mapped = 0;
  void* data = MapView(mapping, size, mapped);
  if (!data) {
    ::CloseHandle(mapping);
    return;
  }
  // The handle stays open while mapped, which keeps the name alive for as long as this block
  // exists.
  m_mapping = mapping;
  m_data = data;
  m_size = mapped;
}

NamedSharedMemory::~NamedSharedMemory() {
  if (m_data) ::UnmapViewOfFile(m_data);
  if (m_mapping) ::CloseHandle(static_cast<HANDLE>(m_mapping));
}

std::string NamedSharedMemory::FilePath(const std::string&) { return std::string(); }

bool NamedSharedMemory::Unlink(const std::string&) { return false; }

// Windows objects carry their security descriptor: nothing to look at here.
std::string NamedSharedMemory::ForeignReason(int, const std::string&) { return std::string(); }

bool NamedSharedMemory::AbsentOrPrivate(const std::string&) { return true; }
