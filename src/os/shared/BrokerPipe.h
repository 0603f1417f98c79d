// The broker's message pipe: every send is one message and every receive
// takes one whole message. Every wait has a time limit.
// Windows: a named pipe in message mode ("\\.\pipe\NAME"), overlapped;
// POSIX: an AF_UNIX SOCK_SEQPACKET socket at a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BrokerPipe {
public:
  enum class Result {
    Ok,
    TimedOut,  // nothing happened within the time limit
    Closed,    // the peer has gone
    TooLong,   // receive: the message was larger than allowed and is dropped
    Error,     // anything else; the pipe may still be usable
  };

  BrokerPipe();
  ~BrokerPipe();
  BrokerPipe(const BrokerPipe&) = delete;
  BrokerPipe& operator=(const BrokerPipe&) = delete;

  bool IsOpen() const;
  void Close();

  // Client: connects to the pipe `name` (BrokerNames::Pipe() for the
  // broker). A listener that has no free end yet is waited for at most
  // timeoutMs. Windows: the server may act as this client (ActAsPeer).
  bool Connect(const std::string& name, int timeoutMs);

  // Server: makes the pipe `name`, for this user only, and listens. A pipe
  // that exists already makes it fail (POSIX: the caller removes a stale
  // socket file with RemoveStale).
  bool Listen(const std::string& name);
  // Server: takes the next connection into `peer`; TimedOut when none came.
  Result Accept(BrokerPipe& peer, int timeoutMs);
  // Server: whether clients can still reach this listener (POSIX: its
  // socket file is still there).
  bool StillReachable() const;

  // Server, on an accepted connection: the calling thread acts as the
  // client until StopActingAsPeer, so every folder and file it touches is
  // judged by the client's own rights, never by the broker's (which may be
  // another administrator's, elevated). Windows: the client's token, which
  // the client must have allowed to be used (Connect does), at medium
  // integrity when it is lower: a low-integrity module still reaches the
  // user's own folders, and no more than the user could. POSIX: the broker
  // runs as its clients' user (the socket admits no other), nothing
  // changes. False when the client's rights cannot be taken: the caller
  // then does nothing for it.
  bool ActAsPeer();
  void StopActingAsPeer();

  // Sends `size` bytes as one message, waiting at most timeoutMs.
  // A 0-byte message reads like a closed pipe at the peer: refused (Error).
  Result Send(const void* data, std::size_t size, int timeoutMs);
  // Receives one message of at most maxBytes into `message`, waiting at
  // most timeoutMs for it.
  Result Receive(std::vector<std::uint8_t>& message, std::size_t maxBytes, int timeoutMs);

  // Whether a listener exists at `name` (it may be busy).
  static bool Exists(const std::string& name);
  // Removes what a dead listener left at `name`: the POSIX socket file.
  // A Windows pipe ends with its process; nothing to do there.
  static void RemoveStale(const std::string& name);
  // The longest name a pipe may have here.
  static std::size_t MaxNameLength();

  // Each system's handles, defined in its source.
  struct State;

private:
  std::unique_ptr<State> m_state;
};
