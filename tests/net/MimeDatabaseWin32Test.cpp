// On Windows the file-type table is the registry's classes: a type
// registered for an extension is what a file part is sent as.
#include <gtest/gtest.h>

#include <windows.h>

#include "net/QuenPOSTBase.h"
#include "os/MimeDatabase.h"

namespace {

// HKCU\Software\Classes\.ext with a "Content Type", removed afterwards.
class RegisteredExtension {
public:
  RegisteredExtension(const wchar_t* ext, const wchar_t* type) : m_key(std::wstring(L"Software\\Classes\\") + ext) {
    m_ok = ::RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), L"Content Type", REG_SZ, type,
                             static_cast<DWORD>((wcslen(type) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~RegisteredExtension() { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str()); }
  bool Ok() const { return m_ok; }

private:
  std::wstring m_key;
  bool m_ok = false;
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
