// The reference file-service broker: holds the presence, owns the data
// block and the message pipe (os/shared/BrokerNames.h), and serves one connection
// at a time (the data block is one for all, so two clients at once would
// overwrite each other's data).
#pragma once
#include <memory>
#include <string>

#include "os/shared/BrokerPipe.h"
#include "os/shared/BrokerPresence.h"
#include "os/shared/NamedSharedMemory.h"

class QuenBroker {
public:
  QuenBroker() = default;
  // Removes the pipe and the data block when Start had made them.
  ~QuenBroker();
  QuenBroker(const QuenBroker&) = delete;
  QuenBroker& operator=(const QuenBroker&) = delete;

  // Takes the presence (waiting briefly: a client's test of a lock file
  // takes it for a moment), then makes the data block and the pipe. False
  // with ErrorText() when another broker runs or something cannot be made.
  bool Start();
  // Serves until `stop` is true or the pipe cannot be reached any more
  // (someone removed its socket file: nobody can reach this broker).
  void Run(bool (*stop)());
  // Undoes Start; safe to call twice.
  void Stop();

  const std::string& ErrorText() const { return m_error; }
  const std::string& PipeName() const { return m_pipeName; }

private:
  void Serve(BrokerPipe& peer, bool (*stop)());

  BrokerPresence m_presence;
  std::unique_ptr<NamedSharedMemory> m_block;
  BrokerPipe m_listener;
  std::string m_pipeName;
  bool m_listening = false;
  std::string m_error;
};
