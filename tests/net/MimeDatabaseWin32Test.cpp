// On Windows the file-type table is the registry's classes: a type
// registered for an extension is what a file part is sent as.
#include <gtest/gtest.h>

#include <windows.h>

#include "net/QuenPOSTBase.h"
#include "os/desktop/MimeDatabase.h"

namespace {

// HKEY_CLASSES_ROOT\.ext with a "Content Type", removed afterwards. The
// classes root is the merged view the toolkit reads; Wine keeps it in the
// machine's classes, Windows gives a user without rights there their own.
class RegisteredExtension {
public:
  RegisteredExtension(const wchar_t* ext, const wchar_t* type) : m_ext(ext) {
    const DWORD bytes = static_cast<DWORD>((wcslen(type) + 1) * sizeof(wchar_t));
    const std::wstring userKey = L"Software\\Classes\\" + m_ext;
    if (::RegSetKeyValueW(HKEY_CLASSES_ROOT, ext, L"Content Type", REG_SZ, type, bytes) == ERROR_SUCCESS) {
      m_root = HKEY_CLASSES_ROOT;
      m_key = m_ext;
    } else if (::RegSetKeyValueW(HKEY_CURRENT_USER, userKey.c_str(), L"Content Type", REG_SZ, type, bytes) ==
               ERROR_SUCCESS) {
      m_root = HKEY_CURRENT_USER;
      m_key = userKey;
    }
  }
  ~RegisteredExtension() {
    if (m_root) ::RegDeleteTreeW(m_root, m_key.c_str());
  }
  bool Ok() const { return m_root != nullptr; }

private:
  std::wstring m_ext;
  HKEY m_root = nullptr;
  std::wstring m_key;
};

}  // namespace

TEST(MimeDatabaseWin32, ReadsTheTypeRegisteredForAnExtension) {
  RegisteredExtension registered(L".quentype", L"application/x-quen-test");
  ASSERT_TRUE(registered.Ok());
  MimeDatabase::Entry entry;
  ASSERT_TRUE(MimeDatabase::Find("quentype", entry));
  EXPECT_EQ(entry.mimeType, "application/x-quen-test");
  EXPECT_EQ(QuenPOSTBase::ContentTypeOf("C:\\data\\report.quentype"), "application/x-quen-test");
}

TEST(MimeDatabaseWin32, UnknownExtensionsFindNothing) {
  MimeDatabase::Entry entry;
  EXPECT_FALSE(MimeDatabase::Find("", entry));
  EXPECT_FALSE(MimeDatabase::Find("quen-never-registered", entry));
  EXPECT_TRUE(entry.mimeType.empty());
}
