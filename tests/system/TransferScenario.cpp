#include "TransferScenario.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "json/JsonReader.h"
#include "os/processes/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Object(const JobText::Pairs& pairs) {
  std::string s = "{";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) s += ",";
    s += JobText::Str(pairs[i].first) + ":" + pairs[i].second;
  }
  return s + "}";
}

}  // namespace

JobText& JobText::Property(const std::string& key, const std::string& rawValue) {
  m_property.emplace_back(key, rawValue);
  return *this;
}

JobText& JobText::File(const Pairs& entry) {
  m_files.push_back(entry);
  return *this;
}

JobText& JobText::PostData(const std::string& header, const std::string& value) {
  m_postDatas.emplace_back(header, value);
  return *this;
}

std::string JobText::Str(const std::string& utf8) {
  std::string s = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

std::string JobText::Text() const {
  std::string s = "{\"product\":" + Str(m_product) + ",\"property\":[" + Object(m_property) + "],\"files\":[";
  for (std::size_t i = 0; i < m_files.size(); ++i) s += (i ? "," : "") + Object(m_files[i]);
  s += "]";
  if (!m_postDatas.empty()) {
    s += ",\"PostDatas\":[";
    for (std::size_t i = 0; i < m_postDatas.size(); ++i)
      s += std::string(i ? "," : "") + "{\"header\":" + Str(m_postDatas[i].first) +
           ",\"value\":" + Str(m_postDatas[i].second) + "}";
    s += "]";
  }
  return s + "}";
}

TransferScenario::TransferScenario() {
  std::random_device rd;
  const fs::path d = fs::temp_directory_path() / ("quen-transfer-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(d);
  dir = d.string();
}

TransferScenario::~TransferScenario() {
  std::error_code ec;
  // A test that leaves files unwritable behind still cleans up.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

std::string TransferScenario::MakeFile(const std::string& relative, std::int64_t size, unsigned seed) {
  const fs::path p = fs::path(dir) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::mt19937 gen(seed);
  std::vector<char> block(1 << 16);
  for (std::int64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, block.size()));
    for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(gen() & 0xFF);
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= static_cast<std::int64_t>(n);
  }
  return p.string();
}

std::string TransferScenario::WriteJob(const JobText& job, const std::string& name) {
  const std::string p = Path(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << job.Text();
  return p;
}

HostRun TransferScenario::RunJob(const HostOptions& options, const JobText& job,
                                 const std::vector<std::string>& steps, const std::string& base) {
  std::vector<std::string> all = {"job", WriteJob(job)};
  for (std::string step : steps) {
    for (auto at = step.find("$BASE"); at != std::string::npos; at = step.find("$BASE"))
      step.replace(at, 5, base);
    all.push_back(step);
  }
  return Run(options, all);
}

HostRun TransferScenario::Run(const HostOptions& o, const std::vector<std::string>& steps) const {
  std::string home = o.home;
  const bool fresh = home.empty();
  if (fresh) {
    std::random_device rd;
    home = Path("home-" + std::to_string(rd()));
  }
  fs::create_directories(home);
  std::vector<std::string> args = {Env("QUEN_HOST"), "--home", home, "--timeout", std::to_string(o.stepTimeoutMs),
                                   "--product", o.product, "--lang", o.lang};
  const std::string module = Env("QUEN_MODULE");
  if (!module.empty()) args.insert(args.end(), {"--module", module});
  args.insert(args.end(), {"launch-args", "wait-status"});
  args.insert(args.end(), steps.begin(), steps.end());

  ChildProcess host;
  host.SetOwnProcessGroup(true);
  // The module's remembered folder lives under this HOME, not the user's.
  host.SetEnv("XDG_CONFIG_HOME", home + "/.config");
  for (const auto& [name, value] : o.env) host.SetEnv(name, value);
  const std::string session = Env("QUEN_SOURCE_DIR") + "/tools/quen-host/a11y-session.sh";
  HostRun r;
  if (!ChildProcess::Run(host, session, args, o.limitMs))
    r.status = host.Started() ? "time limit" : "not started: " + host.ErrorText();
  else
    r.status = host.StatusText();
  r.out = host.StdOut();
  r.err = host.StdErr();
  if (fresh) {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  return r;
}

std::string Sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(ctx, block.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", md[i]);
    hex += buf;
  }
  return hex;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(n);
}

std::vector<JsonValue> ParseJsonLines(const std::vector<std::string>& lines) {
  std::vector<JsonValue> values;
  for (const auto& line : lines) {
    JsonReader reader;
    JsonValue v;
    if (reader.Parse(line, v)) values.push_back(v);
  }
  return values;
}

std::string Field(const JsonValue& request, const std::string& name) {
  const JsonValue& fields = request["fields"];
  for (std::size_t i = 0; i < fields.Size(); ++i)
    if (fields[i][0].AsText() == name) return fields[i][1].AsText();
  return "";
}

bool HasField(const JsonValue& request, const std::string& name) {
  const JsonValue& fields = request["fields"];
  for (std::size_t i = 0; i < fields.Size(); ++i)
    if (fields[i][0].AsText() == name) return true;
  return false;
}

std::vector<std::string> FieldNames(const JsonValue& request) {
  std::vector<std::string> names;
  const JsonValue& fields = request["fields"];
  for (std::size_t i = 0; i < fields.Size(); ++i) names.push_back(fields[i][0].AsText());
  return names;
}

std::string Header(const JsonValue& request, const std::string& name) {
  const JsonValue& headers = request["headers"];
  for (const auto& key : headers.MemberNames())
    if (Lower(key) == Lower(name)) return headers[key].AsText();
  return "";
}

std::vector<JsonValue> WithAction(const std::vector<JsonValue>& requests, const std::string& action) {
  std::vector<JsonValue> found;
  for (const auto& r : requests)
    if (r["page"].AsText() == "upload" && Field(r, "_action") == action) found.push_back(r);
  return found;
}

std::vector<JsonValue> ReportsOf(const std::vector<JsonValue>& reports, const std::string& action) {
  std::vector<JsonValue> found;
  for (const auto& r : reports)
    if (Field(r, "_action") == action) found.push_back(r);
  return found;
}

std::vector<std::string> OutputValues(const std::string& out, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}
