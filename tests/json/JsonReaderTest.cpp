#include <gtest/gtest.h>

#include <string>

#include "JsonDump.h"
#include "json/JsonReader.h"

namespace {

struct Accepted {
  const char* name;
  std::string text;
  std::string dump;
};

class JsonReaderAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(JsonReaderAccepts, ReadsWithoutErrors) {
  const Accepted& c = GetParam();
  JsonReader reader;
  JsonValue root;
  const bool ok = reader.Parse(c.text, root);
  EXPECT_TRUE(ok) << (reader.GetErrors().empty() ? "" : reader.GetErrors().front());
  EXPECT_EQ(reader.GetErrorCount(), 0);
  EXPECT_EQ(Dump(root), c.dump);
}

const Accepted kAccepted[] = {
    {"plain_object", R"({"product":"QuenUL","language":"en"})",
     R"({language:"en",product:"QuenUL"})"},
    {"nested", R"({"property":[{"Resume":true}],"files":[]})",
     R"({files:[],property:[{Resume:true}]})"},
    {"line_comment", "// job\n{\"a\":1 // one\n}", "{a:I:1}"},
    {"block_comment", "/* head */{/* in */\"a\"/**/:/* x */\"b\"}/* tail */", R"({a:"b"})"},
    {"comment_at_end_without_newline", "[1]// done", "[I:1]"},
    {"keywords_any_case", "[TRUE,False,nULL,true,FALSE,Null]",
     "[true,false,null,true,false,null]"},
    {"missing_closers_at_end", R"({"a":[1,2)", "{a:[I:1,I:2]}"},
    {"missing_closers_after_string", R"({"a":{"b":"c")", R"({a:{b:"c"}})"},
    {"missing_closer_after_comma", "[1,", "[I:1]"},
    {"lone_open_bracket", "[", "[]"},
    {"lone_open_brace", "{", "{}"},
    {"string_over_line_breaks", "{\"a\":\"x\ny\r\n\tz\"}", "{a:\"x\ny\r\n\tz\"}"},
    {"simple_escapes", R"(["\"\\\/\b\f\n\r\t"])", "[\"\"\\/\b\f\n\r\t\"]"},
    {"unicode_escapes", R"(["\u0041\u00e9\uD55C\u0000!"])",
     std::string("[\"A\xC3\xA9\xED\x95\x9C") + '\0' + "!\"]"},
    {"surrogate_pair", R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]"},
    {"raw_utf8_passes", "{\"\xED\x95\x9C\":\"\xEA\xB8\x80\"}", "{\xED\x95\x9C:\"\xEA\xB8\x80\"}"},
    {"trailing_commas", R"({"a":[1,2,],"b":{"c":1,},})", "{a:[I:1,I:2],b:{c:I:1}}"},
    {"byte_order_mark", "\xEF\xBB\xBF{\"a\":\"b\"}", R"({a:"b"})"},
    {"numbers_as_written", "[-12,0,1.50,1e10,-0.5E-3,007,123456789012345678901234567890]",
     "[I:-12,I:0,R:1.50,R:1e10,R:-0.5E-3,I:007,I:123456789012345678901234567890]"},
    {"root_string", R"(  "abc"  )", R"("abc")"},
    {"root_number", "42", "I:42"},
    {"root_keyword", "null", "null"},
    {"repeated_key_replaces", R"({"a":1,"a":"two"})", R"({a:"two"})"},
    {"empty_containers", R"({"a":{},"b":[]})", "{a:{},b:[]}"},
    {"empty_key_and_value", R"({"":""})", R"({:""})"},
    {"blanks_everywhere", " \t\r\n{ \"a\" \n:\t[ 1 , 2 ] } \n", "{a:[I:1,I:2]}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderAccepts, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct Rejected {
  const char* name;
  std::string text;
  int errors;          // exact number recorded
  const char* first;   // part of the first message
};

class JsonReaderRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(JsonReaderRejects, RecordsErrors) {
  const Rejected& c = GetParam();
  JsonReader reader;
  JsonValue root;
  EXPECT_FALSE(reader.Parse(c.text, root));
  EXPECT_EQ(reader.GetErrorCount(), c.errors);
  ASSERT_FALSE(reader.GetErrors().empty());
  EXPECT_NE(reader.GetErrors().front().find(c.first), std::string::npos)
      << reader.GetErrors().front();
}

const Rejected kRejected[] = {
    {"empty_text", "", 1, "empty text"},
    {"only_blanks_and_comments", "  // nothing\n /* here */ ", 1, "empty text"},
    {"closing_before_opening", "}{", 1, "missing value"},
    {"two_roots", "{} {}", 1, "text after the root value"},
    {"text_after_root", "[1] x", 1, "text after the root value"},
    {"bare_word_root", "hello", 1, "unknown word 'hello'"},
    {"bare_word_value", R"({"a":nil})", 1, "unknown word 'nil'"},
    {"nan_and_infinity", "[NaN,Infinity]", 2, "unknown word 'NaN'"},
    {"unterminated_string_at_end", R"({"a":"b)", 1, "string not closed"},
    {"unterminated_root_string", "\"abc", 1, "string not closed"},
    {"unterminated_comment", "[1] /* open", 1, "comment not closed"},
    {"missing_comma", "[1 2]", 1, "expected ',' or ']'"},
    {"missing_comma_in_object", R"({"a":1 "b":2})", 1, "expected ',' or '}'"},
    {"missing_colon", R"({"a" 1})", 1, "expected ':'"},
    {"key_at_end_without_value", R"({"a")", 1, "expected ':'"},
    {"colon_at_end_without_value", R"({"a":)", 1, "missing value"},
    {"unquoted_key", "{a:1}", 1, "expected a key"},
    {"single_quotes", "{'a':'b'}", 1, "expected a key"},
    {"missing_value_in_object", R"({"a":})", 1, "missing value"},
    {"double_comma", "[1,,2]", 1, "missing value"},
    {"minus_alone", "[-]", 1, "bad number"},
    {"point_without_digits", "[1.]", 1, "bad number"},
    {"exponent_without_digits", "[1e+]", 1, "bad number"},
    {"leading_point", "[.5]", 1, "unexpected character 0x2E"},
    {"leading_plus", "[+1]", 1, "unexpected character 0x2B"},
    {"bad_escape", R"(["a\xb"])", 1, "bad escape"},
    {"short_unicode_escape", R"(["\u12"])", 1, "bad \\u escape"},
    {"lone_high_surrogate", R"(["\ud800"])", 1, "lone high surrogate"},
    {"high_surrogate_then_letter", R"(["\ud800\u0041"])", 1, "lone high surrogate"},
    {"lone_low_surrogate", R"(["\udc00"])", 1, "lone low surrogate"},
    {"backslash_at_end", "[\"\\", 2, "bad escape"},
    {"mismatched_closer", "[1}", 2, "expected ',' or ']'"},
    {"stray_closer_in_object", R"({"a":1]})", 2, "expected ',' or '}'"},
    {"each_broken_element_counted", R"([x, 1, y, {"a" 2}, 3])", 3, "unknown word 'x'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderRejects, ::testing::ValuesIn(kRejected),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, KeepsGoodElementsAroundBrokenOnes) {
  JsonReader reader;
  JsonValue root;
  EXPECT_FALSE(reader.Parse(R"({"a":[1, bad, 2], "b": oops, "c":"kept"})", root));
  EXPECT_EQ(reader.GetErrorCount(), 2);
  EXPECT_EQ(Dump(root), R"({a:[I:1,I:2],c:"kept"})");
}

TEST(JsonReader, StopsAtThirtyErrors) {
  std::string text = "[";
  for (int i = 0; i < 100; ++i) text += "bad,";
  text += "]";
  JsonReader reader;
  JsonValue root;
  EXPECT_FALSE(reader.Parse(text, root));
  EXPECT_EQ(reader.GetErrorCount(), JsonReader::kMaxErrors);
}

TEST(JsonReader, NamesLineAndColumnOfAnError) {
  JsonReader reader;
  JsonValue root;
  EXPECT_FALSE(reader.Parse("{\n  \"a\": x\n}", root));
  ASSERT_EQ(reader.GetErrorCount(), 1);
  EXPECT_EQ(reader.GetErrors()[0], "line 2, column 8: unknown word 'x'");
}

TEST(JsonReader, ClearsErrorsOfAnEarlierParse) {
  JsonReader reader;
  JsonValue root;
  EXPECT_FALSE(reader.Parse("[x]", root));
  EXPECT_TRUE(reader.Parse("[1]", root));
  EXPECT_EQ(reader.GetErrorCount(), 0);
  EXPECT_EQ(Dump(root), "[I:1]");
}

struct Depth {
  const char* name;
  int levels;
  bool closed;
  bool ok;
};

class JsonReaderDepth : public ::testing::TestWithParam<Depth> {};

// Deep nesting must end in an error, not in a blown stack.
TEST_P(JsonReaderDepth, LimitsNesting) {
  const Depth& c = GetParam();
  std::string text(static_cast<std::size_t>(c.levels), '[');
  if (c.closed) text += std::string(static_cast<std::size_t>(c.levels), ']');
  JsonReader reader;
  JsonValue root;
  EXPECT_EQ(reader.Parse(text, root), c.ok);
  if (c.ok) {
    const JsonValue* v = &root;
    for (int i = 1; i < c.levels; ++i) v = &(*v)[0];
    EXPECT_TRUE(v->IsArray());
    EXPECT_EQ(v->Size(), 0u);
  } else {
    ASSERT_EQ(reader.GetErrorCount(), 1);
    EXPECT_NE(reader.GetErrors()[0].find("nesting too deep"), std::string::npos);
  }
}

const Depth kDepths[] = {
    {"at_limit_closed", JsonReader::kMaxDepth, true, true},
    {"at_limit_open", JsonReader::kMaxDepth, false, true},
    {"one_over_limit", JsonReader::kMaxDepth + 1, true, false},
    {"far_over_limit_open", 200000, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, DeepObjectsAreLimitedToo) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "{\"a\":";
  JsonReader reader;
  JsonValue root;
  EXPECT_FALSE(reader.Parse(text, root));
  ASSERT_EQ(reader.GetErrorCount(), 1);
  EXPECT_NE(reader.GetErrors()[0].find("nesting too deep"), std::string::npos);
}

}  // namespace
