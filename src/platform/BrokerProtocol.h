// Names, numbers and byte order shared by the broker client and the
// reference broker (tools/quen-broker). These are the contract with any
// broker: change nothing here without changing both sides.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace BrokerProtocol {

// Request: "QFSB", command, subcommand (always 0), payload length, payload.
constexpr char kSignature[4] = {'Q', 'F', 'S', 'B'};
constexpr std::size_t kHeaderSize = 16;
// The most a request or a reply may hold, header included.
constexpr std::size_t kMaxMessageSize = 33792;
// A reply starts with the result code; 1 is success.
constexpr std::size_t kResultSize = 4;
constexpr std::int32_t kResultSuccess = 1;

constexpr std::uint32_t kCommandCreateFolder = 3;
constexpr std::uint32_t kCommandOpenFile = 4;
constexpr std::uint32_t kCommandWriteData = 5;
constexpr std::uint32_t kCommandCloseFile = 6;

// OpenFile creation dispositions.
constexpr std::int32_t kCreateAlways = 2;  // create or truncate
constexpr std::int32_t kOpenExisting = 3;  // continue an existing file
// The file identifier of "no file".
constexpr std::int32_t kNoFile = -1;
// WriteData payload: file id, 64-bit offset, byte count.
constexpr std::size_t kWritePayloadSize = 16;
// OpenFile payload without its path: path size, disposition, offset, flag.
constexpr std::size_t kOpenFixedSize = 17;
// CloseFile payload without its path: file id, path size.
constexpr std::size_t kCloseFixedSize = 8;

// The layouts above are written field by field in little-endian order, so
// they are the same bytes for a 32-bit and a 64-bit module or broker; the
// sizes are checked against the fields they are made of.
constexpr std::size_t kI32Field = 4;
constexpr std::size_t kI64Field = 8;
static_assert(sizeof(std::uint32_t) == kI32Field && sizeof(std::int64_t) == kI64Field,
              "fixed-width fields");
// Signature, command, subcommand, payload length.
static_assert(kHeaderSize == sizeof(kSignature) + 3 * kI32Field, "request header");
static_assert(kResultSize == kI32Field, "reply result code");
// Open file: path byte count, disposition, start offset, one flag byte.
static_assert(kOpenFixedSize == kI32Field + kI32Field + kI64Field + 1, "open-file payload");
// Write data: file id, file offset, byte count.
static_assert(kWritePayloadSize == kI32Field + kI64Field + kI32Field, "write-data payload");
// Close file: file id, path byte count.
static_assert(kCloseFixedSize == 2 * kI32Field, "close-file payload");
// The open-file reply: result code and file id.
static_assert(kResultSize + kI32Field == 8, "open-file reply");

// The data block the broker creates and the client only opens; its name,
// like those of the presence, the pipe and the program, is the system's
// (os/shared/BrokerNames.h).
constexpr std::size_t kDataBlockSize = 10485760;

// The broker program's only argument: a hyphen and an identifier in braces,
// 39 characters.
constexpr const char* kStartArgument = "-{5C0E8A3B-71D2-4F96-A8E4-3B9D0C62F1A7}";

// A data block must take the largest write a message can announce.
static_assert(kDataBlockSize > kMaxMessageSize, "data block");

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  PutU32(out, static_cast<std::uint32_t>(v));
}
inline void PutI64(std::vector<std::uint8_t>& out, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }
inline std::int64_t GetI64(const std::uint8_t* p) {
  const std::uint64_t lo = GetU32(p), hi = GetU32(p + 4);
  return static_cast<std::int64_t>(lo | hi << 32);
}

}  // namespace BrokerProtocol
