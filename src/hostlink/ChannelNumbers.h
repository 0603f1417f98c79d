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

constexpr int kFirstWakePort = 5000;
constexpr int kLastWakePort = 5099;
constexpr unsigned char HOST_WAKE_BYTE = 0xAA;
