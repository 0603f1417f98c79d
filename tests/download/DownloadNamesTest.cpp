// Where a job's name may land, how a URL goes out, and how the window shows
// a long folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "download/DLPModuleFrame.h"
#include "download/DLPModuleThread.h"

namespace {

wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

TEST(DownloadNames, SavePathsStayInsideTheFolder) {
  struct Case {
    const char* name;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"a.bin", "/save/a.bin"},
      {"docs/a/report.pdf", "/save/docs/a/report.pdf"},
      {"docs\\a\\report.pdf", "/save/docs/a/report.pdf"},
      {"a//b/./c.txt", "/save/a/b/c.txt"},
      {"a/b..c", "/save/a/b..c"},
      // Hidden names: what programs and shells read at their start.
      {"..a/b..c", nullptr},
      {".bashrc", nullptr},
      {".config/autostart/x.desktop", nullptr},
      {"docs/.ssh/authorized_keys", nullptr},
      {"docs\\.hidden\\a.txt", nullptr},
      {"../escape.bin", nullptr},
      {"a/../../escape.bin", nullptr},
      {"a\\..\\b.bin", nullptr},
      {"..", nullptr},
      {"/etc/passwd", nullptr},
      {"\\abs.bin", nullptr},
      {"C:\\x.bin", nullptr},
      {"c:x.bin", nullptr},
      {"", nullptr},
      {"./", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wxString path = "untouched";
    const bool ok = DLPModuleThread::BuildSavePath("/save/", W(c.name), path);
    EXPECT_EQ(ok, c.expected != nullptr);
    if (c.expected) {
      EXPECT_EQ(path, W(c.expected));
    }
  }
}

// Wherever the folder is, nothing lands where the system or the user's
// session starts programs by itself: the autostart folders of the user's
// and the system's configuration, and the user's service units, also when
// the save folder is one of them, lies above one, or is a link to one.
TEST(DownloadNames, NothingLandsWhereProgramsStart) {
  char templ[] = "/tmp/quen-startup-test-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string dir = templ;
  const std::string config = dir + "/home/.config";
  std::filesystem::create_directories(config + "/autostart");
  std::filesystem::create_directories(dir + "/etc/xdg");
  std::filesystem::create_directories(dir + "/save");
  std::filesystem::create_symlink(config, dir + "/save/link");
  const char* saved[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
  std::string old[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = std::getenv(saved[i]);
    had[i] = v != nullptr;
    if (v) old[i] = v;
  }
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (dir + "/etc/xdg:/nowhere").c_str(), 1);
  struct Case {
    std::string folder;
    const char* name;
    bool kept;
  } cases[] = {
      {config, "autostart/x.desktop", false},
      {config + "/autostart", "x.desktop", false},
      {config + "/autostart/", "deeper/x.desktop", false},
      {config, "systemd/user/x.service", false},
      {dir + "/etc/xdg", "autostart/x.desktop", false},
      {dir + "/save/link", "autostart/x.desktop", false},
      {dir + "/save/link/", "autostart", false},
      {config, "autostarter/x.desktop", true},
      {config, "other/x.desktop", true},
      {dir + "/save", "autostart/x.desktop", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " + " + c.name);
    wxString path = "untouched";
    EXPECT_EQ(DLPModuleThread::BuildSavePath(W(c.folder.c_str()), W(c.name), path), c.kept);
  }
  for (int i = 0; i < 2; ++i) {
    if (had[i]) ::setenv(saved[i], old[i].c_str(), 1);
    else ::unsetenv(saved[i]);
  }
  std::filesystem::remove_all(dir);
}

// Windows reads these as a device, an alternate data stream or a name
// without its trailing dot or blank, so the bytes would never reach a file
// of that name: refused on every system, in any element. Names close to
// them stay valid.
TEST(DownloadNames, NamesWindowsReadsAsSomethingElseAreRefused) {
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {
      {"nul", false},
      {"NUL", false},
      {"nul.txt", false},
      {"Nul.tar.gz", false},
      {"NUL .txt", false},
      {"con", false},
      {"prn.pdf", false},
      {"aux.c", false},
      {"com1", false},
      {"COM9.tar.gz", false},
      {"com0.bin", false},
      {"lpt1.txt", false},
      {"LPT9", false},
      {"COM\xC2\xB9", false},       // COM with superscript one
      {"lpt\xC2\xB3.doc", false},  // LPT with superscript three
      {"CONIN$", false},
      {"conout$.log", false},
      {"docs/nul/a.txt", false},
      {"docs\\AUX\\a.txt", false},
      {"a/b/com2.x", false},
      {"a.txt:s", false},
      {"a.txt::$DATA", false},
      {"docs:x/a.txt", false},
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"a\tb.txt", false},
      {"a\x1F", false},
      {"trailing.", false},
      {"trailing ", false},
      {"dir./a.txt", false},
      {"dir /a.txt", false},
      {"...", false},
      {"nullify.txt", true},
      {"console.log", true},
      {"com10.txt", true},
      {"lpt.txt", true},
      {"com\xC2\xB9x", true},
      {"a.nul", true},
      {"x.con.txt", true},
      {"CON_/a.txt", true},
      {" nul", true},
      {"a b.txt", true},
      {"a.b.c", true},
      {"\xED\x8C\x8C\xEC\x9D\xBC \xEB\xAA\xA9\xEB\xA1\x9D.txt", true},
      {"a/b/c.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wxString path = "untouched";
    EXPECT_EQ(DLPModuleThread::BuildSavePath("/save", W(c.name), path), c.kept);
    if (!c.kept) {
      EXPECT_EQ(path, "untouched");
    } else {
      EXPECT_EQ(path, "/save/" + W(c.name));
    }
  }
}

// The system reads a path only up to its first NUL, so "..\0x" would
// name the folder's parent and "\0" the folder itself.
TEST(DownloadNames, NamesHoldingNulAreRefused) {
  const std::string names[] = {std::string("..\0x", 4), std::string("\0", 1),
                               std::string("a.bin\0../../b", 13)};
  for (const std::string& n : names) {
    wxString path = "untouched";
    EXPECT_FALSE(DLPModuleThread::BuildSavePath("/save/", wxString::FromUTF8(n.data(), n.size()), path));
    EXPECT_EQ(path, "untouched");
  }
}

TEST(DownloadNames, RequestUrlKeepsUtf8AndEscapesOtherCharsets) {
  const wxString korean = W("http://h/files/\xED\x8C\x8C\xEC\x9D\xBC.txt?a=1 2");
  EXPECT_EQ(DLPModuleThread::RequestUrl(korean, "UTF-8"), korean);
  // 파일 in CP949 is C6 C4 C0 CF.
  EXPECT_EQ(DLPModuleThread::RequestUrl(korean, "EUC-KR"), "http://h/files/%C6%C4%C0%CF.txt?a=1 2");
  EXPECT_EQ(DLPModuleThread::RequestUrl("http://h/a%20b", "EUC-KR"), "http://h/a%20b");
}

TEST(DownloadNames, FolderDisplayByWidth) {
  struct Case {
    const char* what;
    const char* path;
    const char* shown;
  } cases[] = {
      {"width 34 shows whole", "/home/user/Downloads/abcdefghijklm", "/home/user/Downloads/abcdefghijklm"},
      {"width 35 is shortened", "/home/user/Downloads/abcdefghijklmn", "/home/user/Down../.../abcdefghijklmn"},
      {"a short name keeps much of the folder", "/home/someone/very/long/folder/name/x",
       "/home/someone/very/long/fold../.../x"},
      {"a name of width 30 or more keeps one character of the folder, then is cut",
       "/home/user/abcdefghijklmnopqrstuvwxyz0123456789", "/../.../abcdefghijklmnopqrstuvwxyz..."},
      {"no separator: only cut", "abcdefghijklmnopqrstuvwxyz0123456789ABC", "abcdefghijklmnopqrstuvwxyz01234567..."},
      {"Korean of width 34 shows whole", "/\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80/xy", "/\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80/xy"},
      {"Korean of width 35 is shortened", "/\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80/xyz", "/\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80../.../..."},
      {"Korean counts two per character", "/home/\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80/\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98", "/home/\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80../.../\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98\xEB\x82\x98..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wxString path = W(c.path);
    EXPECT_EQ(DLPModuleFrame::ShortenFolder(path), W(c.shown)) << "width " << DLPModuleFrame::DisplayWidth(path);
    EXPECT_LE(DLPModuleFrame::DisplayWidth(DLPModuleFrame::ShortenFolder(path)), 38);
  }
}

}  // namespace
