// The files the user chose in the bridge's file dialog, each known to the
// page only by an opaque token. Tokens live as long as the bridge process,
// which is one browser connection: another page, or the same page after a
// reload, cannot use them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct PickedFile {
  std::string path;  // UTF-8
  std::string name;  // the last part of the path
  std::int64_t size = 0;
};

class FileTokens {
public:
  // Enough for any real choice; a page that asks again and again cannot
  // make the bridge grow without end.
  static constexpr std::size_t kMaxFiles = 10000;

  // The file's new token (32 hex digits from the system's random source);
  // empty when the table is full or no random bytes could be had.
  std::string Add(const PickedFile& file);
  const PickedFile* Find(const std::string& token) const;
  std::size_t Size() const { return m_files.size(); }
  void Clear() { m_files.clear(); }

private:
  std::map<std::string, PickedFile> m_files;
};
