// Browsers' native messaging framing: each message is its length as a
// 32-bit number in the machine's own byte order, then that many bytes of
// UTF-8 JSON.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

class NativeFraming {
public:
  enum class Read {
    Message,  // *message holds one message
    End,      // the browser closed the stream between messages
    Cut,      // the stream ended inside a length or a message
    TooLong,  // longer than the limit; its bytes were skipped
  };

  explicit NativeFraming(std::uint32_t maxIncoming, std::uint32_t maxOutgoing)
      : m_maxIncoming(maxIncoming), m_maxOutgoing(maxOutgoing) {}

  Read ReadMessage(std::istream& in, std::string* message) const;
  // False when the message is over the outgoing limit (nothing written) or
  // the stream fails.
  bool WriteMessage(std::ostream& out, const std::string& message) const;

private:
  std::uint32_t m_maxIncoming;
  std::uint32_t m_maxOutgoing;
};
