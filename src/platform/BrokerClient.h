// Client of the file-service broker: a separate program that creates
// folders and writes files on the module's behalf. Requests go over the
// broker's message pipe; file data goes through the broker's
// shared data block. Only the download worker uses it; its lanes share the
// one connection, so every call holds the client's lock for its whole
// exchange (the data block is copied and sent under it).
//
// Use for one file:
//   BrokerClient& b = BrokerClient::Get();
//   b.SetStopTest([this] { return stopping; });  // cleared again when the worker ends
//   if (!b.IsBrokerRunning() && !b.LaunchBroker()) -> file fails
//   if (!b.IsConnected() && !b.Connect(3, 500)) { b.Disconnect(); -> file fails }
//   b.CreateFolder(&folder) for each missing folder, top down (result ignored)
//   b.OpenFile(&path, kCreateAlways or kOpenExisting, offset, 0, file): needs 1 and file.IsOpen()
//   b.WriteData(file, data, n, offset) per block: anything but 1 fails the file
//   b.CloseFile(file, nullptr); b.Disconnect();   // in success and failure
//
// The broker numbers files per connection, from 1 on each: after a
// reconnect the number of a file of the old connection names whatever the
// new one opened under it. So a File carries the connection that opened it,
// and a write or close of a file of any other connection is refused before
// anything is sent (kNotConnected).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <wx/string.h>

#include "platform/BrokerProtocol.h"

class BrokerLauncher;
class BrokerPipe;
class NamedSharedMemory;

class BrokerClient {
public:
  // Results made by the client itself; every other value is the broker's own.
  enum Code : int {
    kSuccess = 1,           // from the broker
    kExchangeFailed = 2,    // nothing usable came back; still connected
    kEmptyPath = 3,         // nothing was sent
    kNoPath = 4,            // nothing was sent
    kUnexpectedOutput = 5,  // the reply was longer (or shorter) than the command's output
    kNotConnected = 6,      // before the request, or the connection was lost
  };
  static constexpr std::int32_t kCreateAlways = BrokerProtocol::kCreateAlways;
  static constexpr std::int32_t kOpenExisting = BrokerProtocol::kOpenExisting;
  static constexpr std::int32_t kNoFile = BrokerProtocol::kNoFile;

  // A file the broker opened, and the connection it belongs to.
  struct File {
    std::int32_t id = kNoFile;
    std::uint64_t connection = 0;  // Connection() when it was opened; 0: none
    bool IsOpen() const { return id != kNoFile && connection != 0; }
  };

  // The process-wide instance, for the system's broker program
  // (BrokerNames::Program()).
  static BrokerClient& Get();

  // For tests and tools: a client of the broker program at `brokerPath`.
  explicit BrokerClient(const std::string& brokerPath);
  // Disconnects. A broker started by LaunchBroker keeps running.
  ~BrokerClient();
  BrokerClient(const BrokerClient&) = delete;
  BrokerClient& operator=(const BrokerClient&) = delete;

  // True while some broker holds its presence (also when the presence
  // cannot be tested: then launching would not help either).
  bool IsBrokerRunning() const;
  // Starts the broker the system's way (BrokerLauncher) with its start
  // argument and waits until a broker listens (at most a few seconds): ours,
  // or one that started just before it (ours then ends by itself). False
  // when connected, when the program cannot start, or when it ended without
  // any broker listening.
  bool LaunchBroker();
  // Up to `attempts` connects, pausing pauseMs after each failure (after the
  // last too). False when already connected (test IsConnected first).
  // Opens the broker's data block once connected.
  bool Connect(int attempts, int pauseMs);
  bool IsConnected() const;
  // Closes the data block and the connection; false when not connected.
  bool Disconnect();

  // Each returns a Code or the broker's result. Paths are tested first:
  // nullptr gives kNoPath, an empty text kEmptyPath; then kNotConnected.
  int CreateFolder(const wxString* path);
  // `file` gets the broker's file identifier (kNoFile when there is none)
  // and the connection it was given on.
  int OpenFile(const wxString* path, std::int32_t disposition, std::int64_t startOffset,
               std::uint8_t flag, File& file);
  // Places `count` bytes at the start of the data block, then sends the
  // request. Gives kExchangeFailed with nothing copied and nothing sent when
  // the block could not be opened or is smaller than `count`, and before the
  // broker has answered anything on this connection (OpenFile always comes
  // first): until then it may still be reading the block for a connection
  // that gave up on it. A file of another connection than the current one
  // gives kNotConnected, with nothing copied and nothing sent.
  int WriteData(const File& file, const void* data, std::uint32_t count, std::int64_t fileOffset);
  // The path is tested first, then the file's connection as for WriteData.
  int CloseFile(const File& file, const wxString* path);

  // The current connection's number: a new one on every Connect, never
  // given twice by this client; 0 while not connected.
  std::uint64_t Connection() const;

  // Longest wait for one reply (default 15 s). A broker that does not answer
  // in time is dropped: the call gives kNotConnected.
  void SetReplyTimeout(int ms) {
    std::lock_guard<std::recursive_mutex> lock(m_callLock);
    m_replyTimeoutMs = ms;
  }
  // Asked about every 100 ms while waiting for a connect pause, a launched
  // broker or a reply; true ends the wait (a reply wait as a lost
  // connection, kNotConnected). The instance outlives a worker: pass
  // nullptr when the worker that set it ends.
  void SetStopTest(std::function<bool()> stop) {
    std::lock_guard<std::recursive_mutex> lock(m_callLock);
    m_stop = std::move(stop);
  }

  const std::string& BrokerPath() const { return m_brokerPath; }
  // Ends the broker that LaunchBroker started (BrokerLauncher::Stop); for
  // tests and tools. False when there is none.
  bool StopLaunchedBroker(int timeoutMs);

private:
  int Exchange(std::uint32_t command, const std::vector<std::uint8_t>& payload,
               std::vector<std::uint8_t>* output);
  bool StopRequested() const { return m_stop && m_stop(); }
  // Sleeps ms in short steps; false when a stop came first.
  bool Pause(int ms) const;

  mutable std::recursive_mutex m_callLock;
  std::string m_brokerPath;
  std::unique_ptr<BrokerPipe> m_pipe;
  std::unique_ptr<NamedSharedMemory> m_block;
  std::unique_ptr<BrokerLauncher> m_launcher;
  bool m_connected = false;
  bool m_answered = false;  // a reply has come on this connection
  std::uint64_t m_connection = 0;      // 0 while not connected
  std::uint64_t m_lastConnection = 0;  // the last number given
  int m_replyTimeoutMs = 15000;
  std::function<bool()> m_stop;
};
