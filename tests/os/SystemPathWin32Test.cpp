// The form Windows' file calls take a path in, and files and folders past
// the 260 characters Windows reads without it.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "WindowsPeer.h"
#include "os/files/ReadOnlyFile.h"
#include "os/files/SystemPath.h"
#include "os/files/WritableFile.h"

namespace fs = std::filesystem;

TEST(WindowsSystemPath, AbsolutePathsTakeTheRawForm) {
  struct Case {
    const wchar_t* path;
    const wchar_t* system;
  } cases[] = {
      {L"C:\\Users\\u\\a.bin", L"\\\\?\\C:\\Users\\u\\a.bin"},
      {L"z:/tmp/x/./../a b.bin", L"\\\\?\\z:\\tmp\\a b.bin"},
      {L"C:\\a\\\\b\\", L"\\\\?\\C:\\a\\b"},
      {L"C:\\..\\..\\a", L"\\\\?\\C:\\a"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\\uD30C\uC77C\\a.bin", L"\\\\?\\C:\\\uD30C\uC77C\\a.bin"},
      {L"\\\\server\\share\\films\\a.bin", L"\\\\?\\UNC\\server\\share\\films\\a.bin"},
      {L"//server/share/x/../a.bin", L"\\\\?\\UNC\\server\\share\\a.bin"},
      {L"\\\\server\\share\\..\\..\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
      // Raw, device and relative paths, and shares without a share name, stay.
      {L"\\\\?\\C:\\x\\a.bin", L"\\\\?\\C:\\x\\a.bin"},
      {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {L"\\\\.\\pipe\\QFSB2", L"\\\\.\\pipe\\QFSB2"},
      {L"\\\\server", L"\\\\server"},
      {L"\\\\server\\", L"\\\\server\\"},
      {L"NUL", L"NUL"},
      {L"x\\a.bin", L"x\\a.bin"},
      {L"C:x.bin", L"C:x.bin"},
      {L"\\x.bin", L"\\x.bin"},
      {L"1:\\x", L"1:\\x"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wxString(c.path).utf8_str().data());
    EXPECT_EQ(SystemPath::Of(wxString(c.path)), wxString(c.system));
  }
  EXPECT_EQ(SystemPath::Of(std::string("C:/\xED\x8C\x8C\xEC\x9D\xBC/a.bin")),
            "\\\\?\\C:\\\xED\x8C\x8C\xEC\x9D\xBC\\a.bin");
}

// Folders made level by level to about 400 characters, a file written
// there and read back, and what the system finds at each path.
TEST(WindowsSystemPath, FilesAndFoldersPastTheShortLimit) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec) / UniqueName("long");
  ASSERT_FALSE(ec);
  ASSERT_TRUE(SystemPath::MakeFolder(base.wstring()));
  fs::path deep = base;
  const std::wstring name = std::wstring(20, L'\uD3F4') + L"x";
  while (deep.wstring().size() < 400) {
    deep /= name;
    ASSERT_TRUE(SystemPath::MakeFolder(deep.wstring())) << deep.wstring().size();
    EXPECT_TRUE(SystemPath::MakeFolder(deep.wstring())) << "already there";
  }
  EXPECT_TRUE(SystemPath::IsFolder(deep.wstring()));
  EXPECT_FALSE(SystemPath::IsFile(deep.wstring()));

  const fs::path file = deep / L"\uD30C\uC77C.bin";
  const std::string bytes = "bytes past the short limit";
  {
    WritableFile out;
    ASSERT_TRUE(out.Open(std::string(wxString(file.wstring()).utf8_str()), WritableFile::Mode::CreateOrOpen));
    ASSERT_TRUE(out.WriteAt(0, bytes.data(), bytes.size()));
    EXPECT_TRUE(out.Close());
  }
  EXPECT_TRUE(SystemPath::IsFile(file.wstring()));
  EXPECT_FALSE(SystemPath::IsFolder(file.wstring()));
  std::int64_t size = -1;
  wxDateTime modified;
  ASSERT_TRUE(SystemPath::FileFacts(file.wstring(), size, modified));
  EXPECT_EQ(size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_LT(std::abs((wxDateTime::Now() - modified).GetSeconds().ToLong()), 600L) << "written just now";
  EXPECT_FALSE(SystemPath::FileFacts(deep.wstring(), size, modified)) << "a folder has no file facts";
  EXPECT_FALSE(SystemPath::IsFile((deep / L"missing.bin").wstring()));
  EXPECT_FALSE(SystemPath::MakeFolder(file.wstring())) << "a file is no folder";
  {
    ReadOnlyFile in;
    ASSERT_TRUE(in.Open(file.wstring()));
    EXPECT_EQ(in.Length(), static_cast<std::int64_t>(bytes.size()));
    std::string back(bytes.size(), '\0');
    EXPECT_EQ(in.ReadAt(0, back.data(), back.size()), static_cast<std::int64_t>(back.size()));
    EXPECT_EQ(back, bytes);
  }
  fs::remove_all(fs::path(SystemPath::Of(wxString(base.wstring())).ToStdWstring()), ec);
}
