// Which file a path names. Two lanes must never write one file, and one
// file has many spellings: separators, "." and "..", letter case where the
// file system folds it, links, a folder reached through another mount. The
// canonical path tells the spellings that differ only in form apart without
// touching the disk; the identity tells any two paths of one existing file.
#pragma once
#include <cstdint>

#include <wx/string.h>

class FileIdentity {
public:
  // One spelling of the path: absolute (a relative path is taken from the
  // current folder), one separator between elements ("/" on POSIX, "\" on
  // Windows), "." and ".." resolved by name, no separator at the end; on
  // Windows, whose file systems fold letter case, in upper case. Links are
  // not followed: the identity covers them.
  static wxString CanonicalPath(const wxString& path);

  // The identity of the file `path` names now, a link followed: device and
  // inode on POSIX, volume serial number and file index on Windows. False
  // when nothing is there or the system will not say.
  static bool Of(const wxString& path, FileIdentity& identity);

  bool operator==(const FileIdentity& other) const {
    return m_volume == other.m_volume && m_file == other.m_file;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
  bool operator<(const FileIdentity& other) const {
    return m_volume != other.m_volume ? m_volume < other.m_volume : m_file < other.m_file;
  }

private:
  std::uint64_t m_volume = 0;
  std::uint64_t m_file = 0;
};
