// Reader on any bytes: no crash, at most 30 errors. Whatever it reads
// without error is written again as an object of texts and must read back
// the same; any key/value bytes must survive the writer and the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace {

void Collect(const JsonValue& v, const std::string& path, JsonWriter::Members& out) {
  if (v.IsArray()) {
    for (std::size_t i = 0; i < v.Size(); ++i) Collect(v[i], path + "/" + std::to_string(i), out);
  } else if (v.IsObject()) {
    for (const std::string& key : v.MemberNames()) Collect(v[key], path + "/" + key, out);
  } else {
    out.emplace_back(path, v.AsText());
  }
}

void CheckRoundTrip(const JsonWriter::Members& members) {
  const std::string written = JsonWriter::WriteObject(members);
  JsonReader reader;
  JsonValue back;
  if (!reader.Parse(written, back)) std::abort();
  std::map<std::string, std::string> expected;
  for (const auto& m : members) expected[m.first] = m.second;  // a repeated key keeps the last
  for (const auto& e : expected) {
    if (!back[e.first].IsString() || back[e.first].AsText() != e.second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonReader reader;
  JsonValue root;
  const bool ok = reader.Parse(text, root);
  if (reader.GetErrorCount() > JsonReader::kMaxErrors) std::abort();
  if (ok != (reader.GetErrorCount() == 0)) std::abort();

  JsonWriter::Members members;
  Collect(root, "", members);
  if (ok) CheckRoundTrip(members);

  const std::size_t half = size / 2;
  CheckRoundTrip({{text.substr(0, half), text.substr(half)}, {"", text}});
  return 0;
}
