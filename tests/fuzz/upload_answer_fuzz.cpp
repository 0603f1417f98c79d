// The upload server's tagged answers, as any server may write them. A tag's
// value is cut out exactly as a reading of its own here says, and an answer
// fills the worker's table only with what it holds: a file-info answer with
// its three fields, an upload answer (which needs a code) over what earlier
// answers left.
//
// Input: the first byte picks the tag name (one of the worker's tags, or a
// few bytes of the input itself); the rest is the answer text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <wx/init.h>

#include "FuzzText.h"
#include "upload/ULPModuleThread.h"

namespace {

using Table = ULPModuleThread::AnswerTable;
using Kind = ULPModuleThread::AnswerKind;

const std::array<const char*, 16> kTags = {
    "code",         "file_offset",       "file_name",         "file_path",
    "message_type", "user_msg",          "error_msg",         "file_progress",
    "file_session", "file_index",        "file_origfilename", "file_savefilename",
    "file_filesize", "file_folder",      "file_clientpath",   "file_savepath"};
const std::array<const char*, 3> kFileInfoTags = {"file_offset", "file_name", "file_path"};

std::u32string Units(const wxString& text) {
  std::u32string out;
  for (wxUniChar c : text) out.push_back(static_cast<char32_t>(c.GetValue()));
  return out;
}

wxString Text(const std::u32string& units) {
  wxString out;
  for (char32_t c : units) out += wxUniChar(static_cast<wxUint32>(c));
  return out;
}

// The first "<name>" and the first "</name>" must both be there; the value
// runs from after the opening tag to the closing one, or to the end when
// the closing tag starts before the opening one ends.
bool Tag(const std::u32string& text, const std::u32string& name, std::u32string& value) {
  const std::u32string opening = U"<" + name + U">";
  const std::u32string closing = U"</" + name + U">";
  const std::size_t a = text.find(opening);
  const std::size_t b = text.find(closing);
  if (a == std::u32string::npos || b == std::u32string::npos) return false;
  const std::size_t start = a + opening.size();
  value = b >= start ? text.substr(start, b - start) : text.substr(start);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer wx;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  ++data;
  --size;
  wxString name;
  if (pick < 0xF0) {
    name = kTags[pick % kTags.size()];
  } else {
    const std::size_t n = std::min<std::size_t>(pick - 0xF0 + 1, size);
    name = fuzztext::ServerText(data, n);
    data += n;
    size -= n;
  }
  const wxString text = fuzztext::ServerText(data, size);
  const std::u32string units = Units(text);

  wxString value = "untouched";
  std::u32string expected;
  const bool found = ULPModuleThread::ExtractTag(text, name, value);
  if (found != Tag(units, Units(name), expected)) std::abort();
  if (found ? Units(value) != expected : value != "untouched") std::abort();

  // A file-info answer replaces the table with the fields found, in order,
  // up to the first one missing.
  Table table = {{"code", "left over"}, {"file_offset", "7"}};
  bool complete = true;
  Table expectedInfo;
  for (const char* tag : kFileInfoTags) {
    std::u32string v;
    if (!Tag(units, Units(tag), v)) {
      complete = false;
      break;
    }
    expectedInfo[tag] = Text(v);
  }
  if (ULPModuleThread::ParseAnswer(text, Kind::FileInfo, table) != complete) std::abort();
  if (table != expectedInfo) std::abort();

  // An upload answer without a code changes nothing; with one, it writes
  // the code and the upload fields it holds over the earlier answer.
  table = {{"file_name", "server.bin"}, {"file_offset", "7"}, {"user_msg", "earlier"}};
  Table expectedUpload = table;
  std::u32string code;
  const bool hasCode = Tag(units, U"code", code);
  if (hasCode) {
    expectedUpload["code"] = Text(code);
    for (std::size_t i = 1; i < kTags.size(); ++i) {
      const std::string tag = kTags[i];
      if (tag == "file_name" || tag == "file_path") continue;
      std::u32string v;
      if (Tag(units, Units(tag), v)) expectedUpload[tag] = Text(v);
    }
  }
  if (ULPModuleThread::ParseAnswer(text, Kind::Upload, table) != hasCode) std::abort();
  if (table != expectedUpload) std::abort();
  return 0;
}
