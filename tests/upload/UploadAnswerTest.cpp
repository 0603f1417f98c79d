// The server's tagged answers: cutting out a tag, and what an answer must
// hold to be used.
#include <gtest/gtest.h>

#include "upload/ULPModuleThread.h"

namespace {

using Table = ULPModuleThread::AnswerTable;
using Kind = ULPModuleThread::AnswerKind;

TEST(UploadAnswer, ExtractTag) {
  struct Case {
    const char* text;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"<code>0000</code>", "code", true, "0000"},
      {"junk<code>0000</code>more<code>1</code>", "code", true, "0000"},
      {"<code></code>", "code", true, ""},
      {"<CODE>0000</CODE>", "code", false, ""},       // letter case counts
      {"<code>0000", "code", false, ""},
      {"0000</code>", "code", false, ""},
      // Closing tag first: everything after the opening tag.
      {"</code><code>0000</code>", "code", true, "0000</code>"},
      {"<file_name>a b.txt</file_name>", "file_name", true, "a b.txt"},
      {"<file_name>x</file_name>", "file", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wxString value = "untouched";
    EXPECT_EQ(ULPModuleThread::ExtractTag(c.text, c.name, value), c.found);
    if (c.found) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(UploadAnswer, ParseAnswer) {
  struct Case {
    const char* name;
    Kind kind;
    const char* before;  // "file_offset" already in the table, or null
    const char* text;
    bool usable;
    const char* code;
    const char* offset;
    const char* fileName;
    const char* session;
  } cases[] = {
      {"file info", Kind::FileInfo, nullptr,
       "<code>0000</code><file_offset>5</file_offset><file_name>a.bin</file_name><file_path>/</file_path>",
       true, "", "5", "a.bin", ""},
      {"file info empties the table", Kind::FileInfo, "9",
       "<file_offset>0</file_offset><file_name>b</file_name><file_path>/</file_path>", true, "", "0",
       "b", ""},
      {"file info without path keeps what came before", Kind::FileInfo, "9",
       "<file_offset>3</file_offset><file_name>c</file_name>", false, "", "3", "c", ""},
      {"file info without offset", Kind::FileInfo, "9", "<file_name>c</file_name><file_path>/</file_path>",
       false, "", "", "", ""},
      {"upload accepted with result tags", Kind::Upload, nullptr,
       "<code>0000</code><file_offset>10</file_offset><file_session>abc</file_session>", true, "0000",
       "10", "", "abc"},
      {"upload keeps an earlier offset", Kind::Upload, "7", "<code>0000</code>", true, "0000", "7", "",
       ""},
      {"upload code in capitals", Kind::Upload, "7", "<CODE>0000</CODE><file_offset>1</file_offset>",
       false, "", "7", "", ""},
      {"upload closing tag first", Kind::Upload, nullptr, "</code><code>0000</code>", true,
       "0000</code>", "", "", ""},
      {"upload refused", Kind::Upload, nullptr, "<code>1004</code><user_msg>no</user_msg>", true,
       "1004", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table;
    if (c.before) table["file_offset"] = c.before;
    EXPECT_EQ(ULPModuleThread::ParseAnswer(c.text, c.kind, table), c.usable);
    EXPECT_EQ(ULPModuleThread::Lookup(table, "code"), c.code);
    EXPECT_EQ(ULPModuleThread::Lookup(table, "FILE_OFFSET"), c.offset);
    EXPECT_EQ(ULPModuleThread::Lookup(table, "file_name"), c.fileName);
    EXPECT_EQ(ULPModuleThread::Lookup(table, "file_session"), c.session);
  }
}

// Every tag of the result is kept, so the per-file report can carry it.
TEST(UploadAnswer, UploadAnswerKeepsEveryResultTag) {
  wxString text = "<code>0000</code>";
  for (const char* tag : UploadFileResult::kTags)
    if (wxString(tag) != "code") text += wxString::Format("<%s>v-%s</%s>", tag, tag, tag);
  Table table;
  ASSERT_TRUE(ULPModuleThread::ParseAnswer(text, Kind::Upload, table));
  for (const char* tag : UploadFileResult::kTags) {
    if (wxString(tag) == "code") continue;
    EXPECT_EQ(ULPModuleThread::Lookup(table, tag), wxString("v-") + tag) << tag;
  }
}

}  // namespace
