#include "BrokerSession.h"

#include <cstring>
#include <filesystem>

#include "os/files/SystemPath.h"
#include "platform/BrokerProtocol.h"

namespace P = BrokerProtocol;
namespace fs = std::filesystem;

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The decoded UTF-8 path as the file system takes it here (UTF-16 on
// Windows); empty when it is not absolute, or names a device or a stream.
fs::path FilePath(const std::string& utf8) {
  fs::path path = fs::u8path(utf8);
  return path.is_absolute() && WritableFile::NamesPlainPath(utf8) ? path : fs::path();
}

std::vector<std::uint8_t> Reply(std::int32_t code) {
  std::vector<std::uint8_t> out;
  P::PutI32(out, code);
  return out;
}

}  // namespace

BrokerSession::BrokerSession(const std::uint8_t* block, std::size_t blockSize)
    : m_block(block), m_blockSize(blockSize) {}

BrokerSession::~BrokerSession() = default;

bool BrokerSession::DecodePath(const std::uint8_t* data, std::size_t size, std::string& path) {
  path.clear();
  // At least one character and the NUL, in whole units.
  if (size < 4 || size % 2 != 0) return false;
  const std::size_t units = size / 2;
  auto unit = [data](std::size_t i) {
    return static_cast<std::uint32_t>(data[2 * i]) | static_cast<std::uint32_t>(data[2 * i + 1]) << 8;
  };
  if (unit(units - 1) != 0) return false;
  for (std::size_t i = 0; i + 1 < units; ++i) {
    std::uint32_t c = unit(i);
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= units) return false;
      const std::uint32_t low = unit(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    AppendUtf8(path, c);
  }
  return true;
}

std::vector<std::uint8_t> BrokerSession::Handle(const std::vector<std::uint8_t>& request) {
  const bool headerOk = request.size() >= P::kHeaderSize &&
                        std::memcmp(request.data(), P::kSignature, 4) == 0 &&
                        P::GetU32(request.data() + 8) == 0 &&
                        P::GetU32(request.data() + 12) == request.size() - P::kHeaderSize;
  const std::uint32_t command = request.size() >= 8 ? P::GetU32(request.data() + 4) : 0;
  const std::uint8_t* payload = request.data() + (headerOk ? P::kHeaderSize : 0);
  const std::size_t size = headerOk ? request.size() - P::kHeaderSize : 0;

  if (command == P::kCommandOpenFile) {
    // Open always answers with a file identifier, -1 when there is none.
    std::int32_t id = P::kNoFile;
    std::vector<std::uint8_t> out = Reply(headerOk ? Open(payload, size, id) : kBadMessage);
    P::PutI32(out, id);
    return out;
  }
  if (!headerOk) return Reply(kBadMessage);
  switch (command) {
    case P::kCommandCreateFolder:
      return Reply(CreateFolder(payload, size));
    case P::kCommandWriteData:
      return Reply(Write(payload, size));
    case P::kCommandCloseFile:
      return Reply(Close(payload, size));
    default:
      return Reply(kUnknownCommand);
  }
}

std::int32_t BrokerSession::CreateFolder(const std::uint8_t* payload, std::size_t size) {
  std::string text;
  if (!DecodePath(payload, size, text)) return kBadPath;
  if (FilePath(text).empty()) return kBadPath;
  // A folder that is there already is what the caller wants.
  return SystemPath::MakeFolder(wxString::FromUTF8(text.data(), text.size())) ? P::kResultSuccess : kSystemFailure;
}

std::int32_t BrokerSession::Open(const std::uint8_t* payload, std::size_t size, std::int32_t& id) {
  if (size < P::kOpenFixedSize) return kBadMessage;
  const std::uint32_t pathSize = P::GetU32(payload);
  if (pathSize != size - P::kOpenFixedSize) return kBadMessage;
  std::string text;
  if (!DecodePath(payload + 4, pathSize, text)) return kBadPath;
  const fs::path path = FilePath(text);
  if (path.empty()) return kBadPath;
  const std::uint8_t* rest = payload + 4 + pathSize;
  const std::int32_t disposition = P::GetI32(rest);
  const std::int64_t offset = P::GetI64(rest + 4);
  // rest[12], the flag, has no meaning here.
  if (m_files.size() >= kMaxOpenFiles) return kTooManyFiles;

  auto file = std::make_unique<OpenFile>();
  file->path = text;
  if (disposition == P::kCreateAlways) {
    if (offset != 0) return kBadArgument;
    // Emptied only once it is known to be a file of its own.
    if (!file->file.Open(text, WritableFile::Mode::CreateOrOpen) || !file->file.Truncate(0))
      return kSystemFailure;
    file->end = 0;
  } else if (disposition == P::kOpenExisting) {
    if (!file->file.Open(text, WritableFile::Mode::OpenExisting)) return kSystemFailure;
    const std::int64_t current = file->file.Length();
    if (current < 0) return kSystemFailure;
    // Continuing past the end would leave a hole; bytes after the start
    // offset are written again, so an old tail must not outlive them.
    if (offset < 0 || offset > current) return kBadArgument;
    if (offset < current && !file->file.Truncate(offset)) return kSystemFailure;
    file->end = offset;
  } else {
    return kBadArgument;
  }
  id = m_nextId++;
  m_files.emplace(id, std::move(file));
  return P::kResultSuccess;
}

std::int32_t BrokerSession::Write(const std::uint8_t* payload, std::size_t size) {
  if (size != P::kWritePayloadSize) return kBadMessage;
  const std::int32_t id = P::GetI32(payload);
  const std::int64_t offset = P::GetI64(payload + 4);
  const std::uint32_t count = P::GetU32(payload + 12);
  auto it = m_files.find(id);
  if (it == m_files.end()) return kNoSuchFile;
  OpenFile& file = *it->second;
  if (file.failed) return kSystemFailure;
  if (count > m_blockSize || count > 0x7FFFFFFFu || offset < 0 || offset > file.end)
    return kBadArgument;
  if (count == 0) return P::kResultSuccess;
  // Written through at once, so a full disk fails this write and not a
  // later one.
  if (!file.file.WriteAt(offset, m_block, count)) {
    file.failed = true;
    return kSystemFailure;
  }
  if (offset + static_cast<std::int64_t>(count) > file.end)
    file.end = offset + static_cast<std::int64_t>(count);
  return P::kResultSuccess;
}

std::int32_t BrokerSession::Close(const std::uint8_t* payload, std::size_t size) {
  if (size < P::kCloseFixedSize) return kBadMessage;
  const std::int32_t id = P::GetI32(payload);
  const std::uint32_t pathSize = P::GetU32(payload + 4);
  if (pathSize != size - P::kCloseFixedSize) return kBadMessage;
  std::string path;
  if (!DecodePath(payload + P::kCloseFixedSize, pathSize, path)) return kBadPath;
  auto it = m_files.find(id);
  if (it == m_files.end()) return kNoSuchFile;
  // The path names the file the caller means: a mismatch closes nothing.
  if (it->second->path != path) return kBadPath;
  OpenFile& file = *it->second;
  const bool ok = file.file.Close() && !file.failed;
  m_files.erase(it);
  return ok ? P::kResultSuccess : kSystemFailure;
}
