#include "QuenBroker.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

#include "BrokerSession.h"
#include "platform/BrokerProtocol.h"

namespace P = BrokerProtocol;
namespace fs = std::filesystem;

namespace {
constexpr int kLockWaitMs = 2000;
constexpr int kLockStepMs = 20;
// How often the loop looks at the stop flag and the socket file.
constexpr int kTickMs = 200;
constexpr int kReplyTimeoutMs = 5000;
}  // namespace

QuenBroker::~QuenBroker() { Stop(); }

bool QuenBroker::Start(const std::string& runtimeDir) {
  m_error.clear();
  if (runtimeDir.empty()) {
    m_error = "no private runtime folder (XDG_RUNTIME_DIR unset and /tmp/quendal-UID unusable)";
    return false;
  }
  const std::string lockPath = P::JoinRuntime(runtimeDir, P::kLockFileName);
  bool locked = false;
  for (int waited = 0; waited <= kLockWaitMs && !locked; waited += kLockStepMs) {
    locked = m_presence.TryAcquire(lockPath);
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(kLockStepMs));
  }
  if (!locked) {
    m_error = "another broker holds " + lockPath;
    return false;
  }

  // The block's name is one for the whole machine: a broker of another
  // runtime folder may own it (it keeps a lock on it). Only a block nobody
  // holds is stale and may be replaced.
  const std::string blockFile = NamedSharedMemory::FilePath(P::kDataBlockName);
  if (FileLock::Test(blockFile) == FileLock::Probe::Held) {
    m_error = "the data block /" + std::string(P::kDataBlockName) + " belongs to another broker";
    m_presence.Release();
    return false;
  }
  NamedSharedMemory::Unlink(P::kDataBlockName);
  m_block = std::make_unique<NamedSharedMemory>(P::kDataBlockName, P::kDataBlockSize,
                                                NamedSharedMemory::Mode::CreateNew);
  if (!m_block->IsValid() || m_block->Size() != P::kDataBlockSize ||
      !m_blockLock.TryAcquire(blockFile)) {
    m_error = "cannot create the data block /" + std::string(P::kDataBlockName);
    Stop();
    return false;
  }

  m_socketPath = P::JoinRuntime(runtimeDir, P::kSocketName);
  std::error_code ec;
  // We hold the presence lock, so a socket file left here is a dead broker's.
  if (fs::is_socket(fs::symlink_status(m_socketPath, ec))) fs::remove(m_socketPath, ec);
  if (!m_listener.Listen(m_socketPath)) {
    m_error = "cannot listen at " + m_socketPath;
    Stop();
    return false;
  }
  m_listening = true;
  return true;
}

void QuenBroker::Stop() {
  m_listener.Close();
  if (m_listening) {
    std::error_code ec;
    if (fs::is_socket(fs::symlink_status(m_socketPath, ec))) fs::remove(m_socketPath, ec);
    m_listening = false;
  }
  if (m_block) {
    if (m_block->IsValid()) NamedSharedMemory::Unlink(P::kDataBlockName);
    m_block.reset();
  }
  m_blockLock.Release();
  m_presence.Release();
}

bool QuenBroker::SocketStillThere() const {
  std::error_code ec;
  return fs::is_socket(fs::symlink_status(m_socketPath, ec));
}

void QuenBroker::Run(bool (*stop)()) {
  while (m_listening && !stop() && SocketStillThere()) {
    SeqPacketSocket peer;
    if (m_listener.Accept(peer, kTickMs) == SeqPacketSocket::Result::Ok) Serve(peer, stop);
  }
}

void QuenBroker::Serve(SeqPacketSocket& peer, bool (*stop)()) {
  BrokerSession session(static_cast<const std::uint8_t*>(m_block->Data()), m_block->Size());
  std::vector<std::uint8_t> request;
  while (!stop()) {
    const SeqPacketSocket::Result got = peer.Receive(request, P::kMaxMessageSize, kTickMs);
    if (got == SeqPacketSocket::Result::TimedOut) {
      if (!SocketStillThere()) break;
      continue;
    }
    if (got == SeqPacketSocket::Result::Closed || got == SeqPacketSocket::Result::Error) break;
    // An oversized request was dropped whole: answer it as malformed so
    // the client stays in step.
    if (got == SeqPacketSocket::Result::TooLong) request.clear();
    const std::vector<std::uint8_t> reply = session.Handle(request);
    if (peer.Send(reply.data(), reply.size(), kReplyTimeoutMs) != SeqPacketSocket::Result::Ok)
      break;
  }
  // Leaving the session closes every file this client left open.
}
