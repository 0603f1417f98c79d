#include "BridgeJob.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "FileTokens.h"
#include "json/JsonValue.h"
#include "json/JsonWriter.h"

using bridge::ErrorCode;

namespace {

constexpr const char* kFileBufferSize = "65536";
constexpr const char* kDownloadBlockSize = "65536";
constexpr const char* kCloseModeAsk = "0";

const std::set<std::string> kCommonFields = {"language", "title",   "completeUrl",
                                             "cookie",   "charset", "concurrentFiles"};
const std::set<std::string> kUploadFields = {"action", "targetPath", "postData", "pieceSize", "resume", "files"};
const std::set<std::string> kDownloadFields = {"useFileSizeQuery", "files"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool Contains(const std::string& text, const char* part) { return Lower(text).find(part) != std::string::npos; }

// Checks one job as it is read; the first refusal wins.
class Checker {
public:
  explicit Checker(JobRefusal* refusal) : m_refusal(refusal) {}

  bool Refuse(ErrorCode code, const std::string& field) {
    if (m_refused) return false;
    m_refused = true;
    m_refusal->code = code;
    m_refusal->field = field;
    return false;
  }
  bool Refused() const { return m_refused; }

  // A key the page may not set: naming a local path or a save folder gets
  // its own code, so the page's author learns what the rule is.
  bool UnknownKey(const std::string& key, const std::string& field, bool download) {
    if (download && (Contains(key, "folder") || Contains(key, "dir") || Contains(key, "path")))
      return Refuse(ErrorCode::FolderNotAllowed, field);
    if (Contains(key, "path") || Contains(key, "file")) return Refuse(ErrorCode::PathNotAllowed, field);
    if (Contains(key, "folder") || Contains(key, "dir")) return Refuse(ErrorCode::FolderNotAllowed, field);
    return Refuse(ErrorCode::BadField, field);
  }

  // Text without control characters (they would end a header line), at
  // most `limit` bytes; absent reads as `fallback`.
  std::string Text(const JsonValue& v, const std::string& field, std::size_t limit, const std::string& fallback = {}) {
    if (v.IsNull()) return fallback;
    if (!v.IsString()) return Refuse(ErrorCode::BadField, field), std::string();
    const std::string text = v.AsText();
    if (text.size() > limit) return Refuse(ErrorCode::BadField, field), std::string();
    for (unsigned char c : text)
      if (c < 0x20 || c == 0x7F) return Refuse(ErrorCode::BadField, field), std::string();
    return text;
  }

  std::string Url(const JsonValue& v, const std::string& field, bool required) {
    if (v.IsNull() && !required) return {};
    const std::string url = Text(v, field, BridgeJob::kMaxUrlLength);
    const std::string lower = Lower(url);
    const std::size_t start = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (start == 0 || url.size() == start || url[start] == '/' || url.find(' ') != std::string::npos)
      return Refuse(ErrorCode::BadField, field), std::string();
    return url;
  }

  std::int64_t Integer(const JsonValue& v, const std::string& field, std::int64_t low, std::int64_t high,
                       std::int64_t fallback) {
    if (v.IsNull()) return fallback;
    const std::string digits = v.AsText();
    if (v.GetType() != JsonValue::Type::Integer || digits.empty() || digits.size() > 16 || digits[0] == '-')
      return Refuse(ErrorCode::BadField, field), fallback;
    const std::int64_t n = std::stoll(digits);
    if (n < low || n > high) return Refuse(ErrorCode::BadField, field), fallback;
    return n;
  }

  bool Flag(const JsonValue& v, const std::string& field) {
    if (v.IsNull()) return false;
    if (!v.IsBool()) return Refuse(ErrorCode::BadField, field);
    return v.AsBool();
  }

  // Only the character sets' own names: letters, digits and - _ . :
  std::string Charset(const JsonValue& v) {
    const std::string charset = Text(v, "charset", BridgeJob::kMaxCharsetLength, "UTF-8");
    const bool ok = !charset.empty() && std::all_of(charset.begin(), charset.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
    });
    return ok ? charset : (Refuse(ErrorCode::BadField, "charset"), std::string());
  }

private:
  JobRefusal* m_refusal;
  bool m_refused = false;
};

JsonValue Str(const std::string& text) { return JsonValue::MakeString(text); }

struct Common {
  std::string language, title, completeUrl, cookie, charset;
  std::int64_t concurrentFiles = 1;
};

bool ReadCommon(const JsonValue& job, Checker& check, const std::set<std::string>& own, bool download, Common* c) {
  if (!job.IsObject()) return check.Refuse(ErrorCode::BadField, "job");
  for (const std::string& key : job.MemberNames())
    if (!kCommonFields.count(key) && !own.count(key)) check.UnknownKey(key, key, download);
  c->language = check.Text(job["language"], "language", 2, "en");
  if (c->language != "en" && c->language != "ko") check.Refuse(ErrorCode::BadField, "language");
  c->title = check.Text(job["title"], "title", BridgeJob::kMaxTitleLength);
  c->completeUrl = check.Url(job["completeUrl"], "completeUrl", false);
  c->cookie = check.Text(job["cookie"], "cookie", BridgeJob::kMaxCookieLength);
  c->charset = check.Charset(job["charset"]);
  c->concurrentFiles = check.Integer(job["concurrentFiles"], "concurrentFiles", 1, BridgeJob::kMaxConcurrentFiles, 1);
  const JsonValue& files = job["files"];
  if (!files.IsArray()) return check.Refuse(ErrorCode::BadField, "files");
  if (files.Size() == 0 || files.Size() > BridgeJob::kMaxFiles) return check.Refuse(ErrorCode::TooManyFiles, "files");
  return !check.Refused();
}

// A name the module saves under the user's folder: one plain name.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos;
}

std::string Finish(JsonValue root, JsonValue property, JsonValue files) {
  JsonValue properties = JsonValue::MakeArray();
  properties.Append(std::move(property));
  root.Set("property", std::move(properties));
  root.Set("files", std::move(files));
  return JsonWriter::Write(root);
}

}  // namespace

bool BridgeJob::Upload(const JsonValue& job, const FileTokens& tokens, ModuleJob* out, JobRefusal* refusal) {
  Checker check(refusal);
  Common c;
  if (!ReadCommon(job, check, kUploadFields, false, &c)) return false;
  const std::string action = check.Url(job["action"], "action", true);
  const std::string targetPath = check.Text(job["targetPath"], "targetPath", kMaxTargetPathLength);
  const std::int64_t pieceSize = check.Integer(job["pieceSize"], "pieceSize", kMinPieceSize, kMaxPieceSize, kDefaultPieceSize);
  const bool resume = check.Flag(job["resume"], "resume");

  JsonValue postDatas = JsonValue::MakeArray();
  const JsonValue& post = job["postData"];
  if (!post.IsNull() && (!post.IsArray() || post.Size() > kMaxPostFields)) return check.Refuse(ErrorCode::BadField, "postData");
  for (std::size_t i = 0; i < post.Size(); ++i) {
    const std::string at = "postData[" + std::to_string(i) + "]";
    if (!post[i].IsObject()) return check.Refuse(ErrorCode::BadField, at);
    for (const std::string& key : post[i].MemberNames())
      if (key != "name" && key != "value") return check.Refuse(ErrorCode::BadField, at + "." + key);
    const std::string name = check.Text(post[i]["name"], at + ".name", kMaxPostNameLength);
    if (name.empty() || name[0] == '_') check.Refuse(ErrorCode::BadField, at + ".name");
    JsonValue pair = JsonValue::MakeObject();
    pair.Set("header", Str(name));
    pair.Set("value", Str(check.Text(post[i]["value"], at + ".value", kMaxPostValueLength)));
    postDatas.Append(std::move(pair));
  }

  JsonValue files = JsonValue::MakeArray();
  const JsonValue& list = job["files"];
  for (std::size_t i = 0; i < list.Size() && !check.Refused(); ++i) {
    const std::string at = "files[" + std::to_string(i) + "]";
    const JsonValue& entry = list[i];
    if (!entry.IsObject()) return check.Refuse(ErrorCode::BadField, at);
    // The token is the only way a page names a file.
    for (const std::string& key : entry.MemberNames())
      if (key != "token") return check.Refuse(ErrorCode::PathNotAllowed, at + "." + key);
    const PickedFile* picked = entry["token"].IsString() ? tokens.Find(entry["token"].AsText()) : nullptr;
    if (!picked) return check.Refuse(ErrorCode::UnknownToken, at + ".token");
    JsonValue file = JsonValue::MakeObject();
    file.Set("url", Str(action));
    file.Set("action", Str(action));
    file.Set("path", Str(picked->path));
    file.Set("size", Str(std::to_string(picked->size)));
    file.Set("cookie", Str(c.cookie));
    file.Set("charset", Str(c.charset));
    file.Set("target_path", Str(targetPath));
    files.Append(std::move(file));
  }
  if (check.Refused()) return false;

  JsonValue property = JsonValue::MakeObject();
  property.Set("Resume", Str(resume ? "true" : "false"));
  property.Set("UploadDataSize", Str(std::to_string(pieceSize)));
  property.Set("FileBufferSize", Str(kFileBufferSize));
  property.Set("useragent", Str(kUserAgent));
  property.Set("ProgramTitle", Str(c.title));
  property.Set("CompleteURL", Str(c.completeUrl));
  property.Set("VelaCloseMode", Str(kCloseModeAsk));
  property.Set("ConcurrentFiles", Str(std::to_string(c.concurrentFiles)));
  JsonValue root = JsonValue::MakeObject();
  root.Set("product", Str("QuenUL"));
  root.Set("PostDatas", std::move(postDatas));
  out->product = "QuenUL";
  out->language = c.language;
  out->title = c.title;
  out->files = list.Size();
  out->text = Finish(std::move(root), std::move(property), std::move(files));
  return true;
}

bool BridgeJob::Download(const JsonValue& job, ModuleJob* out, JobRefusal* refusal) {
  Checker check(refusal);
  Common c;
  if (!ReadCommon(job, check, kDownloadFields, true, &c)) return false;
  const bool sizeQuery = check.Flag(job["useFileSizeQuery"], "useFileSizeQuery");

  JsonValue files = JsonValue::MakeArray();
  const JsonValue& list = job["files"];
  for (std::size_t i = 0; i < list.Size() && !check.Refused(); ++i) {
    const std::string at = "files[" + std::to_string(i) + "]";
    const JsonValue& entry = list[i];
    if (!entry.IsObject()) return check.Refuse(ErrorCode::BadField, at);
    for (const std::string& key : entry.MemberNames())
      if (key != "url" && key != "name" && key != "size") check.UnknownKey(key, at + "." + key, true);
    const std::string url = check.Url(entry["url"], at + ".url", true);
    const std::string name = check.Text(entry["name"], at + ".name", kMaxNameLength);
    if (!check.Refused() && !IsPlainName(name)) return check.Refuse(ErrorCode::PathNotAllowed, at + ".name");
    const std::int64_t size = check.Integer(entry["size"], at + ".size", 0, kMaxFileSize, 0);
    JsonValue file = JsonValue::MakeObject();
    file.Set("url", Str(url));
    file.Set("name", Str(name));
    file.Set("size", Str(std::to_string(size)));
    file.Set("cookie", Str(c.cookie));
    file.Set("charset", Str(c.charset));
    files.Append(std::move(file));
  }
  if (check.Refused()) return false;

  JsonValue property = JsonValue::MakeObject();
  property.Set("DownloadReadBlockSize", Str(kDownloadBlockSize));
  property.Set("FileBufferSize", Str(kFileBufferSize));
  property.Set("useragent", Str(kUserAgent));
  property.Set("UseFileSizeQueryString", JsonValue::MakeBool(sizeQuery));
  property.Set("ProgramTitle", Str(c.title));
  property.Set("DownloadCompleteURL", Str(c.completeUrl));
  property.Set("VelaAutoClose", JsonValue::MakeBool(false));
  property.Set("VelaCloseMode", Str(kCloseModeAsk));
  // The module then saves into the folder its user chose and it remembers.
  property.Set("SetFolder", Str(""));
  property.Set("ConcurrentFiles", Str(std::to_string(c.concurrentFiles)));
  JsonValue root = JsonValue::MakeObject();
  root.Set("product", Str("QuenDL"));
  out->product = "QuenDL";
  out->language = c.language;
  out->title = c.title;
  out->files = list.Size();
  out->text = Finish(std::move(root), std::move(property), std::move(files));
  return true;
}
