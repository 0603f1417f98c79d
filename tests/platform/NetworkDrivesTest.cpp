#include <gtest/gtest.h>

#include "os/files/NetworkDriveTable.h"
#include "platform/NetworkDrives.h"

namespace {

struct PathCase {
  const char* name;
  const char* path;
  const char* expected;
};

const NetworkDriveList kDrives = {
    {"Z:", "\\\\server\\share"},
    {"Y:", "\\\\nas\\media"},
    {"Z:", "\\\\second\\never"},  // a later duplicate never wins
};

class NetworkPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(NetworkPath, ReplacesOnlyAnExactDrive) {
  const PathCase& c = GetParam();
  EXPECT_EQ(ToNetworkPath(wxString::FromUTF8(c.path), kDrives), wxString::FromUTF8(c.expected));
}

const PathCase kPaths[] = {
    {"mapped", "Z:\\films\\a.bin", "\\\\server\\share\\films\\a.bin"},
    {"second_drive", "Y:\\x", "\\\\nas\\media\\x"},
    {"deep", "Z:\\a\\b\\c.txt", "\\\\server\\share\\a\\b\\c.txt"},
    {"drive_root", "Z:\\", "\\\\server\\share\\"},
    {"lower_case_letter", "z:\\films\\a.bin", "z:\\films\\a.bin"},
    {"no_backslash_whole_text_is_drive", "Z:", "\\\\server\\share\\"},
    {"no_backslash_no_match", "Z:films", "Z:films"},
    {"unmapped", "C:\\data\\a.bin", "C:\\data\\a.bin"},
    {"longer_drive", "ZZ:\\a", "ZZ:\\a"},
    {"unc_path_empty_drive", "\\\\server\\share\\a", "\\\\server\\share\\a"},
    {"empty", "", ""},
    {"linux_path", "/home/u/Z:/a.bin", "/home/u/Z:/a.bin"},
    {"non_ascii_rest", "Z:\\\xED\x8C\x8C\xEC\x9D\xBC.bin", "\\\\server\\share\\\xED\x8C\x8C\xEC\x9D\xBC.bin"},
};

INSTANTIATE_TEST_SUITE_P(Table, NetworkPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkPath, EmptyListKeepsEveryPath) {
  EXPECT_EQ(ToNetworkPath("Z:\\films\\a.bin", {}), "Z:\\films\\a.bin");
}

// The system's own table, through the helper the worker calls: emptied
// first, every entry with a local name, as the table gives them.
TEST(NetworkDrives, ListIsTheSystemTable) {
  NetworkDriveList list = {{"Q:", "\\\\stale\\entry"}};
  ListNetworkDrives(list);
  const std::vector<NetworkDriveTable::Entry> table = NetworkDriveTable::Connected();
  ASSERT_EQ(list.size(), table.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_FALSE(list[i].localName.empty());
    EXPECT_EQ(list[i].localName, table[i].localName);
    EXPECT_EQ(list[i].remoteName, table[i].remoteName);
  }
}

}  // namespace
