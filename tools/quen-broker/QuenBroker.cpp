#include "QuenBroker.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "BrokerSession.h"
#include "os/shared/BrokerNames.h"
#include "platform/BrokerProtocol.h"

namespace P = BrokerProtocol;

namespace {
constexpr int kLockWaitMs = 2000;
constexpr int kLockStepMs = 20;
// How often the loop looks at the stop flag and the pipe.
constexpr int kTickMs = 200;
constexpr int kReplyTimeoutMs = 5000;

// The answer to a request the broker will not carry out for this client, in
// the shape its command expects (an open also names no file).
std::vector<std::uint8_t> Refusal(const std::vector<std::uint8_t>& request) {
  std::vector<std::uint8_t> out;
  P::PutI32(out, BrokerSession::kSystemFailure);
  if (request.size() >= 8 && P::GetU32(request.data() + 4) == P::kCommandOpenFile) P::PutI32(out, P::kNoFile);
  return out;
}

}  // namespace

QuenBroker::~QuenBroker() { Stop(); }

bool QuenBroker::Start() {
  m_error.clear();
  const std::string presence = BrokerNames::Presence();
  if (presence.empty()) {
    m_error = "no private runtime folder (XDG_RUNTIME_DIR unset and /tmp/quendal-UID unusable)";
    return false;
  }
  bool held = false;
  for (int waited = 0; waited <= kLockWaitMs && !held; waited += kLockStepMs) {
    held = m_presence.TryAcquire(presence);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(kLockStepMs));
  }
  if (!held) {
    m_error = "another broker holds " + presence;
    return false;
  }

  // The block's name is one for the whole machine: a broker of another
  // runtime folder may own it (it claims it). Only a block nobody holds is
  // stale and may be replaced.
  const std::string blockName = BrokerNames::DataBlock();
  if (BrokerPresence::DataBlockHeldElsewhere(blockName)) {
    m_error = "the data block " + blockName + " belongs to another broker";
    m_presence.Release();
    return false;
  }
  NamedSharedMemory::Unlink(blockName);
  m_block = std::make_unique<NamedSharedMemory>(blockName, P::kDataBlockSize,
                                                NamedSharedMemory::Mode::CreateNew);
  if (!m_block->IsValid() || m_block->Size() != P::kDataBlockSize ||
      !m_presence.ClaimDataBlock(blockName)) {
    m_error = "cannot create the data block " + blockName;
    Stop();
    return false;
  }

  m_pipeName = BrokerNames::Pipe();
  // We hold the presence, so what a listener left there is a dead broker's.
  BrokerPipe::RemoveStale(m_pipeName);
  if (!m_listener.Listen(m_pipeName)) {
    m_error = "cannot listen at " + m_pipeName;
    Stop();
    return false;
  }
  m_listening = true;
  return true;
}

void QuenBroker::Stop() {
  m_listener.Close();
  if (m_listening) {
    BrokerPipe::RemoveStale(m_pipeName);
    m_listening = false;
  }
  if (m_block) {
    if (m_block->IsValid()) NamedSharedMemory::Unlink(BrokerNames::DataBlock());
    m_block.reset();
  }
  m_presence.Release();
}

void QuenBroker::Run(bool (*stop)()) {
  while (m_listening && !stop() && m_listener.StillReachable()) {
    BrokerPipe peer;
    if (m_listener.Accept(peer, kTickMs) == BrokerPipe::Result::Ok) Serve(peer, stop);
  }
}

void QuenBroker::Serve(BrokerPipe& peer, bool (*stop)()) {
  BrokerSession session(static_cast<const std::uint8_t*>(m_block->Data()), m_block->Size());
  std::vector<std::uint8_t> request;
  while (!stop()) {
    const BrokerPipe::Result got = peer.Receive(request, P::kMaxMessageSize, kTickMs);
    if (got == BrokerPipe::Result::TimedOut) {
      if (!m_listener.StillReachable()) break;
      continue;
    }
    if (got == BrokerPipe::Result::Closed || got == BrokerPipe::Result::Error) break;
    // An oversized request was dropped whole: answer it as malformed so
    // the client stays in step.
    if (got == BrokerPipe::Result::TooLong) request.clear();
    // Every folder and file a request names is reached with the client's
    // own rights: a module may not use the broker to write where its user
    // could not.
    std::vector<std::uint8_t> reply;
    if (peer.ActAsPeer()) {
      reply = session.Handle(request);
      peer.StopActingAsPeer();
    } else {
      reply = Refusal(request);
    }
    if (peer.Send(reply.data(), reply.size(), kReplyTimeoutMs) != BrokerPipe::Result::Ok)
      break;
  }
  // Leaving the session closes every file this client left open.
}
