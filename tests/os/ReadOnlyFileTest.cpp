// Reading at explicit offsets from a file others may change or remove.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/files/ReadOnlyFile.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
  TempFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path = fs::temp_directory_path() / ("quen_rof_" + std::to_string(stamp));
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

wxString Wx(const fs::path& p) { return wxString(p.wstring()); }

struct ReadCase {
  const char* name;
  std::int64_t offset;
  std::size_t want;
  std::int64_t expected;  // count
};

class ReadAt : public ::testing::TestWithParam<ReadCase> {};

constexpr std::size_t kSize = 300000;

TEST_P(ReadAt, GivesTheBytesAtTheOffset) {
  const ReadCase& c = GetParam();
  TempFolder dir;
  const std::string content = Pattern(kSize);
  WriteFile(dir.path / "data.bin", content);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(Wx(dir.path / "data.bin")));
  EXPECT_EQ(file.Length(), static_cast<std::int64_t>(kSize));
  std::string buffer(c.want, '\x55');
  const std::int64_t got = file.ReadAt(c.offset, &buffer[0], c.want);
  ASSERT_EQ(got, c.expected);
  if (got > 0) {
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(got)),
              content.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(got)));
  }
}

const ReadCase kReads[] = {
    {"start", 0, 4096, 4096},
    {"middle", 123457, 70000, 70000},
    {"whole", 0, kSize, static_cast<std::int64_t>(kSize)},
    {"over_the_end", kSize - 10, 100, 10},
    {"at_the_end", kSize, 100, 0},
    {"past_the_end", kSize + 5000, 100, 0},
    {"negative", -1, 10, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAt, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOnlyFile, OnlyRegularFilesOpen) {
  TempFolder dir;
  ReadOnlyFile file;
  EXPECT_FALSE(file.Open(Wx(dir.path)));
  EXPECT_FALSE(file.Open(Wx(dir.path / "missing")));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Length(), -1);
  char b[4];
  EXPECT_EQ(file.ReadAt(0, b, sizeof b), -1);
}

// A file another program grows, or removes, while it is being sent.
TEST(ReadOnlyFile, SeesChangesAndOutlivesItsName) {
  TempFolder dir;
  const fs::path path = dir.path / "changing.bin";
  WriteFile(path, "12345");
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(Wx(path)));
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more << "6789";
  }
  EXPECT_EQ(file.Length(), 9);
  std::error_code removed;
  fs::remove(path, removed);
  EXPECT_FALSE(removed) << removed.message();
  char buffer[16] = {};
  EXPECT_EQ(file.ReadAt(3, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
