// Which paths the broker's file writer takes for plain paths on Windows:
// drive and share paths whose every element Windows reads as a file or
// folder of that name.
#include <gtest/gtest.h>

#include "os/files/WritableFile.h"

TEST(WindowsPlainPath, DriveAndSharePathsOfPlainNamesOnly) {
  struct Case {
    const char* path;
    bool plain;
  } cases[] = {
      {"C:\\Users\\u\\Downloads\\a.bin", true},
      {"z:/tmp/x/./../a b.bin", true},
      {"C:\\\xED\x8C\x8C\xEC\x9D\xBC\\nullish.txt", true},
      {"\\\\server\\share\\films\\a.bin", true},
      {"\\\\server\\share", true},
      {"C:\\x\\nul", false},
      {"C:\\x\\AUX.tar.gz\\a", false},
      {"C:\\x\\a.bin:s", false},
      {"C:\\x\\a?.bin", false},
      {"C:\\x\\dots.\\a", false},
      {"C:x.bin", false},
      {"\\x.bin", false},
      {"x\\a.bin", false},
      {"\\\\.\\NUL", false},
      {"\\\\.\\pipe\\QFSB2", false},
      {"\\\\?\\C:\\x\\a.bin", false},
      {"\\\\server", false},
      {"\\\\server\\con\\a.bin", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WritableFile::NamesPlainPath(c.path), c.plain);
  }
}
