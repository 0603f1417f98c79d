#include "NativeFraming.h"

#include <cstring>
#include <istream>
#include <ostream>

NativeFraming::Read NativeFraming::ReadMessage(std::istream& in, std::string* message) const {
  char head[4];
  in.read(head, sizeof head);
  if (in.gcount() == 0) return Read::End;
  if (in.gcount() != sizeof head) return Read::Cut;
  std::uint32_t length = 0;
  std::memcpy(&length, head, sizeof length);
  if (length > m_maxIncoming) {
    in.ignore(length);
    return in.gcount() == static_cast<std::streamsize>(length) ? Read::TooLong : Read::Cut;
  }
  message->assign(length, '\0');
  if (length == 0) return Read::Message;
  in.read(&(*message)[0], length);
  return in.gcount() == static_cast<std::streamsize>(length) ? Read::Message : Read::Cut;
}

bool NativeFraming::WriteMessage(std::ostream& out, const std::string& message) const {
  if (message.size() > m_maxOutgoing) return false;
  const std::uint32_t length = static_cast<std::uint32_t>(message.size());
  char head[4];
  std::memcpy(head, &length, sizeof head);
  out.write(head, sizeof head);
  out.write(message.data(), static_cast<std::streamsize>(message.size()));
  out.flush();
  return static_cast<bool>(out);
}
