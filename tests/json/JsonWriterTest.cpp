#include <gtest/gtest.h>

#include <string>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace {

struct Escape {
  const char* name;
  std::string value;
  std::string written;  // how the value appears between the quotes
};

class JsonWriterEscapes : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonWriterEscapes, EscapesAndReadsBack) {
  const Escape& c = GetParam();
  const std::string text = JsonWriter::WriteObject({{"k", c.value}});
  EXPECT_EQ(text, "{\"k\":\"" + c.written + "\"}");

  JsonReader reader;
  JsonValue root;
  ASSERT_TRUE(reader.Parse(text, root));
  EXPECT_EQ(root["k"].AsText(), c.value);
}

const Escape kEscapes[] = {
    {"plain", "C:/docs/report.pdf", "C:/docs/report.pdf"},
    {"empty", "", ""},
    {"quote", "say \"hi\"", "say \\\"hi\\\""},
    {"backslash", "C:\\docs\\a.txt", "C:\\\\docs\\\\a.txt"},
    {"line_breaks_and_tab", "a\nb\r\tc", "a\\u000ab\\u000d\\u0009c"},
    {"low_controls", std::string("\x01\x1f", 2), "\\u0001\\u001f"},
    {"nul", std::string("a\0b", 3), "a\\u0000b"},
    {"delete_kept", "\x7f", "\x7f"},
    {"utf8_kept", "한글 파일.txt", "한글 파일.txt"},
    {"four_byte_utf8_kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"slash_kept", "http://h/p?a=1&b=2", "http://h/p?a=1&b=2"},
    {"comment_like_text", "/* not */ // a comment", "/* not */ // a comment"},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonWriterEscapes, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWriter, KeepsMemberOrderAndReadsBack) {
  const JsonWriter::Members row = {
      {"szSpeed", "QUEN_EMPTY_STRING"}, {"szTotalTime", "1500"},
      {"szURL", "http://127.0.0.1:8080/up?x=\"1\""}, {"szFullPath", "/home/u/a b\\c.bin"},
      {"szFileSize", "1048576"}, {"szSendSize", "0"}, {"nDataIndex", "3"}, {"nStatus", "3001"}};
  const std::string text = JsonWriter::WriteObject(row);
  EXPECT_EQ(text,
            "{\"szSpeed\":\"QUEN_EMPTY_STRING\",\"szTotalTime\":\"1500\","
            "\"szURL\":\"http://127.0.0.1:8080/up?x=\\\"1\\\"\","
            "\"szFullPath\":\"/home/u/a b\\\\c.bin\",\"szFileSize\":\"1048576\","
            "\"szSendSize\":\"0\",\"nDataIndex\":\"3\",\"nStatus\":\"3001\"}");

  JsonReader reader;
  JsonValue root;
  ASSERT_TRUE(reader.Parse(text, root));
  for (const auto& member : row) {
    EXPECT_TRUE(root[member.first].IsString()) << member.first;
    EXPECT_EQ(root[member.first].AsText(), member.second) << member.first;
  }
}

TEST(JsonWriter, EscapesKeysAndWritesEmptyObject) {
  EXPECT_EQ(JsonWriter::WriteObject({}), "{}");
  const std::string text = JsonWriter::WriteObject({{"a\"b\n", "v"}});
  EXPECT_EQ(text, "{\"a\\\"b\\u000a\":\"v\"}");
  JsonReader reader;
  JsonValue root;
  ASSERT_TRUE(reader.Parse(text, root));
  EXPECT_EQ(root["a\"b\n"].AsText(), "v");
}

}  // namespace

namespace {

// Any value written and read back is the same value, nested arrays and
// objects, numbers and escapes included.
TEST(JsonWriter, WritesAnyValueThatReadsBackTheSame) {
  const std::string text =
      "{\"files\":[{\"name\":\"\\u0022a\\\\b\\u000a.txt\",\"size\":12345678901},{}],"
      "\"flags\":[true,false,null],\"ratio\":-1.5e3,\"text\":\"\xED\x95\x9C\"}";
  JsonReader reader;
  JsonValue root;
  ASSERT_TRUE(reader.Parse(text, root));
  EXPECT_EQ(JsonWriter::Write(root),
            "{\"files\":[{\"name\":\"\\\"a\\\\b\\u000a.txt\",\"size\":12345678901},{}],"
            "\"flags\":[true,false,null],\"ratio\":-1.5e3,\"text\":\"\xED\x95\x9C\"}");
  JsonValue built = JsonValue::MakeObject();
  built.Set("list", JsonValue::MakeArray());
  EXPECT_EQ(JsonWriter::Write(built), "{\"list\":[]}");
}

}  // namespace
