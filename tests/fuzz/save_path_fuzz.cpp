// A download's name, as any job may give it, turned into a save path. Every
// path that is given out must name a place strictly inside the save folder
// as the system will read it: separators "/" and "\", "." and ".."
// resolved, and the text ending at its first NUL (where the file calls stop
// reading it). No element the name adds is one Windows reads as a device
// or a stream, or shortens.
//
// Input: the first byte picks the save folder (one of a few, or the input up
// to its first newline); the rest is the name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <wx/init.h>

#include "FuzzText.h"
#include "download/DLPModuleThread.h"

namespace {


const std::array<const char*, 7> kFolders = {
    "/save", "/save/", "/", "/home/u/받은 파일", "/tmp//a/./b/", "/x/../y", "relative/dir"};

// The components of a path as the system reads it, "." and ".." resolved
// lexically; false when ".." climbs above the start.
bool Resolve(const std::u32string& path, std::vector<std::u32string>& parts) {
  std::u32string part;
  const auto flush = [&]() {
    if (part == U"..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != U".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char32_t c : path) {
    if (c == U'\0') break;
    if (c == U'/' || c == U'\\') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  return flush();
}

// Windows reads the element as something else than a file of that name: a
// device (its text before the first dot, blanks after it dropped, is one of
// the device names in any letter case), a stream (":"), a character it
// refuses, or a name it shortens (a trailing dot or blank).
bool WindowsReadsAsOther(const std::u32string& element) {
  if (element.empty() || element.back() == U'.' || element.back() == U' ') return true;
  for (char32_t c : element)
    if (c < 0x20 || std::u32string(U"<>:\"/\\|?*").find(c) != std::u32string::npos) return true;
  std::u32string base = element.substr(0, element.find(U'.'));
  while (!base.empty() && base.back() == U' ') base.pop_back();
  for (char32_t& c : base)
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  static const std::set<std::u32string> devices = [] {
    std::set<std::u32string> names = {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"};
    for (char32_t d : std::u32string(U"0123456789\u00B9\u00B2\u00B3")) {
      names.insert(std::u32string(U"COM") + d);
      names.insert(std::u32string(U"LPT") + d);
    }
    return names;
  }();
  return devices.count(base) != 0;
}

std::u32string Units(const wxString& text) {
  std::u32string out;
  for (wxUniChar c : text) out.push_back(static_cast<char32_t>(c.GetValue()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer wx;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0] % (kFolders.size() + 1);
  ++data;
  --size;
  wxString folder;
  if (pick < kFolders.size()) {
    folder = wxString::FromUTF8(kFolders[pick]);
  } else {
    std::size_t n = 0;
    while (n < size && data[n] != '\n') ++n;
    folder = fuzztext::ServerText(data, n);
    const std::size_t used = n < size ? n + 1 : n;
    data += used;
    size -= used;
    // A folder is chosen by the user or the job, never empty, never
    // holding NUL or "..": only the name is in question here.
    std::vector<std::u32string> parts;
    if (folder.empty() || folder.find(wxUniChar(0)) != wxString::npos || !Resolve(Units(folder), parts))
      return 0;
    for (const std::u32string& p : parts)
      if (p.find(U"..") != std::u32string::npos) return 0;
  }
  const wxString name = fuzztext::ServerText(data, size);

  wxString path = "untouched";
  if (!DLPModuleThread::BuildSavePath(folder, name, path)) {
    if (path != "untouched") std::abort();
    return 0;
  }

  std::vector<std::u32string> inside, target;
  if (!Resolve(Units(folder), inside)) std::abort();
  if (!Resolve(Units(path), target)) std::abort();
  // Strictly below the folder: every folder component first, then more.
  if (target.size() <= inside.size()) std::abort();
  for (std::size_t i = 0; i < inside.size(); ++i)
    if (target[i] != inside[i]) std::abort();
  // Every element the name added is a plain file or folder name on Windows
  // too.
  for (std::size_t i = inside.size(); i < target.size(); ++i)
    if (WindowsReadsAsOther(target[i])) std::abort();
  // A relative folder stays relative, an absolute one absolute.
  const bool absolute = folder.StartsWith("/") || folder.StartsWith("\\");
  if (absolute != (path.StartsWith("/") || path.StartsWith("\\"))) std::abort();
  return 0;
}
