#include "os/security/ObjectSecurity.h"

#include <windows.h>
#include <sddl.h>
#include <wtsapi32.h>

#include <string>

#include "os/processes/SystemVersion.h"

namespace {

constexpr const wchar_t* kLowIntegrityLabel = L"S:(ML;;NW;;;LW)";
// Without any label a low-integrity process may still read a medium one's
// object (the default policy is no-write-up alone): no-read-up is spelled out.
constexpr const wchar_t* kMediumIntegrityLabel = L"S:(ML;;NWNR;;;ME)";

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

std::wstring SessionText(WTS_INFO_CLASS what) {
  wchar_t* text = nullptr;
  DWORD size = 0;
  std::wstring result;
  if (::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text, &size) && text) {
    result = text;
  }
  if (text) ::WTSFreeMemory(text);
  return result;
}

// The SID, as text, of the user logged on to this process's session; empty
// when unknown.
std::wstring SessionUserSid() {
  const std::wstring user = SessionText(WTSUserName);
  if (user.empty()) return std::wstring();
  const std::wstring domain = SessionText(WTSDomainName);
  const std::wstring account = domain.empty() ? user : domain + L"\\" + user;
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use;
  ::LookupAccountNameW(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0) return std::wstring();
  std::string sid(sidSize, '\0');
  std::wstring found(domainSize + 1, L'\0');
  std::wstring result;
  wchar_t* text = nullptr;
  if (::LookupAccountNameW(nullptr, account.c_str(), &sid[0], &sidSize, &found[0], &domainSize, &use) &&
      ::ConvertSidToStringSidW(reinterpret_cast<PSID>(&sid[0]), &text)) {
    result = text;
    ::LocalFree(text);
  }
  return result;
}

}  // namespace

ObjectSecurity::ObjectSecurity(Kind kind) {
  const bool labelled = SystemIsVistaOrLater();
  std::wstring sddl;
  // Labels exist from Vista on; a descriptor asked for there must be built.
  m_failed = labelled;
  if (kind == Kind::OwnerOnly) {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return;
    // Protected: nothing inherited widens it.
    sddl = L"D:P(A;;GA;;;" + sid + L")";
    // Elevated with another administrator's password, the process runs as
    // that account: the user at this session, who asked for it, is let in.
    const std::wstring sessionUser = SessionUserSid();
    if (!sessionUser.empty() && sessionUser != sid) sddl += L"(A;;GA;;;" + sessionUser + L")";
    if (labelled) sddl += kLowIntegrityLabel;
  } else {
    if (!labelled) return;
    sddl = kind == Kind::MediumIntegrityLabel ? kMediumIntegrityLabel : kLowIntegrityLabel;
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
  m_failed = false;
}

ObjectSecurity::~ObjectSecurity() {
  delete static_cast<SECURITY_ATTRIBUTES*>(m_attributes);
  if (m_descriptor) ::LocalFree(m_descriptor);
}

void* ObjectSecurity::Attributes() const { return m_attributes; }
