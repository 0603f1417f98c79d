// The row text: key order, string values, the empty marker, numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hostlink/TransferRowText.h"
#include "json/JsonReader.h"
#include "json/JsonValue.h"

namespace {

// Returns the given keys that appear in the text, ordered by the offset of each key's first quoted
// occurrence; keys that never appear are dropped. For example, a text {"szURL":…,"szSpeed":…}
// yields szURL then szSpeed.
std::vector<std::string> KeysInTextOrder(const wxString& text,
                                         const std::vector<std::string>& keys) {
  const std::string s = text.ToStdString(wxConvUTF8);
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const auto& k : keys) {
    // The surrounding quotes keep a key from matching inside a longer key, since the closing quote
    // must follow the name directly.
    const std::size_t at = s.find("\"" + k + "\"");
    if (at != std::string::npos) found.emplace_back(at, k);
  }
  // Pairs sort by offset first, so the vector ends up in text order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> order;
  for (const auto& f : found) order.push_back(f.second);
  return order;
}

// The full download key order that Write is expected to produce.
const std::vector<std::string> kAllKeys = {"szSpeed",    "szTotalTime", "szURL",
                                           "szFileName", "szFullPath",  "szFileSize",
                                           "szSendSize", "nDataIndex",  "nStatus"};

// Values chosen to stress the writer: a URL with & and percent escapes, a non-ASCII file name
// holding quotes, a path with backslashes, and three 64-bit numbers.
TransferRowText SampleRow() {
  TransferRowText row;
  row.speed = "1.25MB/sec";
  row.totalTimeMs = 123456789012LL;
  row.url = "https://example.test/get?id=7&n=%ED%95%9C";
  row.fileName = wxString::FromUTF8("보고서 \"final\".txt");
  row.fullPath = "C:\\Users\\kim\\Downloads\\a.txt";
  row.fileSize = 5000000000LL;  // beyond 32 bits
  // 4294967297 is 2^32 + 1, so a size cut to 32 bits would read back as 1 and fail the checks.
  row.sendSize = 4294967297LL;
  row.dataIndex = 12;
  row.status = 3001;
  return row;
}

// Write(false) must leave out only szFileName and keep the relative order of the rest, and every
// value, numbers included, must be a JSON string.
TEST(TransferRowText, KeysComeInTheFixedOrderAndEveryValueIsAString) {
  const struct {
    bool withFileName;
    std::vector<std::string> order;
  } cases[] = {
      {true, kAllKeys},
      {false, {"szSpeed", "szTotalTime", "szURL", "szFullPath", "szFileSize", "szSendSize",
               "nDataIndex", "nStatus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withFileName ? "download" : "upload");
    const wxString text = SampleRow().Write(c.withFileName);
    EXPECT_EQ(KeysInTextOrder(text, kAllKeys), c.order) << text;
    JsonValue root;
    JsonReader reader;
    // ASSERT stops this case here, because indexing an unparsed root would make the later checks
    // meaningless.
    ASSERT_TRUE(reader.Parse(text.ToStdString(wxConvUTF8), root));
    for (const auto& key : c.order) {
      EXPECT_EQ(root[key].GetType(), JsonValue::Type::String) << key;
    }
    EXPECT_EQ(root["szTotalTime"].AsText(), "123456789012");
    EXPECT_EQ(root["szFileSize"].AsText(), "5000000000");
    EXPECT_EQ(root["szSendSize"].AsText(), "4294967297");
    EXPECT_EQ(root["nDataIndex"].AsText(), "12");
    EXPECT_EQ(root["nStatus"].AsText(), "3001");
    // Backslashes in the full path come out as forward slashes.
    EXPECT_EQ(root["szFullPath"].AsText(), "C:/Users/kim/Downloads/a.txt");
  }
}

TEST(TransferRowText, WriteThenReadGivesTheRowBack) {
  // Every text field is left empty and only status is set, so each text goes through the empty
  // marker and back.
  TransferRowText empty;
  empty.status = 3002;
  TransferRowText negative = SampleRow();
  negative.dataIndex = -3;
  const struct {
    const char* name;
    TransferRowText row;
    bool withFileName;
  } cases[] = {{"full download row", SampleRow(), true},
               {"upload row", SampleRow(), false},
               {"every text empty", empty, true},
               {"negative index", negative, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRowText back;
    // The preset "stale" name shows that Read clears szFileName when the text lacks it (the upload
    // case expects an empty wxString) instead of keeping the old value.
    back.fileName = "stale";
    ASSERT_TRUE(back.Read(c.row.Write(c.withFileName)));
    EXPECT_EQ(back.speed, c.row.speed);
    EXPECT_EQ(back.totalTimeMs, c.row.totalTimeMs);
    EXPECT_EQ(back.url, c.row.url);
    EXPECT_EQ(back.fileName, c.withFileName ? c.row.fileName : wxString());
    // The expected path has its backslashes turned into slashes, because Write converts them and
    // Read does not restore them.
    wxString path = c.row.fullPath;
    path.Replace("\\", "/");
    EXPECT_EQ(back.fullPath, path);
    EXPECT_EQ(back.fileSize, c.row.fileSize);
    EXPECT_EQ(back.sendSize, c.row.sendSize);
    EXPECT_EQ(back.dataIndex, c.row.dataIndex);
    EXPECT_EQ(back.status, c.row.status);
  }
}

TEST(TransferRowText, EmptyTextsTravelAsTheMarker) {
  TransferRowText row = SampleRow();
  row.speed.clear();
  row.fileName.clear();
  const wxString text = row.Write(true);
  JsonValue root;
  JsonReader reader;
  ASSERT_TRUE(reader.Parse(text.ToStdString(wxConvUTF8), root));
  EXPECT_EQ(root["szSpeed"].AsText(), "QUEN_EMPTY_STRING");
  EXPECT_EQ(root["szFileName"].AsText(), "QUEN_EMPTY_STRING");
  TransferRowText back;
  // The preset "old" proves that Read writes the marker back as empty rather than skipping the
  // field.
  back.speed = "old";
  ASSERT_TRUE(back.Read(text));
  EXPECT_TRUE(back.speed.empty());
  EXPECT_TRUE(back.fileName.empty());
}

// Cases: "77abc" gives 77 and "3003;" gives 3003. Empty or non-digit text gives 0, and so do
// absent keys on a fresh row. Overlong digit runs clamp to INT64_MAX and INT32_MAX, and a leading
// minus is kept.
TEST(TransferRowText, ReadTakesNumbersFromTheirLeadingDigits) {
  const struct {
    const char* text;
    std::int64_t size;
    std::int32_t status;
  } cases[] = {
      {R"({"szFileSize":"1024","nStatus":"3005"})", 1024, 3005},
      {R"({"szFileSize":"77abc","nStatus":"3003;"})", 77, 3003},
      {R"({"szFileSize":"","nStatus":"x"})", 0, 0},
      {R"({"szFileSize":"99999999999999999999999","nStatus":"99999999999"})",
       INT64_MAX, INT32_MAX},
      {R"({"szFileSize":"-5","nStatus":"-1"})", -5, -1},
      {R"({})", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TransferRowText row;
    ASSERT_TRUE(row.Read(wxString::FromUTF8(c.text)));
    EXPECT_EQ(row.fileSize, c.size);
    EXPECT_EQ(row.status, c.status);
  }
}

// Read must return false for empty text, non-JSON, an array or a bare string, and leave the row as
// it was. Comparing with a fresh SampleRow checks this.
TEST(TransferRowText, TextThatIsNoObjectChangesNothing) {
  for (const char* text : {"", "not json", "[1,2]", "\"text\""}) {
    SCOPED_TRACE(text);
    TransferRowText row = SampleRow();
    EXPECT_FALSE(row.Read(wxString::FromUTF8(text)));
    EXPECT_EQ(row.url, SampleRow().url);
    EXPECT_EQ(row.status, SampleRow().status);
  }
}

}  // namespace
