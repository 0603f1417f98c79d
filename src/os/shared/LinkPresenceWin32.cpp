#include "os/shared/LinkPresence.h"

#include <windows.h>

#include "os/WideText.h"

namespace {

std::wstring MutexName(const std::string& statusBlock) {
  const std::size_t start = statusBlock.find_first_not_of('/');
  return L"QUENDAL_LINK_" + WideFromUtf8(start == std::string::npos ? std::string() : statusBlock.substr(start));
}

}  // namespace

LinkPresence::~LinkPresence() { Release(); }

bool LinkPresence::Hold(const std::string& statusBlock) {
  Release();
  // Opened when the host that started us made it: both hold it then.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(statusBlock).c_str());
  if (!mutex) return false;
  m_mark = reinterpret_cast<Mark>(mutex);
  return true;
}

bool LinkPresence::Claim(const std::string& statusBlock) {
  Release();
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(statusBlock).c_str());
  if (!mutex) return false;
  // It existed: a module or another host holds it.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  m_mark = reinterpret_cast<Mark>(mutex);
  return true;
}

bool LinkPresence::WhileAlone(const std::string& statusBlock, const std::function<void()>& work) {
  Release();
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, MutexName(statusBlock).c_str());
  if (mutex) {
    ::CloseHandle(mutex);
    return false;
  }
  work();
  return true;
}

void LinkPresence::Release() {
  if (m_mark == kNone) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(m_mark));
  m_mark = kNone;
}
