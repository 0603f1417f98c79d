#include "os/shared/NamedEvent.h"

#include <windows.h>

#include "os/security/LinkObjectLabel.h"
#include "os/security/ObjectSecurity.h"
#include "os/WideText.h"

namespace {

std::wstring ObjectName(const std::string& name) {
  const std::size_t start = name.find_first_not_of('/');
  return WideFromUtf8(start == std::string::npos ? std::string() : name.substr(start));
}

HANDLE Event(void* p) { return static_cast<HANDLE>(p); }

}  // namespace

NamedEvent::NamedEvent(const std::string& name) : m_sem(nullptr) {
  const std::wstring objectName = ObjectName(name);
  if (objectName.empty()) return;
  const bool medium = LinkObjectLabel::Get() == LinkObjectLabel::Level::Medium;
  const ObjectSecurity security(medium ? ObjectSecurity::Kind::MediumIntegrityLabel
                                       : ObjectSecurity::Kind::LowIntegrityLabel);
  // An event kept from low integrity is never made without its label.
  if (medium && security.Failed()) {
    m_error = "cannot build the medium integrity label";
    return;
  }
  // Auto-reset, not signalled: a waiter takes the one pending signal.
  HANDLE event = ::CreateEventW(static_cast<SECURITY_ATTRIBUTES*>(security.Attributes()), FALSE, FALSE,
                                objectName.c_str());
  if (event) m_sem = event;
}

NamedEvent::~NamedEvent() {
  if (m_sem) ::CloseHandle(Event(m_sem));
}

bool NamedEvent::IsValid() const { return m_sem != nullptr; }

void NamedEvent::Signal() {
  if (m_sem) ::SetEvent(Event(m_sem));
}

bool NamedEvent::Wait(int timeoutMs) {
  if (!m_sem) return false;
  const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  return ::WaitForSingleObject(Event(m_sem), limit) == WAIT_OBJECT_0;
}

bool NamedEvent::Unlink(const std::string&) { return false; }
