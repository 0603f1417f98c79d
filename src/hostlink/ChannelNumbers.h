// The channel table shared by host and module.
#pragma once
#include <cstddef>

enum class Product { Upload, Download };

// Both products use the upload numbers for these two.
constexpr int CHANNEL_PARAMS = 527570;
constexpr int CHANNEL_VERSION = 527574;

constexpr int kUploadBase = 527570;
constexpr int kDownloadBase = 627570;

constexpr int ChannelBase(Product p) { return p == Product::Upload ? kUploadBase : kDownloadBase; }
constexpr int ChannelStatus(Product p) { return ChannelBase(p) + 1; }
constexpr int ChannelJob(Product p) { return ChannelBase(p) + 2; }
constexpr int ChannelPort(Product p) { return ChannelBase(p) + 3; }
constexpr int ChannelJobLength(Product p) { return ChannelBase(p) + 5; }

constexpr std::size_t kChannelSize = 51200;
constexpr std::size_t kPortChannelSize = 10;
constexpr std::size_t kJobLengthChannelSize = 32;

// A block holds UTF-16LE units, written one byte at a time (no wchar_t,
// whose width differs between platforms), ended by a NUL unit: every size
// is a whole number of units with room for at least one character.
constexpr std::size_t kUtf16UnitSize = 2;
static_assert(kChannelSize % kUtf16UnitSize == 0 && kChannelSize / kUtf16UnitSize > 1, "block");
static_assert(kPortChannelSize % kUtf16UnitSize == 0, "port block");
// "5099" and its NUL.
static_assert(kPortChannelSize / kUtf16UnitSize >= 4 + 1, "port block holds a port");
static_assert(kJobLengthChannelSize % kUtf16UnitSize == 0, "job length block");
// The channel numbers are what the host formats into names ("%d").
static_assert(CHANNEL_PARAMS == kUploadBase && CHANNEL_VERSION == kUploadBase + 4, "shared numbers");

// The launch parameters' field by which a host chooses the integrity label
// of the link objects on Windows: "medium" (no-read-up, no-write-up) keeps
// every low-integrity process of the session out; absent or any other value
// keeps the low label that hosts inside protected-mode browsers need.
constexpr const char* kParamObjectLabel = "objectLabel";
constexpr const char* kObjectLabelMedium = "medium";

constexpr int kFirstWakePort = 5000;
constexpr int kLastWakePort = 5099;
constexpr unsigned char HOST_WAKE_BYTE = 0xAA;
