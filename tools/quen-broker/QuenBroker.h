// The reference file-service broker: holds the presence lock, owns the data
// block and the message socket in the runtime folder, and serves one
// connection at a time (the data block is one for all, so two clients at
// once would overwrite each other's data).
#pragma once
#include <memory>
#include <string>

#include "os/FileLock.h"
#include "os/NamedSharedMemory.h"
#include "os/SeqPacketSocket.h"

class QuenBroker {
public:
  QuenBroker() = default;
  // Removes the socket and the data block when Start had made them.
  ~QuenBroker();
  QuenBroker(const QuenBroker&) = delete;
  QuenBroker& operator=(const QuenBroker&) = delete;

  // Takes the presence lock (waiting briefly: a client's test takes it for
  // a moment), then makes the data block and the socket. False with
  // ErrorText() when another broker runs or something cannot be made.
  bool Start(const std::string& runtimeDir);
  // Serves until `stop` is true or the socket file has gone (someone removed
  // the runtime folder: nobody can reach this broker any more).
  void Run(bool (*stop)());
  // Undoes Start; safe to call twice.
  void Stop();

  const std::string& ErrorText() const { return m_error; }
  const std::string& SocketPath() const { return m_socketPath; }

private:
  void Serve(SeqPacketSocket& peer, bool (*stop)());
  bool SocketStillThere() const;

  FileLock m_presence;
  FileLock m_blockLock;
  std::unique_ptr<NamedSharedMemory> m_block;
  SeqPacketSocket m_listener;
  std::string m_socketPath;
  bool m_listening = false;
  std::string m_error;
};
