// Reading an upload job: the text form of values, leading-digit integers,
// the resume rule, the fallbacks for unusable sizes, files and post data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConcurrentFilesCases.h"
#include "upload/UploadJob.h"

namespace {

// Decodes the bytes explicitly as UTF-8 with their length, so the non-ASCII path in the
// file-entries test reaches wxString intact whatever the locale's own conversion is.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// A job with the given "property" value and no files.
wxString JobWithProperty(const std::string& property) {
  // The property text is spliced in raw, not quoted, so each case supplies its own JSON (an array,
  // an object or null), and the empty files array leaves only the settings to check.
  return W("{\"product\":\"QuenUL\",\"property\":" + property + ",\"files\":[]}");
}

// Each case reads its settings from the first element of the property array alone; later elements
// are ignored, as the "Resume":"false" element in the first case shows.
TEST(UploadJob, SettingsFromTheFirstPropertyElement) {
  // Expectations double as the defaults: resume false, piece size kDefaultPieceSize, buffer 8192,
  // texts "null" and close mode 0 whenever a key is absent or unusable.
  struct Case {
    const char* name;
    std::string property;
    bool resume;
    // Leading digits past 32 bits clamp to 2147483647 rather than wrap (the 99999999999 case),
    // while zero or a negative value falls back to the default.
    std::int32_t pieceSize;
    std::int32_t bufferSize;
    // An absent text key reads as the four letters "null", but an explicitly empty string stays
    // empty, as the empty-title case shows.
    const char* userAgent;
    const char* title;
    std::int32_t closeMode;
  } cases[] = {
      {"all given", R"([{"Resume":"true","UploadDataSize":"1048576","FileBufferSize":"4096",
         "useragent":"UA/1","ProgramTitle":"Sending","CompleteURL":"http://h/c","VelaCloseMode":"2"},
         {"Resume":"false"}])",
       true, 1048576, 4096, "UA/1", "Sending", 2},
      // Not an array: read from an empty element.
      {"property object", R"({"Resume":"true","UploadDataSize":"1024"})", false,
       UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"absent property", "null", false, UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"resume JSON true", R"([{"Resume":true}])", true, UploadJobSettings::kDefaultPieceSize, 8192,
       "null", "null", 0},
      {"resume TRUE and blank", R"([{"Resume":"TRUE "}])", true,
       UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"resume True prefix", R"([{"Resume":"Truely"}])", true, UploadJobSettings::kDefaultPieceSize,
       8192, "null", "null", 0},
      {"resume Y", R"([{"Resume":"Y"}])", false, UploadJobSettings::kDefaultPieceSize, 8192, "null",
       "null", 0},
      {"resume leading blank", R"([{"Resume":" true"}])", false,
       UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"resume 1", R"([{"Resume":1}])", false, UploadJobSettings::kDefaultPieceSize, 8192, "null",
       "null", 0},
      {"digits then letters", R"([{"UploadDataSize":"524288KB","FileBufferSize":"16384x"}])", false,
       524288, 16384, "null", "null", 0},
      {"numbers as JSON integers", R"([{"UploadDataSize":65536,"VelaCloseMode":1}])", false, 65536,
       8192, "null", "null", 1},
      // Unusable sizes: a piece must carry bytes, a read must read.
      {"zero sizes", R"([{"UploadDataSize":"0","FileBufferSize":"0"}])", false,
       UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"negative sizes", R"([{"UploadDataSize":"-7","FileBufferSize":-1}])", false,
       UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"piece size over 32 bits", R"([{"UploadDataSize":"99999999999"}])", false, 2147483647, 8192,
       "null", "null", 0},
      {"close mode text", R"([{"VelaCloseMode":"abc"}])", false,
       UploadJobSettings::kDefaultPieceSize, 8192, "null", "null", 0},
      {"empty title", R"([{"ProgramTitle":""}])", false, UploadJobSettings::kDefaultPieceSize, 8192,
       "null", "", 0},
  };
  // A fresh UploadJob per case keeps one case's settings from carrying into the next; the trace
  // names the case in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadJob job;
    // ASSERT_TRUE returns from the whole test, so one refused parse stops every later case from
    // being checked.
    ASSERT_TRUE(job.Parse(JobWithProperty(c.property)));
    EXPECT_EQ(job.settings.resume, c.resume);
    EXPECT_EQ(job.settings.pieceSize, c.pieceSize);
    EXPECT_EQ(job.settings.fileBufferSize, c.bufferSize);
    EXPECT_EQ(job.settings.userAgent, c.userAgent);
    EXPECT_EQ(job.settings.programTitle, c.title);
    EXPECT_EQ(job.settings.closeMode, c.closeMode);
  }
}

// How many files move at once: 1 to 8, whatever the job says.
TEST(UploadJob, ConcurrentFilesFromOneToEight) {
  // The cases come from a shared support table, so the same 1-to-8 rule can be checked elsewhere
  // against the same inputs.
  for (const ConcurrentFilesCase& c : ConcurrentFilesCases()) {
    SCOPED_TRACE(c.property);
    UploadJob job;
    // Each case's fragment is a bare key and value, wrapped here as the only member of the first
    // element: a fragment k:v becomes [{k:v}].
    ASSERT_TRUE(job.Parse(JobWithProperty(std::string("[{") + c.property + "}]")));
    EXPECT_EQ(job.settings.concurrentFiles, c.files);
  }
}

// Parse returns whether the whole text is taken as a job; the counts are read only for taken jobs.
TEST(UploadJob, WholeJobs) {
  struct Case {
    const char* name;
    std::string text;
    bool taken;
    std::size_t files;
    std::size_t postData;
  } cases[] = {
      {"two files and post data",
       R"({"product":"QuenUL","property":[{}],"files":[{"path":"/a/1.bin","size":"1"},{"path":"/a/2.bin","size":"2"}],
          "PostDatas":[{"header":"sid","value":"7"},{"header":"k","value":"v"}]})",
       true, 2, 2},
      {"comments and TRUE in capitals",
       "// job\n{\"product\":\"QuenUL\", /* files */ \"files\":[{\"path\":\"x\",\"size\":\"1\"}],"
       "\"property\":[{\"Resume\":TRUE}]}",
       true, 1, 0},
      {"empty files", R"({"product":"QuenUL","files":[],"PostDatas":[{"header":"a","value":"b"}]})",
       true, 0, 1},
      {"files not an array", R"({"product":"QuenUL","files":{"path":"x"},"PostDatas":{"header":"a"}})",
       true, 0, 0},
      {"other product", R"({"product":"QuenDL","files":[{"path":"x"}]})", false, 0, 0},
      {"product in other case", R"({"product":"quenul","files":[{"path":"x"}]})", false, 0, 0},
      {"no product", R"({"files":[{"path":"x"}]})", false, 0, 0},
      {"JSON error", R"({"product":"QuenUL","files":[{"path":x}]})", false, 0, 0},
      {"empty text", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadJob job;
    EXPECT_EQ(job.Parse(W(c.text)), c.taken);
    // A refused job's lists are not checked here; the limits test checks that a refusal keeps
    // nothing.
    if (!c.taken) continue;
    EXPECT_EQ(job.files.size(), c.files);
    EXPECT_EQ(job.postData.size(), c.postData);
  }
}

// Sizes are read as 64-bit leading digits: 3221225472 survives past 32 bits, "12abc" gives 12, and
// a JSON -3 stays -3, with no fallback as piece sizes have.
TEST(UploadJob, FileEntriesKeepTheirTextsAndTakeTheirSizeFromLeadingDigits) {
  UploadJob job;
  ASSERT_TRUE(job.Parse(W(R"({"product":"QuenUL","files":[
    {"url":"http://h/app/page.html","action":"up.php","path":"C:\\docs\\report.pdf","size":"3221225472",
     "cookie":"sid=1","charset":"UTF-8","target_path":"/in"},
    {"path":"/home/u/파일.txt","size":"12abc"},
    {"size":-3}],
    "PostDatas":[{"header":"sid","value":"7"},{"value":"only"}]})")));
  ASSERT_EQ(job.files.size(), 3u);
  const UploadFileRecord& first = job.files[0];
  EXPECT_EQ(first.url, "http://h/app/page.html");
  EXPECT_EQ(first.action, "up.php");
  EXPECT_EQ(first.path, "C:\\docs\\report.pdf");
  // DisplayName splits at the backslash as well as the slash, so C:\docs\report.pdf gives
  // report.pdf.
  EXPECT_EQ(UploadJob::DisplayName(first.path), "report.pdf");
  EXPECT_EQ(first.size, 3221225472LL);
  EXPECT_EQ(first.cookie, "sid=1");
  EXPECT_EQ(first.charset, "UTF-8");
  EXPECT_EQ(first.targetPath, "/in");
  // A new record starts waiting, with nothing sent and no server name yet.
  EXPECT_EQ(first.status, STATUS_WAITING);
  EXPECT_EQ(first.done, 0);
  EXPECT_TRUE(first.serverName.empty());

  EXPECT_EQ(UploadJob::DisplayName(job.files[1].path), W("파일.txt"));
  EXPECT_EQ(job.files[1].size, 12);
  // Absent keys read "null": a "Cookie: null" header and a charset name
  // the builder does not know.
  EXPECT_EQ(job.files[1].cookie, "null");
  EXPECT_EQ(job.files[1].charset, "null");
  EXPECT_EQ(job.files[1].targetPath, "null");
  // The third entry has only a size, so its path is the text "null".
  EXPECT_EQ(job.files[2].path, "null");
  EXPECT_EQ(job.files[2].size, -3);

  ASSERT_EQ(job.postData.size(), 2u);
  EXPECT_EQ(job.postData[0], std::make_pair(wxString("sid"), wxString("7")));
  // A post field without a header keeps "null" as its name; pairs keep the order of the document.
  EXPECT_EQ(job.postData[1], std::make_pair(wxString("null"), wxString("only")));
}

}  // namespace

namespace {

// Past a limit of its own (files, extra fields, any one text) an upload
// job is refused whole, with nothing of it kept.
TEST(UploadJob, LimitsRefuseTheWholeJob) {
  // fields(n, valueChars) builds a PostDatas array of n entries whose values are valueChars
  // letters, e.g. fields(2, 3) gives two entries each with value "vvv".
  const auto fields = [](std::size_t n, std::size_t valueChars) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i)
      out += std::string(i ? "," : "") + R"({"header":"h","value":")" + std::string(valueChars, 'v') + R"("})";
    return out + "]";
  };
  // Wraps the given files and post data texts in a job with the accepted product and no property.
  const auto job = [](const std::string& files, const std::string& postData) {
    return R"({"product":"QuenUL","files":)" + files + R"(,"PostDatas":)" + postData + "}";
  };
  std::string manyFiles = "[";
  // The bound is inclusive, so the array holds kMaxFiles + 1 entries, one past the limit.
  for (std::size_t i = 0; i <= JobLimits::kMaxFiles; ++i) manyFiles += std::string(i ? "," : "") + R"({"path":"/p"})";
  manyFiles += "]";
  struct Case {
    const char* what;
    std::string text;
    JobLimitBreach refusal;
  };
  // Each limit is paired: exactly at it is accepted with no breach, one past it is refused with
  // the breach it reports; a path counts against the same character limit as a value.
  const std::vector<Case> cases = {
      {"most extra fields", job("[]", fields(JobLimits::kMaxPostFields, 10)), JobLimitBreach::None},
      {"longest value", job("[]", fields(1, JobLimits::kMaxFieldChars)), JobLimitBreach::None},
      {"one extra field too many", job("[]", fields(JobLimits::kMaxPostFields + 1, 1)), JobLimitBreach::TooManyFiles},
      {"a value one too long", job("[]", fields(1, JobLimits::kMaxFieldChars + 1)), JobLimitBreach::FieldTooLong},
      {"a path too long", job(R"([{"path":")" + std::string(JobLimits::kMaxFieldChars + 1, 'p') + R"("}])", "[]"),
       JobLimitBreach::FieldTooLong},
      {"one file too many", job(manyFiles, "[]"), JobLimitBreach::TooManyFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadJob parsed;
    // Parse succeeds exactly when no breach is expected, and refusal names the limit that was
    // passed.
    EXPECT_EQ(parsed.Parse(W(c.text)), c.refusal == JobLimitBreach::None);
    EXPECT_EQ(parsed.refusal, c.refusal);
    // On a refusal both lists are empty, so no part of a partly read job is kept.
    if (c.refusal != JobLimitBreach::None) {
      EXPECT_TRUE(parsed.files.empty());
      EXPECT_TRUE(parsed.postData.empty());
    }
  }
}

}  // namespace
