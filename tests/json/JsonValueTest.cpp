#include <gtest/gtest.h>

#include <string>

#include "json/JsonReader.h"

namespace {

const char* kJob = R"({
  "product": "QuenUL",
  "property": [{
    "Resume": true, "ResumeText": "True ", "Upper": TRUE, "Off": false,
    "UploadDataSize": 2097152, "Negative": -5, "Huge": 123456789012345678901234567890,
    "Padded": "524288abc", "Ratio": 1.50, "Exp": 2E3, "Nothing": null,
    "Empty": "", "Korean": "한글", "List": [1, 2], "Obj": {"x": "y"}
  }],
  "files": [{"url": "http://h/p", "size": "12"}]
})";

struct TextCase {
  const char* key;
  const char* text;
};

class JsonValueText : public ::testing::TestWithParam<TextCase> {
protected:
  static void SetUpTestSuite() {
    JsonReader reader;
    ASSERT_TRUE(reader.Parse(kJob, s_root));
  }
  static JsonValue s_root;
};
JsonValue JsonValueText::s_root;

// Every value read the way the job intake reads it.
TEST_P(JsonValueText, GivesTheTextForm) {
  const TextCase& c = GetParam();
  EXPECT_EQ(s_root["property"][0][c.key].AsText(), c.text);
}

const TextCase kTexts[] = {
    {"Resume", "true"},
    {"ResumeText", "True "},
    {"Upper", "true"},
    {"Off", "false"},
    {"UploadDataSize", "2097152"},
    {"Negative", "-5"},
    {"Huge", "123456789012345678901234567890"},
    {"Padded", "524288abc"},
    {"Ratio", "1.50"},
    {"Exp", "2E3"},
    {"Nothing", "null"},
    {"Absent", "null"},
    {"Empty", ""},
    {"Korean", "한글"},
    {"List", ""},  // containers have no text form
    {"Obj", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonValueText, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.key); });

TEST(JsonValue, WrongTypeOrMissingPartsReadAsNull) {
  JsonReader reader;
  JsonValue root;
  ASSERT_TRUE(reader.Parse(R"({"property":{"Resume":"true"},"files":[{"a":"b"}],"s":"t"})", root));
  // "property" given as an object: its first element is an empty (null) value.
  EXPECT_TRUE(root["property"][0].IsNull());
  EXPECT_EQ(root["property"][0]["Resume"].AsText(), "null");
  EXPECT_EQ(root["files"][1]["a"].AsText(), "null");
  EXPECT_EQ(root["files"][0][0].AsText(), "null");
  EXPECT_EQ(root["s"]["x"].AsText(), "null");
  EXPECT_EQ(root["s"][0].AsText(), "null");
  EXPECT_EQ(root["property"].Size(), 0u);
  EXPECT_EQ(root["files"].Size(), 1u);
  EXPECT_EQ(root["s"].Size(), 0u);
  EXPECT_TRUE(root.HasMember("s"));
  EXPECT_FALSE(root.HasMember("S"));
  EXPECT_FALSE(root["s"].HasMember("s"));
}

TEST(JsonValue, BoolOnlyFromTheJsonWord) {
  JsonReader reader;
  JsonValue root;
  ASSERT_TRUE(reader.Parse(R"([true, TRUE, false, "true", 1, null])", root));
  EXPECT_TRUE(root[0].AsBool());
  EXPECT_TRUE(root[1].AsBool());
  EXPECT_FALSE(root[2].AsBool());
  EXPECT_FALSE(root[3].AsBool());
  EXPECT_FALSE(root[4].AsBool());
  EXPECT_FALSE(root[5].AsBool());
  EXPECT_FALSE(root[6].AsBool());
  EXPECT_TRUE(root[0].IsBool());
  EXPECT_TRUE(root[3].IsString());
}

TEST(JsonValue, BuildersMakeWhatTheyName) {
  JsonValue object = JsonValue::MakeObject();
  JsonValue array = JsonValue::MakeArray();
  array.Append(JsonValue::MakeInteger("7"));
  array.Append(JsonValue::MakeReal("0.5"));
  object.Set("list", array);
  object.Set("flag", JsonValue::MakeBool(false));
  object.Set("name", JsonValue::MakeString("n"));
  object.Set("name", JsonValue::MakeString("m"));
  object.Append(JsonValue::MakeNull());  // not an array: ignored
  array.Set("k", JsonValue::MakeNull());  // not an object: ignored

  EXPECT_EQ(object["list"].Size(), 2u);
  EXPECT_EQ(object["list"][0].AsText(), "7");
  EXPECT_EQ(object["list"][1].AsText(), "0.5");
  EXPECT_EQ(object["flag"].AsText(), "false");
  EXPECT_EQ(object["name"].AsText(), "m");
  EXPECT_EQ(object.MemberNames(), (std::vector<std::string>{"flag", "list", "name"}));
  EXPECT_TRUE(array.MemberNames().empty());
  EXPECT_EQ(JsonValue().AsText(), "null");
}

}  // namespace
