// A local message socket (AF_UNIX, SOCK_SEQPACKET): every send is one
// message and every receive takes one whole message, as with a pipe in
// message mode. Every wait has a time limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SeqPacketSocket {
public:
  enum class Result {
    Ok,
    TimedOut,  // nothing happened within the time limit
    Closed,    // the peer has gone (a 0-byte read or a reset)
    TooLong,   // receive: the message was larger than allowed and is dropped
    Error,     // anything else; the socket may still be usable
  };

  SeqPacketSocket() = default;
  ~SeqPacketSocket();
  SeqPacketSocket(const SeqPacketSocket&) = delete;
  SeqPacketSocket& operator=(const SeqPacketSocket&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Client: connects to the listener at `path`. A listener whose queue is
  // full is waited for at most timeoutMs.
  bool Connect(const std::string& path, int timeoutMs);

  // Server: binds a new socket file at `path` with mode 0600 and listens.
  // A file already at `path` makes it fail; the caller removes a stale one.
  bool Listen(const std::string& path);
  // Server: takes the next connection into `peer`; TimedOut when none came.
  Result Accept(SeqPacketSocket& peer, int timeoutMs);

  // Sends `size` bytes as one message, waiting at most timeoutMs for room.
  // A 0-byte message reads like a closed socket at the peer: refused (Error).
  Result Send(const void* data, std::size_t size, int timeoutMs);
  // Receives one message of at most maxBytes into `message`, waiting at
  // most timeoutMs for it.
  Result Receive(std::vector<std::uint8_t>& message, std::size_t maxBytes, int timeoutMs);

  // The longest path a socket file may have here.
  static std::size_t MaxPathLength();

private:
  int m_fd = -1;
};
