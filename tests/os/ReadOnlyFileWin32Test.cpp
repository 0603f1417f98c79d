// Only files on disk open for sending: a device or a pipe put where a file
// was expected would block the sender or never end.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "WindowsPeer.h"
#include "os/files/ReadOnlyFile.h"

TEST(ReadOnlyFileWin32, DevicesAndPipesDoNotOpen) {
  ReadOnlyFile file;
  EXPECT_FALSE(file.Open(L"NUL"));
  EXPECT_FALSE(file.Open(L"\\\\.\\NUL"));

  const std::wstring pipeName = L"\\\\.\\pipe\\" + std::wstring(wxString(UniqueName("pipe")).wc_str());
  const HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(file.Open(wxString(pipeName)));
  EXPECT_FALSE(file.IsOpen());
  ::CloseHandle(pipe);
}
