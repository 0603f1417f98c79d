// A file of JSON lines, one object per line, appended under a lock and
// flushed line by line so that readers see whole lines.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class JsonLog {
public:
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const std::string& line);
  ~JsonLog();

  // JSON string literal of UTF-8 text.
  static std::string Quote(const std::string& utf8);
  static bool IsUtf8(const std::string& bytes);
  // UTF-8 text of bytes: unchanged when they are UTF-8, else converted from
  // the legacy charset, else read as ISO-8859-1. *charset names the one used.
  static std::string ToUtf8(const std::string& bytes, const std::string& legacy,
                            std::string* charset);
  // JSON array of [name, value] pairs.
  static std::string Pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

private:
  int fd_ = -1;
  std::mutex mutex_;
};
