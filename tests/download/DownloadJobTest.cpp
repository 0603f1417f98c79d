// Reading a download job: settings, files, and the texts that are ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/DownloadJob.h"
#include "support/ConcurrentFilesCases.h"

namespace {

// Converts a UTF-8 C string to wxString, so expected texts compare with the parsed ones.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

// One row per job text. The setting fields are checked only when `accepted` is true; "null" is the
// expected text for an absent string field.
struct JobCase {
  const char* what;
  const char* text;
  bool accepted;
  std::int32_t blockSize;
  const char* userAgent;
  bool fileSizeQuery;
  bool autoClose;
  std::int32_t closeMode;
  const char* setFolder;
  std::size_t fileCount;
};

// The block size comes from DownloadReadBlockSize when it is positive, otherwise from
// FileBufferSize when that is positive, otherwise from kDefaultBlockSize. For example, "0" with
// "65536" gives 65536, and "-5" with "0" gives the default. Numbers read from text or from JSON
// numbers, while booleans count only as JSON booleans. A job is refused if its product differs
// (case counts), if the reader reports an error, or if the text is empty.
const JobCase kJobCases[] = {
    {"full job", R"({"product":"QuenDL","property":[{"DownloadReadBlockSize":"4096","FileBufferSize":"65536",
      "useragent":"UA/1","UseFileSizeQueryString":true,"ProgramTitle":"T","DownloadCompleteURL":"http://r/",
      "VelaAutoClose":true,"VelaCloseMode":"2","SetFolder":"/tmp/x"}],"files":[{"url":"u","name":"n","size":"5"}]})",
     true, 4096, "UA/1", true, true, 2, "/tmp/x", 1},
    {"block size 0 takes the file buffer size",
     R"({"product":"QuenDL","property":[{"DownloadReadBlockSize":"0","FileBufferSize":"65536"}],"files":[]})",
     true, 65536, "null", false, false, 0, "null", 0},
    {"numbers as JSON numbers", R"({"product":"QuenDL","property":[{"DownloadReadBlockSize":8192,"VelaCloseMode":1}]})",
     true, 8192, "null", false, false, 1, "null", 0},
    {"no positive size anywhere: the default block",
     R"({"product":"QuenDL","property":[{"DownloadReadBlockSize":"-5","FileBufferSize":"0"}]})",
     true, DownloadJobSettings::kDefaultBlockSize, "null", false, false, 0, "null", 0},
    {"property as a plain object reads an empty element",
     R"({"product":"QuenDL","property":{"useragent":"UA","VelaCloseMode":"1"},"files":[{"url":"u"}]})",
     true, DownloadJobSettings::kDefaultBlockSize, "null", false, false, 0, "null", 1},
    {"booleans given as text are false",
     R"({"product":"QuenDL","property":[{"UseFileSizeQueryString":"true","VelaAutoClose":"1"}]})",
     true, DownloadJobSettings::kDefaultBlockSize, "null", false, false, 0, "null", 0},
    {"comments are fine", "/* job */ {\"product\":\"QuenDL\", // the module\n \"files\":[{\"name\":\"a\"},{\"name\":\"b\"}]}",
     true, DownloadJobSettings::kDefaultBlockSize, "null", false, false, 0, "null", 2},
    {"files not an array add nothing", R"({"product":"QuenDL","files":{"url":"u"}})",
     true, DownloadJobSettings::kDefaultBlockSize, "null", false, false, 0, "null", 0},
    {"another product is ignored", R"({"product":"QuenUL","files":[{"url":"u"}]})",
     false, 0, "", false, false, 0, "", 0},
    {"product in another case is ignored", R"({"product":"quendl","files":[]})",
     false, 0, "", false, false, 0, "", 0},
    {"a reader error is ignored", R"({"product":"QuenDL","files":[{"url": bare}]})",
     false, 0, "", false, false, 0, "", 0},
    {"empty text is ignored", "", false, 0, "", false, false, 0, "", 0},
};

// A failed ASSERT inside this loop ends the whole test, not only the current case.
TEST(DownloadJob, SettingsAndFileCountsByCase) {
  for (const JobCase& c : kJobCases) {
    SCOPED_TRACE(c.what);
    DownloadJob job;
    job.settings.blockSize = 0;  // untouched when refused
    // When Parse returns false, the job must stay as it was: blockSize keeps the 0 set above and
    // no files are added.
    ASSERT_EQ(DownloadJob::Parse(W(c.text), job), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(job.settings.blockSize, 0);
      EXPECT_TRUE(job.files.empty());
      continue;
    }
    EXPECT_EQ(job.settings.blockSize, c.blockSize);
    EXPECT_EQ(job.settings.userAgent, W(c.userAgent));
    EXPECT_EQ(job.settings.useFileSizeQuery, c.fileSizeQuery);
    EXPECT_EQ(job.settings.autoClose, c.autoClose);
    EXPECT_EQ(job.settings.closeMode, c.closeMode);
    EXPECT_EQ(job.settings.setFolder, W(c.setFolder));
    EXPECT_EQ(job.files.size(), c.fileCount);
  }
}

TEST(DownloadJob, FileFieldsKeepTheirTextFormAndSizesTheirDigits) {
  DownloadJob job;
  ASSERT_TRUE(DownloadJob::Parse(W(R"({"product":"QuenDL","files":[
      {"url":"http://h/a?id=7","name":"docs/a/report.pdf","size":"6000000000","cookie":"sid=1","charset":"UTF-8"},
      {"url":"http://h/b","name":"\uD30C\uC77C.txt","size":"12abc"},
      {"name":"c","size":"x"}]})"),
                                   job));
  ASSERT_EQ(job.files.size(), 3u);
  EXPECT_EQ(job.files[0].name, "docs/a/report.pdf");
  EXPECT_EQ(job.files[0].size, 6000000000LL) << "sizes above 4 GiB stay whole";
  EXPECT_EQ(job.files[0].cookie, "sid=1");
  // A size takes its leading digits and drops the rest, so "12abc" gives 12 and "x" gives 0.
  EXPECT_EQ(job.files[1].size, 12);
  EXPECT_EQ(job.files[1].name, W("\xED\x8C\x8C\xEC\x9D\xBC.txt"));
  // An absent cookie reads "null", which is not empty: the request carries it.
  EXPECT_EQ(job.files[1].cookie, "null");
  // An absent url reads "null", like every other absent text field.
  EXPECT_EQ(job.files[2].url, "null");
  EXPECT_EQ(job.files[2].size, 0);
}

// How many files move at once: 1 to 8, whatever the job says.
TEST(DownloadJob, ConcurrentFilesFromOneToEight) {
  for (const ConcurrentFilesCase& c : ConcurrentFilesCases()) {
    SCOPED_TRACE(c.property);
    DownloadJob job;
    // Each case's property text is wrapped in the smallest job that is accepted.
    const std::string text = std::string(R"({"product":"QuenDL","property":[{)") + c.property + "}]}";
    ASSERT_TRUE(DownloadJob::Parse(W(text.c_str()), job));
    EXPECT_EQ(job.settings.concurrentFiles, c.files);
  }
}

// The name after the last '/' or '\\' is returned. With no separator the whole text is returned,
// and a trailing separator gives an empty name.
TEST(DownloadJob, DisplayNameIsTheLastComponent) {
  EXPECT_EQ(DownloadJob::DisplayName("docs/a/report.pdf"), "report.pdf");
  EXPECT_EQ(DownloadJob::DisplayName("docs\\a\\report.pdf"), "report.pdf");
  EXPECT_EQ(DownloadJob::DisplayName("report.pdf"), "report.pdf");
  EXPECT_EQ(DownloadJob::DisplayName("dir/"), "");
}

}  // namespace

namespace {

// A job of `files` entries whose url is `urlChars` characters long.
std::string JobOf(std::size_t files, std::size_t urlChars, const std::string& padding = "") {
  // The padding goes before "files", so a test can make the whole text long without touching any
  // file entry.
  std::string text = R"({"product":"QuenDL",)" + padding + R"("files":[)";
  const std::string url(urlChars, 'u');
  // A comma goes before every entry except the first.
  for (std::size_t i = 0; i < files; ++i) text += std::string(i ? "," : "") + R"({"url":")" + url + R"(","name":"n"})";
  return text + "]}";
}

// Past any limit the job is refused whole and says why; at each limit it
// is taken.
TEST(DownloadJob, LimitsRefuseTheWholeJob) {
  // Each limit is tried at its edge: exactly kMaxFiles files, or a field of exactly
  // kMaxFieldChars, is accepted, and one more is refused.
  const std::size_t files = JobLimits::kMaxFiles, field = JobLimits::kMaxFieldChars;
  struct Case {
    const char* what;
    std::string text;
    JobLimitBreach refusal;
  };
  // The padding alone holds kMaxJobChars characters, so the whole text is surely over the limit.
  // The test expects TooLong as the reason, not FieldTooLong.
  const std::string longPadding = "\"x\":\"" + std::string(JobLimits::kMaxJobChars, 'p') + "\",";
  const std::vector<Case> cases = {
      {"most files", JobOf(files, 10), JobLimitBreach::None},
      {"one file too many", JobOf(files + 1, 10), JobLimitBreach::TooManyFiles},
      {"longest field", JobOf(1, field), JobLimitBreach::None},
      {"a field one too long", JobOf(1, field + 1), JobLimitBreach::FieldTooLong},
      {"a too long title", R"({"product":"QuenDL","property":[{"ProgramTitle":")" + std::string(field + 1, 't') +
                               R"("}],"files":[]})", JobLimitBreach::FieldTooLong},
      {"the whole text too long", JobOf(1, 10, longPadding), JobLimitBreach::TooLong},
      {"not a job", "{", JobLimitBreach::NotAJob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadJob job;
    // The title is set beforehand so the test can see that a refused job changes no setting.
    job.settings.programTitle = "before";
    // `why` starts as NotAJob, so reading None after a success shows that Parse writes the reason
    // on success too.
    JobLimitBreach why = JobLimitBreach::NotAJob;
    EXPECT_EQ(DownloadJob::Parse(wxString::FromUTF8(c.text.data(), c.text.size()), job, &why),
              c.refusal == JobLimitBreach::None);
    EXPECT_EQ(why, c.refusal);
    if (c.refusal != JobLimitBreach::None) {
      EXPECT_EQ(job.settings.programTitle, "before");
      EXPECT_TRUE(job.files.empty());
    }
  }
}

}  // namespace
