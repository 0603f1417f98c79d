// A folder that the server reads and writes below, and never above: every
// path is walked one component at a time from the folder's own descriptor,
// with "..", absolute forms and symbolic links refused.
#pragma once

#include <string>
#include <vector>

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int Get() const { return fd_; }
  int Release();
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

class StoreFolder {
public:
  // Opens the folder (creating it when missing). False with a reason.
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return static_cast<bool>(root_); }
  const std::string& Path() const { return path_; }

  // Splits a folder text at "/" and "\" into its names; empty names and "."
  // are dropped. False for "..", control characters or too deep a path.
  static bool SplitFolder(const std::string& text, std::vector<std::string>* parts);
  // The last component after "/" or "\", with characters that would break
  // the tagged answers ("<", ">") or names (controls) turned into "_".
  // Empty when nothing usable remains ("", ".", "..").
  static std::string CleanName(const std::string& text);
  // "/a/b" for {"a","b"}, "/" for none.
  static std::string Join(const std::vector<std::string>& parts);

  // Descriptor of the folder named by parts, created when create is set; an
  // invalid descriptor (errno set) when it cannot be reached without leaving
  // the store.
  UniqueFd OpenDir(const std::vector<std::string>& parts, bool create) const;
  // A regular file at a "/"-separated path below the store, for reading.
  UniqueFd OpenRead(const std::string& relPath) const;

private:
  UniqueFd root_;
  std::string path_;
};
