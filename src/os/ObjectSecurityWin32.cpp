#include "os/ObjectSecurity.h"

#include <windows.h>
#include <sddl.h>

#include <string>

#include "os/SystemVersion.h"

namespace {

constexpr const wchar_t* kLowIntegrityLabel = L"S:(ML;;NW;;;LW)";

// The current user's SID as text ("S-1-5-21-..."); empty when unknown.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  DWORD needed = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::wstring result;
  if (needed > 0) {
    std::string buffer(needed, '\0');
    if (::GetTokenInformation(token, TokenUser, &buffer[0], needed, &needed)) {
      const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
      wchar_t* text = nullptr;
      if (::ConvertSidToStringSidW(user->User.Sid, &text)) {
        result = text;
        ::LocalFree(text);
      }
    }
  }
  ::CloseHandle(token);
  return result;
}

}  // namespace

ObjectSecurity::ObjectSecurity(Kind kind) {
  const bool labelled = SystemIsVistaOrLater();
  std::wstring sddl;
  if (kind == Kind::OwnerOnly) {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return;
    // Protected: nothing inherited widens it.
    sddl = L"D:P(A;;GA;;;" + sid + L")";
    if (labelled) sddl += kLowIntegrityLabel;
  } else {
    if (!labelled) return;
    sddl = kLowIntegrityLabel;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return;
  }
  auto* attributes = new SECURITY_ATTRIBUTES{};
  attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
  attributes->lpSecurityDescriptor = descriptor;
  attributes->bInheritHandle = FALSE;
  m_descriptor = descriptor;
  m_attributes = attributes;
}

ObjectSecurity::~ObjectSecurity() {
  delete static_cast<SECURITY_ATTRIBUTES*>(m_attributes);
  if (m_descriptor) ::LocalFree(m_descriptor);
}

void* ObjectSecurity::Attributes() const { return m_attributes; }
