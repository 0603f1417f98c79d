// The bridge's own rules, without a browser: the framing, which origins it
// serves, what a page may put in a job (the module's own job readers read
// what the bridge writes), and a session that refuses before anything
// reaches a module.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "BridgeJob.h"
#include "BridgeSession.h"
#include "FilePicker.h"
#include "NativeFraming.h"
#include "OriginPolicy.h"
#include "download/DownloadJob.h"
#include "hostlink/StringCatalog.h"
#include "json/JsonReader.h"
#include "upload/UploadJob.h"

namespace {

std::string Framed(const std::string& body, std::uint32_t length) {
  char head[4];
  std::memcpy(head, &length, 4);
  return std::string(head, 4) + body;
}
std::string Framed(const std::string& body) { return Framed(body, static_cast<std::uint32_t>(body.size())); }

using Read = NativeFraming::Read;

struct FrameCase {
  const char* name;
  std::string stream;
  std::vector<std::pair<Read, std::string>> reads;  // until End or Cut
};

TEST(NativeFraming, ReadsWhatBrowsersSendAndStaysInStepAfterAnOverlongMessage) {
  const FrameCase cases[] = {
      {"two messages", Framed("{\"a\":1}") + Framed("[]"), {{Read::Message, "{\"a\":1}"}, {Read::Message, "[]"}, {Read::End, ""}}},
      {"nothing", "", {{Read::End, ""}}},
      {"empty message", Framed(""), {{Read::Message, ""}, {Read::End, ""}}},
      {"cut length", std::string("\x05\x00", 2), {{Read::Cut, ""}}},
      {"cut body", Framed("{\"a\"", 10), {{Read::Cut, ""}}},
      {"over the limit, then one", Framed(std::string(65, 'x')) + Framed("{}"), {{Read::TooLong, ""}, {Read::Message, "{}"}, {Read::End, ""}}},
      {"over the limit and cut", Framed("xx", 1000), {{Read::Cut, ""}}},
  };
  const NativeFraming framing(64, 64);
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.stream);
    for (const auto& want : c.reads) {
      std::string message;
      ASSERT_EQ(framing.ReadMessage(in, &message), want.first);
      if (want.first == Read::Message) {
        EXPECT_EQ(message, want.second);
      }
    }
  }
}

TEST(NativeFraming, WritesTheLengthInTheMachinesOrderAndNothingOverTheLimit) {
  const NativeFraming framing(64, 8);
  std::ostringstream out;
  ASSERT_TRUE(framing.WriteMessage(out, "{\"k\":1}"));
  EXPECT_EQ(out.str(), Framed("{\"k\":1}"));
  EXPECT_FALSE(framing.WriteMessage(out, "{\"k\":123}"));
  EXPECT_EQ(out.str(), Framed("{\"k\":1}"));
}

TEST(OriginPolicy, CanonicalFormOrRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Files.Example.COM", "https://files.example.com"},
      {"https://files.example.com/", "https://files.example.com"},
      {"https://files.example.com:443", "https://files.example.com"},
      {"https://files.example.com:8443", "https://files.example.com:8443"},
      {"HTTPS://xn--9n2bp8q.example", "https://xn--9n2bp8q.example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.4.5.6", "http://127.4.5.6"},
      {"http://localhost:80", "http://localhost"},
      {"http://[::1]:5173", "http://[::1]:5173"},
      {"https://[2001:db8::1]", "https://[2001:db8::1]"},
      // Plain http leaves the machine: refused.
      {"http://files.example.com", ""},
      {"http://128.0.0.1", ""},
      {"http://127.0.0.1.evil.example", ""},
      {"http://localhost.evil.example", ""},
      // Not origins, or not ones a page can have.
      {"https://files.example.com/upload", ""},
      {"https://user@files.example.com", ""},
      {"https://files.example.com:0", ""},
      {"https://files.example.com:65536", ""},
      {"https://files.example.com:", ""},
      {"https://*.example.com", ""},
      {"https://", ""},
      {"file://", ""},
      {"chrome-extension://abcdef", ""},
      {"null", ""},
      {"https://exa mple.com", ""},
      {"https://파일.example", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginPolicy::Canonical(c.first), c.second) << c.first;
}

TEST(OriginPolicy, AllowsExactlyTheListedSchemeHostAndPort) {
  OriginPolicy policy;
  std::vector<std::string> refused;
  policy.AddLines("# the integrator's sites\r\n  https://files.example.com/ \n\nhttp://127.0.0.1:8080\n"
                  "http://files.example.com\nnot an origin\n",
                  &refused);
  EXPECT_EQ(refused, (std::vector<std::string>{"http://files.example.com", "not an origin"}));
  for (const char* allowed : {"https://files.example.com", "https://FILES.example.com:443", "http://127.0.0.1:8080"})
    EXPECT_TRUE(policy.Allows(allowed)) << allowed;
  for (const char* other : {"https://files.example.com:8443", "http://files.example.com", "https://a.files.example.com",
                            "https://files.example.com.evil.example", "https://example.com", "http://127.0.0.1:8081",
                            "http://localhost:8080", "http://127.0.0.1", ""})
    EXPECT_FALSE(policy.Allows(other)) << other;
}

JsonValue Json(const std::string& text) {
  JsonReader reader;
  JsonValue value;
  EXPECT_TRUE(reader.Parse(text, value)) << text;
  return value;
}

class BridgeJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    PickedFile a{"/home/user/여름 사진.jpg", "여름 사진.jpg", 524288};
    PickedFile b{"/home/user/report.txt", "report.txt", 17};
    tokenA = tokens.Add(a);
    tokenB = tokens.Add(b);
  }
  std::string Upload(const std::string& extra, const std::string& files) {
    return "{\"action\":\"https://files.example.com/upload\"" + extra + ",\"files\":" + files + "}";
  }
  FileTokens tokens;
  std::string tokenA, tokenB;
};

TEST_F(BridgeJobTest, TokensAreLongRandomAndKnownOnlyToTheirTable) {
  EXPECT_EQ(tokenA.size(), 32u);
  EXPECT_NE(tokenA, tokenB);
  EXPECT_NE(tokens.Find(tokenA), nullptr);
  FileTokens other;
  EXPECT_EQ(other.Find(tokenA), nullptr);
}

TEST_F(BridgeJobTest, TheModuleReadsTheUploadAsTheUserChoseIt) {
  ModuleJob job;
  JobRefusal refusal;
  ASSERT_TRUE(BridgeJob::Upload(Json(Upload(",\"language\":\"ko\",\"completeUrl\":\"https://files.example.com/report\","
                                            "\"cookie\":\"s=1\",\"targetPath\":\"/in\",\"pieceSize\":1048576,"
                                            "\"postData\":[{\"name\":\"user\",\"value\":\"김\"}],\"concurrentFiles\":2",
                                            "[{\"token\":\"" + tokenA + "\"},{\"token\":\"" + tokenB + "\"}]")),
                                tokens, &job, &refusal));
  EXPECT_EQ(job.product, "QuenUL");
  EXPECT_EQ(job.language, "ko");
  UploadJob parsed;
  ASSERT_TRUE(parsed.Parse(wxString::FromUTF8(job.text))) << job.text;
  ASSERT_EQ(parsed.files.size(), 2u);
  EXPECT_EQ(parsed.files[0].path, wxString::FromUTF8("/home/user/여름 사진.jpg"));
  EXPECT_EQ(parsed.files[0].size, 524288);
  EXPECT_EQ(parsed.files[1].path, "/home/user/report.txt");
  EXPECT_EQ(parsed.files[1].action, "https://files.example.com/upload");
  EXPECT_EQ(parsed.files[1].cookie, "s=1");
  EXPECT_EQ(parsed.files[1].targetPath, "/in");
  EXPECT_EQ(parsed.settings.pieceSize, 1048576);
  EXPECT_EQ(parsed.settings.completeUrl, "https://files.example.com/report");
  EXPECT_EQ(parsed.settings.concurrentFiles, 2);
  ASSERT_EQ(parsed.postData.size(), 1u);
  EXPECT_EQ(parsed.postData[0].second, wxString::FromUTF8("김"));
}

TEST_F(BridgeJobTest, TheModuleReadsTheDownloadWithItsOwnFolderLeftToTheUser) {
  ModuleJob job;
  JobRefusal refusal;
  ASSERT_TRUE(BridgeJob::Download(Json("{\"files\":[{\"url\":\"https://files.example.com/a.bin\",\"name\":\"자료.zip\","
                                       "\"size\":10485760},{\"url\":\"http://127.0.0.1:8080/b\",\"name\":\"b\"}]}"),
                                  &job, &refusal));
  DownloadJob parsed;
  ASSERT_TRUE(DownloadJob::Parse(wxString::FromUTF8(job.text), parsed)) << job.text;
  ASSERT_EQ(parsed.files.size(), 2u);
  EXPECT_EQ(parsed.files[0].name, wxString::FromUTF8("자료.zip"));
  EXPECT_EQ(parsed.files[0].size, 10485760);
  EXPECT_EQ(parsed.files[1].url, "http://127.0.0.1:8080/b");
  EXPECT_TRUE(parsed.settings.setFolder.empty());
}

struct Refused {
  const char* name;
  bool upload;
  std::string job;  // TOKEN stands for a token of the user's choice
  bridge::ErrorCode code;
  const char* field;
};

TEST_F(BridgeJobTest, RefusesWhatAPageMayNotSet) {
  using bridge::ErrorCode;
  const std::string ok = "\"action\":\"https://h/up\"";
  const std::string file = "[{\"token\":\"TOKEN\"}]";
  const Refused cases[] = {
      {"a path beside the token", true, "{" + ok + ",\"files\":[{\"token\":\"TOKEN\",\"path\":\"/etc/passwd\"}]}", ErrorCode::PathNotAllowed, "files[0].path"},
      {"a path instead of a token", true, "{" + ok + ",\"files\":[{\"path\":\"/etc/passwd\"}]}", ErrorCode::PathNotAllowed, "files[0].path"},
      {"a path for the whole job", true, "{" + ok + ",\"localPath\":\"/home\",\"files\":" + file + "}", ErrorCode::PathNotAllowed, "localPath"},
      {"a token of no choice", true, "{" + ok + ",\"files\":[{\"token\":\"00000000000000000000000000000000\"}]}", ErrorCode::UnknownToken, "files[0].token"},
      {"a token that is a number", true, "{" + ok + ",\"files\":[{\"token\":7}]}", ErrorCode::UnknownToken, "files[0].token"},
      {"no files", true, "{" + ok + ",\"files\":[]}", ErrorCode::TooManyFiles, "files"},
      {"no upload page", true, "{\"files\":" + file + "}", ErrorCode::BadField, "action"},
      {"an upload page of another scheme", true, "{\"action\":\"file:///etc/passwd\",\"files\":" + file + "}", ErrorCode::BadField, "action"},
      {"a report address with a line break", true, "{" + ok + ",\"completeUrl\":\"https://h/r\\r\\nX: y\",\"files\":" + file + "}", ErrorCode::BadField, "completeUrl"},
      {"a cookie with a line break", true, "{" + ok + ",\"cookie\":\"a=1\\nb\",\"files\":" + file + "}", ErrorCode::BadField, "cookie"},
      {"a cookie too long", true, "{" + ok + ",\"cookie\":\"" + std::string(BridgeJob::kMaxCookieLength + 1, 'c') + "\",\"files\":" + file + "}", ErrorCode::BadField, "cookie"},
      {"pieces too small", true, "{" + ok + ",\"pieceSize\":1024,\"files\":" + file + "}", ErrorCode::BadField, "pieceSize"},
      {"pieces as text", true, "{" + ok + ",\"pieceSize\":\"2097152\",\"files\":" + file + "}", ErrorCode::BadField, "pieceSize"},
      {"nine files at once", true, "{" + ok + ",\"concurrentFiles\":9,\"files\":" + file + "}", ErrorCode::BadField, "concurrentFiles"},
      {"a form field of the protocol's own", true, "{" + ok + ",\"postData\":[{\"name\":\"_action\",\"value\":\"x\"}],\"files\":" + file + "}", ErrorCode::BadField, "postData[0].name"},
      {"a charset that is no name", true, "{" + ok + ",\"charset\":\"UTF-8; x\",\"files\":" + file + "}", ErrorCode::BadField, "charset"},
      {"another language", true, "{" + ok + ",\"language\":\"de\",\"files\":" + file + "}", ErrorCode::BadField, "language"},
      {"a module setting", true, "{" + ok + ",\"VelaCloseMode\":\"2\",\"files\":" + file + "}", ErrorCode::BadField, "VelaCloseMode"},
      {"a save folder", false, "{\"folder\":\"/home/user/.config/autostart\",\"files\":[{\"url\":\"https://h/a\",\"name\":\"a\"}]}", ErrorCode::FolderNotAllowed, "folder"},
      {"the module's folder key", false, "{\"SetFolder\":\"C:\\\\Users\",\"files\":[{\"url\":\"https://h/a\",\"name\":\"a\"}]}", ErrorCode::FolderNotAllowed, "SetFolder"},
      {"a folder for one file", false, "{\"files\":[{\"url\":\"https://h/a\",\"name\":\"a\",\"path\":\"/tmp\"}]}", ErrorCode::FolderNotAllowed, "files[0].path"},
      {"a name with folders", false, "{\"files\":[{\"url\":\"https://h/a\",\"name\":\".config/autostart/x.desktop\"}]}", ErrorCode::PathNotAllowed, "files[0].name"},
      {"a name with a backslash", false, "{\"files\":[{\"url\":\"https://h/a\",\"name\":\"..\\\\x.bat\"}]}", ErrorCode::PathNotAllowed, "files[0].name"},
      {"a name that is dots", false, "{\"files\":[{\"url\":\"https://h/a\",\"name\":\"..\"}]}", ErrorCode::PathNotAllowed, "files[0].name"},
      {"a negative size", false, "{\"files\":[{\"url\":\"https://h/a\",\"name\":\"a\",\"size\":-1}]}", ErrorCode::BadField, "files[0].size"},
      {"a download without address", false, "{\"files\":[{\"name\":\"a\"}]}", ErrorCode::BadField, "files[0].url"},
      {"too many files", false, "{\"files\":[" + [] {
         std::string list;
         for (std::size_t i = 0; i <= BridgeJob::kMaxFiles; ++i) list += std::string(i ? "," : "") + "{\"url\":\"https://h/a\",\"name\":\"a\"}";
         return list;
       }() + "]}", ErrorCode::TooManyFiles, "files"},
      {"a job that is no object", false, "[]", ErrorCode::BadField, "job"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.job;
    for (std::size_t at; (at = text.find("TOKEN")) != std::string::npos;) text.replace(at, 5, tokenA);
    ModuleJob job;
    JobRefusal refusal;
    const bool built = c.upload ? BridgeJob::Upload(Json(text), tokens, &job, &refusal)
                                : BridgeJob::Download(Json(text), &job, &refusal);
    ASSERT_FALSE(built);
    EXPECT_EQ(bridge::CodeText(refusal.code), std::string(bridge::CodeText(c.code)));
    EXPECT_EQ(refusal.field, c.field);
    EXPECT_TRUE(job.text.empty());
  }
}

// Stands in for the user at the file dialog.
class ChosenFiles : public FilePicker {
public:
  explicit ChosenFiles(std::vector<PickedFile> files) : m_files(std::move(files)) {}
  bool Pick(bool, const std::string& title, std::vector<PickedFile>* files) override {
    titles.push_back(title);
    *files = m_files;
    return true;
  }
  std::vector<std::string> titles;

private:
  std::vector<PickedFile> m_files;
};

class BridgeSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBuiltInCatalogs(*StringCatalog::Get());
    policy.Add("https://files.example.com");
  }
  void TearDown() override { delete StringCatalog::Get(); }

  std::unique_ptr<BridgeSession> Session(FilePicker& picker) {
    return std::make_unique<BridgeSession>(
        policy, picker,
        [this](Product) {
          ++modulesStarted;
          return nullptr;
        },
        [this](const std::string& m) { answers.push_back(Json(m)); });
  }

  OriginPolicy policy;
  std::vector<JsonValue> answers;
  int modulesStarted = 0;
};

TEST_F(BridgeSessionTest, RefusesBeforeAnyModuleStartsAndSaysWhyInBothLanguages) {
  using bridge::ErrorCode;
  ChosenFiles picker({});
  auto session = Session(picker);
  const std::string from = ",\"origin\":\"https://files.example.com\"";
  const struct {
    std::string message;
    const char* code;
    const char* id;  // as it comes back; "" for null
  } cases[] = {
      {"{\"type\":\"hello\",\"id\":\"q1\",\"versions\":[1],\"origin\":\"https://evil.example\"}", "origin-not-allowed", "q1"},
      {"{\"type\":\"hello\",\"id\":\"q2\",\"versions\":[1]}", "origin-not-allowed", "q2"},
      {"{\"type\":\"hello\",\"id\":\"q3\",\"versions\":[1],\"origin\":\"http://files.example.com\"}", "origin-not-allowed", "q3"},
      {"{\"type\":\"hello\",\"id\":\"q4\",\"versions\":[2,3]" + from + "}", "unsupported-version", "q4"},
      {"{\"type\":\"hello\",\"id\":\"q5\",\"versions\":[\"1\"]" + from + "}", "unsupported-version", "q5"},
      {"{\"type\":\"delete-files\",\"id\":\"q6\"" + from + "}", "unknown-type", "q6"},
      {"{\"type\":\"status\"" + from + "}", "bad-message", ""},
      {"{\"type\":\"status\",\"id\":{\"a\":1}" + from + "}", "bad-message", ""},
      {"not json", "bad-message", ""},
      {"{\"type\":\"upload\",\"id\":\"q7\",\"job\":{\"action\":\"https://h/\",\"files\":[{\"path\":\"/etc/passwd\"}]}" + from + "}", "path-not-allowed", "q7"},
      {"{\"type\":\"download\",\"id\":\"q8\",\"job\":{\"folder\":\"/tmp\",\"files\":[{\"url\":\"https://h/a\",\"name\":\"a\"}]}" + from + "}", "folder-not-allowed", "q8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    answers.clear();
    session->Handle(c.message);
    ASSERT_EQ(answers.size(), 1u);
    const JsonValue& a = answers[0];
    EXPECT_EQ(a["type"].AsText(), "error");
    EXPECT_EQ(a["code"].AsText(), c.code);
    EXPECT_EQ(a["id"].IsNull() ? "" : a["id"].AsText(), c.id);
    EXPECT_FALSE(a["text"]["en"].AsText().empty());
    EXPECT_FALSE(a["text"]["ko"].AsText().empty());
    EXPECT_NE(a["text"]["en"].AsText(), a["text"]["ko"].AsText());
  }
  EXPECT_EQ(modulesStarted, 0);
  EXPECT_TRUE(picker.titles.empty());
}

TEST_F(BridgeSessionTest, ServesOneOriginAndItsOwnTokensOnly) {
  policy.Add("https://other.example.com");
  ChosenFiles picker({{"/home/user/a.txt", "a.txt", 3}});
  auto session = Session(picker);
  session->Handle("{\"type\":\"hello\",\"id\":1,\"versions\":[1],\"origin\":\"https://files.example.com\"}");
  session->Handle("{\"type\":\"pick-files\",\"id\":2,\"language\":\"ko\",\"origin\":\"https://files.example.com\"}");
  session->Handle("{\"type\":\"status\",\"id\":3,\"origin\":\"https://other.example.com\"}");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["type"].AsText(), "hello");
  EXPECT_EQ(answers[0]["version"].AsText(), "1");
  EXPECT_EQ(answers[0]["id"].AsText(), "1");
  EXPECT_EQ(picker.titles, std::vector<std::string>{"보낼 파일 선택"});
  const JsonValue& picked = answers[1]["files"][0];
  EXPECT_EQ(picked["name"].AsText(), "a.txt");
  EXPECT_EQ(picked["size"].AsText(), "3");
  EXPECT_FALSE(picked.HasMember("path"));
  EXPECT_EQ(answers[2]["code"].AsText(), "origin-changed");
  const std::string token = picked["token"].AsText();

  // Another connection (another page, or this one reloaded) cannot use it.
  answers.clear();
  auto other = Session(picker);
  other->Handle("{\"type\":\"upload\",\"id\":4,\"origin\":\"https://files.example.com\",\"job\":{\"action\":\"https://h/\","
                "\"files\":[{\"token\":\"" + token + "\"}]}}");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["code"].AsText(), "unknown-token");
  EXPECT_EQ(answers[0]["field"].AsText(), "job.files[0].token");
  EXPECT_EQ(modulesStarted, 0);
}

}  // namespace
