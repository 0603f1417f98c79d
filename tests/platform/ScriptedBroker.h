// A test-side broker on the real pipe and data block: accepts one
// connection, records every request and answers as the test's script says.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/shared/NamedSharedMemory.h"
#include "os/shared/BrokerNames.h"
#include "os/shared/BrokerPipe.h"
#include "platform/BrokerProtocol.h"

class ScriptedBroker {
public:
  using Bytes = std::vector<std::uint8_t>;
  // What to send back for a request; nullopt sends nothing (a silent
  // broker), an empty reply closes the connection instead.
  using Script = std::function<std::optional<Bytes>(const Bytes& request)>;

  // Listens at the broker's pipe (BrokerNames::Pipe()); makes the data
  // block unless withBlock is false.
  explicit ScriptedBroker(bool withBlock = true) {
    NamedSharedMemory::Unlink(BrokerNames::DataBlock());
    if (withBlock)
      m_block = std::make_unique<NamedSharedMemory>(BrokerNames::DataBlock(),
                                                    BrokerProtocol::kDataBlockSize,
                                                    NamedSharedMemory::Mode::CreateNew);
    m_listening = m_listener.Listen(BrokerNames::Pipe());
  }
  ~ScriptedBroker() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
    m_listener.Close();
    BrokerPipe::RemoveStale(BrokerNames::Pipe());
    if (m_block) NamedSharedMemory::Unlink(BrokerNames::DataBlock());
  }

  bool Ready() const { return m_listening && (!m_block || m_block->IsValid()); }
  std::uint8_t* Block() const {
    return m_block ? static_cast<std::uint8_t*>(m_block->Data()) : nullptr;
  }

  void Run(Script script) {
    m_thread = std::thread([this, script] { Serve(script); });
  }
  // Waits until the client has gone (or the script closed the connection).
  void Finish() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<Bytes> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  bool SawClose() const { return m_sawClose; }

  // Reply helpers.
  static Bytes Result(std::int32_t code) {
    Bytes out;
    BrokerProtocol::PutI32(out, code);
    return out;
  }
  static Bytes Result(std::int32_t code, std::int32_t extra) {
    Bytes out = Result(code);
    BrokerProtocol::PutI32(out, extra);
    return out;
  }

private:
  void Serve(const Script& script) {
    BrokerPipe peer;
    while (!m_quit && m_listener.Accept(peer, 100) != BrokerPipe::Result::Ok) {
    }
    Bytes request;
    while (!m_quit) {
      const BrokerPipe::Result got =
          peer.Receive(request, BrokerProtocol::kMaxMessageSize, 100);
      if (got == BrokerPipe::Result::TimedOut) continue;
      if (got != BrokerPipe::Result::Ok) {
        m_sawClose = got == BrokerPipe::Result::Closed;
        return;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
      }
      const std::optional<Bytes> reply = script(request);
      if (!reply) continue;
      if (reply->empty()) return;  // hang up
      peer.Send(reply->data(), reply->size(), 1000);
    }
  }

  BrokerPipe m_listener;
  bool m_listening = false;
  std::unique_ptr<NamedSharedMemory> m_block;
  std::thread m_thread;
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_sawClose{false};
  std::mutex m_mutex;
  std::vector<Bytes> m_requests;
};
