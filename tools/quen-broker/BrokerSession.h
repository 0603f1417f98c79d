// One client connection of the reference broker: reads requests, carries
// out folder creation and file open, write and close, and keeps the table
// of the files this connection has open. Closing the session closes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/files/WritableFile.h"

class BrokerSession {
public:
  // The broker's own result codes besides 1 (success).
  enum Result : std::int32_t {
    kBadMessage = 100,      // wrong signature, subcommand or lengths
    kUnknownCommand = 101,  // 1, 2, 7, 8 and anything else
    kBadPath = 102,         // not UTF-16 with one final NUL, not absolute, or not
                            // a plain path here (WritableFile::NamesPlainPath)
    kBadArgument = 103,     // disposition, offset or count out of range
    kSystemFailure = 104,   // the folder or file operation itself failed, or the
                            // path holds something that is not a regular file
    kNoSuchFile = 105,      // unknown file identifier
    kTooManyFiles = 106,    // the connection holds kMaxOpenFiles already
  };
  static constexpr std::size_t kMaxOpenFiles = 16;

  // `block` is the data block WriteData reads from, `blockSize` its size.
  BrokerSession(const std::uint8_t* block, std::size_t blockSize);
  ~BrokerSession();
  BrokerSession(const BrokerSession&) = delete;
  BrokerSession& operator=(const BrokerSession&) = delete;

  // One request in, one reply out (never empty).
  std::vector<std::uint8_t> Handle(const std::vector<std::uint8_t>& request);

  std::size_t OpenFiles() const { return m_files.size(); }

  // UTF-16LE ending in its only NUL, to UTF-8; false when malformed.
  static bool DecodePath(const std::uint8_t* data, std::size_t size, std::string& path);

private:
  struct OpenFile {
    WritableFile file;
    std::string path;
    std::int64_t end = 0;  // writes may not start past it: no holes
    bool failed = false;
  };

  std::int32_t CreateFolder(const std::uint8_t* payload, std::size_t size);
  std::int32_t Open(const std::uint8_t* payload, std::size_t size, std::int32_t& id);
  std::int32_t Write(const std::uint8_t* payload, std::size_t size);
  std::int32_t Close(const std::uint8_t* payload, std::size_t size);

  const std::uint8_t* m_block;
  std::size_t m_blockSize;
  std::map<std::int32_t, std::unique_ptr<OpenFile>> m_files;
  std::int32_t m_nextId = 1;
};
