#include "platform/BrokerClient.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "os/processes/BrokerLauncher.h"
#include "os/shared/BrokerNames.h"
#include "os/shared/BrokerPipe.h"
#include "os/shared/BrokerPresence.h"
#include "os/shared/NamedSharedMemory.h"

namespace P = BrokerProtocol;

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kSendTimeoutMs = 5000;
constexpr int kStepMs = 100;
// How long LaunchBroker waits for the new broker to listen.
constexpr int kLaunchReadyMs = 5000;
constexpr int kLaunchStepMs = 20;

// UTF-16LE with the terminating NUL, as the broker reads paths.
std::vector<std::uint8_t> Utf16WithNul(const wxString& text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.length() * 2 + 2);
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
  };
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    const std::uint32_t c = static_cast<std::uint32_t>((*it).GetValue());
    if (c >= 0x10000 && c <= 0x10FFFF) {
      const std::uint32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  unit(0);
  return out;
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

BrokerClient& BrokerClient::Get() {
  static BrokerClient instance(BrokerNames::Program());
  return instance;
}

BrokerClient::BrokerClient(const std::string& brokerPath) : m_brokerPath(brokerPath) {}

BrokerClient::~BrokerClient() { Disconnect(); }

bool BrokerClient::IsBrokerRunning() const {
  const BrokerPresence::Probe probe = BrokerPresence::Test(BrokerNames::Presence());
  return probe != BrokerPresence::Probe::Absent;
}

bool BrokerClient::LaunchBroker() {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  if (m_connected || m_brokerPath.empty()) return false;
  if (!m_launcher) m_launcher = std::make_unique<BrokerLauncher>();
  if (!m_launcher->Start(m_brokerPath, P::kStartArgument)) return false;

  const std::string pipe = BrokerNames::Pipe();
  for (int waited = 0; waited < kLaunchReadyMs; waited += kLaunchStepMs) {
    if (IsBrokerRunning() && BrokerPipe::Exists(pipe)) return true;
    // Ended with no broker listening: it could not start.
    if (!m_launcher->IsRunning()) return false;
    if (!Pause(kLaunchStepMs)) return false;
  }
  // Slow to start but alive: Connect's attempts decide.
  return m_launcher->IsRunning();
}

bool BrokerClient::StopLaunchedBroker(int timeoutMs) {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  return m_launcher && m_launcher->Stop(timeoutMs);
}

bool BrokerClient::Pause(int ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (StopRequested()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(left < kStepMs ? left : kStepMs));
  }
}

bool BrokerClient::Connect(int attempts, int pauseMs) {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  if (m_connected) return false;
  const std::string name = BrokerNames::Pipe();
  for (int i = 0; i < attempts; ++i) {
    auto pipe = std::make_unique<BrokerPipe>();
    if (!name.empty() && pipe->Connect(name, kConnectTimeoutMs)) {
      m_pipe = std::move(pipe);
      // Opened after the connect, so it is the block of the broker that
      // answers. A missing block only fails WriteData.
      m_block = std::make_unique<NamedSharedMemory>(BrokerNames::DataBlock(), P::kDataBlockSize,
                                                    NamedSharedMemory::Mode::OpenExisting);
      m_connected = true;
      m_answered = false;
      m_connection = ++m_lastConnection;
      return true;
    }
    if (!Pause(pauseMs)) return false;
  }
  return false;
}

bool BrokerClient::IsConnected() const {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  return m_connected;
}

bool BrokerClient::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  if (!m_connected) return false;
  m_block.reset();
  m_pipe.reset();
  m_connected = false;
  m_connection = 0;
  return true;
}

std::uint64_t BrokerClient::Connection() const {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  return m_connection;
}

int BrokerClient::Exchange(std::uint32_t command, const std::vector<std::uint8_t>& payload,
                           std::vector<std::uint8_t>* output) {
  if (!m_connected) return kNotConnected;
  if (P::kHeaderSize + payload.size() > P::kMaxMessageSize) return kExchangeFailed;

  std::vector<std::uint8_t> message;
  message.reserve(P::kHeaderSize + payload.size());
  message.insert(message.end(), P::kSignature, P::kSignature + 4);
  P::PutU32(message, command);
  P::PutU32(message, 0);
  P::PutU32(message, static_cast<std::uint32_t>(payload.size()));
  Append(message, payload);

  switch (m_pipe->Send(message.data(), message.size(), kSendTimeoutMs)) {
    case BrokerPipe::Result::Ok:
      break;
    case BrokerPipe::Result::Closed:
      Disconnect();
      return kNotConnected;
    default:
      // Nothing went out: the exchange failed but the link is in step.
      return kExchangeFailed;
  }

  std::vector<std::uint8_t> reply;
  BrokerPipe::Result got = BrokerPipe::Result::TimedOut;
  for (int waited = 0; waited < m_replyTimeoutMs; waited += kStepMs) {
    if (StopRequested()) break;
    const int step = m_replyTimeoutMs - waited < kStepMs ? m_replyTimeoutMs - waited : kStepMs;
    got = m_pipe->Receive(reply, P::kMaxMessageSize, step);
    if (got != BrokerPipe::Result::TimedOut) break;
  }
  switch (got) {
    case BrokerPipe::Result::Ok:
      m_answered = true;
      break;
    case BrokerPipe::Result::TooLong:
      m_answered = true;
      // The pipe dropped the whole message, so the next reply still
      // belongs to the next request.
      return kExchangeFailed;
    case BrokerPipe::Result::Error:
      return kExchangeFailed;
    default:
      // Gone, or silent too long: a late reply would be taken for the
      // answer to the next request, so the link is given up.
      Disconnect();
      return kNotConnected;
  }

  if (reply.size() < P::kResultSize) return output ? kExchangeFailed : kUnexpectedOutput;
  if (!output && reply.size() != P::kResultSize) return kUnexpectedOutput;
  if (output) output->assign(reply.begin() + P::kResultSize, reply.end());
  return P::GetI32(reply.data());
}

int BrokerClient::CreateFolder(const wxString* path) {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  if (!path) return kNoPath;
  if (path->empty()) return kEmptyPath;
  if (!m_connected) return kNotConnected;
  return Exchange(P::kCommandCreateFolder, Utf16WithNul(*path), nullptr);
}

int BrokerClient::OpenFile(const wxString* path, std::int32_t disposition,
                           std::int64_t startOffset, std::uint8_t flag, File& file) {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  file = File();
  if (!path) return kNoPath;
  if (path->empty()) return kEmptyPath;
  if (!m_connected) return kNotConnected;
  const std::vector<std::uint8_t> pathBytes = Utf16WithNul(*path);
  std::vector<std::uint8_t> payload;
  payload.reserve(pathBytes.size() + P::kOpenFixedSize);
  P::PutU32(payload, static_cast<std::uint32_t>(pathBytes.size()));
  Append(payload, pathBytes);
  P::PutI32(payload, disposition);
  P::PutI64(payload, startOffset);
  payload.push_back(flag);

  std::vector<std::uint8_t> output;
  const std::uint64_t connection = m_connection;
  const int code = Exchange(P::kCommandOpenFile, payload, &output);
  if (code == kExchangeFailed || code == kNotConnected) return code;
  // The output is exactly one file identifier; a result alone means none.
  if (output.empty()) return code;
  if (output.size() != 4) return kUnexpectedOutput;
  file.id = P::GetI32(output.data());
  file.connection = connection;
  return code;
}

int BrokerClient::WriteData(const File& file, const void* data, std::uint32_t count,
                            std::int64_t fileOffset) {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  if (!m_connected || file.connection != m_connection) return kNotConnected;
  // Never copy into a block we do not have, nor past its end, nor while the
  // broker may still be reading it for an earlier connection: it serves one
  // connection at a time, so its first answer on this one says it is done.
  if (!m_answered || !m_block || !m_block->IsValid() || count > m_block->Size() ||
      count > static_cast<std::uint32_t>(INT32_MAX) || (count > 0 && !data))
    return kExchangeFailed;
  if (count > 0) std::memcpy(m_block->Data(), data, count);
  std::vector<std::uint8_t> payload;
  payload.reserve(P::kWritePayloadSize);
  P::PutI32(payload, file.id);
  P::PutI64(payload, fileOffset);
  P::PutU32(payload, count);
  return Exchange(P::kCommandWriteData, payload, nullptr);
}

int BrokerClient::CloseFile(const File& file, const wxString* path) {
  std::lock_guard<std::recursive_mutex> lock(m_callLock);
  if (!path) return kNoPath;
  if (path->empty()) return kEmptyPath;
  if (!m_connected || file.connection != m_connection) return kNotConnected;
  const std::vector<std::uint8_t> pathBytes = Utf16WithNul(*path);
  std::vector<std::uint8_t> payload;
  payload.reserve(pathBytes.size() + P::kCloseFixedSize);
  P::PutI32(payload, file.id);
  P::PutU32(payload, static_cast<std::uint32_t>(pathBytes.size()));
  Append(payload, pathBytes);
  return Exchange(P::kCommandCloseFile, payload, nullptr);
}
