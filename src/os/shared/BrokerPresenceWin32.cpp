#include "os/shared/BrokerPresence.h"

#include <windows.h>

#include "os/WideText.h"

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

BrokerPresence::~BrokerPresence() { Release(); }

// Created owned: a mutex that existed already belongs to another broker.
bool BrokerPresence::TryAcquire(const std::string& name) {
  Release();
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty()) return false;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide.c_str());
  if (!mutex) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  m_presence = reinterpret_cast<std::intptr_t>(mutex);
  return true;
}

void BrokerPresence::Release() {
  if (m_presence == kNone) return;
  ReleaseMutex(AsHandle(m_presence));
  CloseHandle(AsHandle(m_presence));
  m_presence = kNone;
}

// The mutex exists only while a broker holds a handle to it. A mutex we may
// not open exists too.
BrokerPresence::Probe BrokerPresence::Test(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty()) return Probe::Unknown;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
  if (mutex) {
    CloseHandle(mutex);
    return Probe::Held;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return Probe::Absent;
  if (error == ERROR_ACCESS_DENIED) return Probe::Held;
  return Probe::Unknown;
}

bool BrokerPresence::DataBlockHeldElsewhere(const std::string&) { return false; }

bool BrokerPresence::ClaimDataBlock(const std::string&) { return true; }
