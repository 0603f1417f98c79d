// The broker's replies, as any program listening on the broker's pipe
// may write them, to a real BrokerClient over the real message socket.
// Every call gives the code its reply calls for, never reads past one reply
// per request (so replies never slip to the wrong request), sends only
// well-formed requests, and nothing is sent once the link is lost.
//
// Input: steps of [call byte][reply length, 2 bytes LE][reply bytes]. All
// replies are queued, in order, before the calls run, and the broker side
// then stops writing: each call that sends takes the next reply, and one
// that finds none left sees the broker gone. An empty reply reads as the
// broker closing; a length of 0xFFFF stands for a reply longer than any
// reply may be.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <wx/init.h>

#include "os/shared/BrokerNames.h"
#include "platform/BrokerClient.h"
#include "platform/BrokerProtocol.h"

namespace P = BrokerProtocol;

namespace {

int g_listener = -1;
char g_dir[] = "/tmp/quen-broker-fuzz-XXXXXX";
std::string g_socketPath;

void RemoveEndpointFolder() {
  ::unlink(g_socketPath.c_str());
  ::rmdir(g_dir);
}

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kOversized = 0xFFFF;

enum Call : std::uint8_t { kCreateFolder, kOpenFile, kWriteData, kCloseFile, kNoPath, kEmptyPath, kReconnect, kCallCount };

struct Step {
  Call call;
  Bytes reply;
};

// What the client must make of the next reply (nullptr: the broker is gone).
struct Expect {
  int code;
  bool connected;
  std::int32_t fileId = P::kNoFile;
};

Expect NoOutput(const Bytes* reply) {
  if (!reply || reply->empty()) return {BrokerClient::kNotConnected, false};
  if (reply->size() > P::kMaxMessageSize) return {BrokerClient::kExchangeFailed, true};
  if (reply->size() != P::kResultSize) return {BrokerClient::kUnexpectedOutput, true};
  return {P::GetI32(reply->data()), true};
}

Expect WithFileId(const Bytes* reply) {
  if (!reply || reply->empty()) return {BrokerClient::kNotConnected, false};
  if (reply->size() > P::kMaxMessageSize || reply->size() < P::kResultSize)
    return {BrokerClient::kExchangeFailed, true};
  const int code = P::GetI32(reply->data());
  if (code == BrokerClient::kExchangeFailed || code == BrokerClient::kNotConnected) return {code, true};
  const std::size_t output = reply->size() - P::kResultSize;
  if (output == 0) return {code, true};
  if (output != 4) return {BrokerClient::kUnexpectedOutput, true};
  return {code, true, P::GetI32(reply->data() + P::kResultSize)};
}

// Every request the broker side received is one whole, well-formed message.
std::size_t CheckRequests(int fd) {
  std::size_t count = 0;
  std::vector<std::uint8_t> buf(P::kMaxMessageSize + 1);
  for (;;) {
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    // A client that closed with replies unread leaves a reset to report
    // once, before the requests it sent.
    if (n < 0 && errno == ECONNRESET) continue;
    if (n <= 0) break;
    const std::size_t size = static_cast<std::size_t>(n);
    if (size < P::kHeaderSize || size > P::kMaxMessageSize) std::abort();
    if (std::memcmp(buf.data(), P::kSignature, 4) != 0) std::abort();
    const std::uint32_t command = P::GetU32(buf.data() + 4);
    if (command < P::kCommandCreateFolder || command > P::kCommandCloseFile) std::abort();
    if (P::GetU32(buf.data() + 8) != 0) std::abort();
    if (P::GetU32(buf.data() + 12) != size - P::kHeaderSize) std::abort();
    ++count;
  }
  return count;
}

int AcceptBroker() {
  const int fd = ::accept(g_listener, nullptr, nullptr);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer wx;
  // A runtime folder of our own, so no real broker is ever reached.
  if (!::mkdtemp(g_dir)) std::abort();
  ::setenv("XDG_RUNTIME_DIR", g_dir, 1);
  g_socketPath = BrokerNames::Pipe();
  if (g_socketPath != std::string(g_dir) + "/QFSB2") std::abort();
  const std::string& path = g_socketPath;
  std::atexit(RemoveEndpointFolder);
  g_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(g_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(g_listener, 4) != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Step> steps;
  std::size_t pos = 0;
  while (pos + 3 <= size && steps.size() < 32) {
    Step step;
    step.call = static_cast<Call>(data[pos] % kCallCount);
    const std::uint16_t length = static_cast<std::uint16_t>(data[pos + 1] | data[pos + 2] << 8);
    pos += 3;
    if (length == kOversized) {
      step.reply.assign(P::kMaxMessageSize + 1, 0x01);
    } else {
      const std::size_t n = std::min<std::size_t>(length, size - pos);
      step.reply.assign(data + pos, data + pos + n);
      pos += n;
    }
    steps.push_back(std::move(step));
  }

  BrokerClient client("");
  client.SetReplyTimeout(2000);
  if (!client.Connect(1, 0)) std::abort();
  if (client.Connect(1, 0) || !client.IsConnected()) std::abort();
  int broker = AcceptBroker();

  // The replies, in order, each one message; then the broker writes no more.
  std::deque<Bytes> replies;
  for (const Step& s : steps) {
    if (::send(broker, s.reply.data(), s.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(s.reply.size()))
      break;
    replies.push_back(s.reply);
  }
  ::shutdown(broker, SHUT_WR);

  bool connected = true;
  bool answered = false;  // a reply (even one too long) was read on this link
  std::size_t exchanges = 0;
  const wxString path = "/save/a/b.bin";
  const wxString empty;
  for (const Step& s : steps) {
    const Bytes* reply = nullptr;
    // Calls that send take the next reply; a link already lost sends nothing.
    auto next = [&]() -> const Bytes* {
      ++exchanges;
      if (replies.empty()) return nullptr;
      reply = &replies.front();
      return reply;
    };
    int code = 0;
    Expect expect{0, connected};
    switch (s.call) {
      case kCreateFolder:
        code = client.CreateFolder(&path);
        if (connected) expect = NoOutput(next());
        else expect = {BrokerClient::kNotConnected, false};
        break;
      case kCloseFile:
        code = client.CloseFile(BrokerClient::File{5, client.Connection()}, &path);
        if (connected) expect = NoOutput(next());
        else expect = {BrokerClient::kNotConnected, false};
        break;
      case kOpenFile: {
        BrokerClient::File opened{12345, 99};
        code = client.OpenFile(&path, P::kCreateAlways, 0, 0, opened);
        if (connected) expect = WithFileId(next());
        else expect = {BrokerClient::kNotConnected, false};
        if (opened.id != expect.fileId) std::abort();
        break;
      }
      case kWriteData: {
        // Only before the first reply, when nothing may be copied or sent:
        // the data block's name is the machine's one, and another test's
        // broker may hold it right now.
        if (connected && answered) continue;
        const char bytes[8] = {};
        code = client.WriteData(BrokerClient::File{3, client.Connection()}, bytes, sizeof bytes, 0);
        expect = {connected ? BrokerClient::kExchangeFailed : BrokerClient::kNotConnected, connected};
        break;
      }
      case kNoPath:
        code = client.CreateFolder(nullptr);
        expect = {BrokerClient::kNoPath, connected};
        break;
      case kEmptyPath: {
        BrokerClient::File opened{12345, 99};
        code = client.OpenFile(&empty, P::kOpenExisting, 1, 0, opened);
        expect = {BrokerClient::kEmptyPath, connected};
        if (opened.id != P::kNoFile) std::abort();
        break;
      }
      case kReconnect:
        // Connecting again is refused while connected and keeps the link.
        code = client.Connect(1, 0) ? 1 : 0;
        expect = {0, connected};
        if (!connected) {
          // A lost link may be opened again; the new broker answers nothing.
          expect = {1, true};
          if (CheckRequests(broker) != exchanges) std::abort();
          ::close(broker);
          broker = AcceptBroker();
          ::shutdown(broker, SHUT_WR);
          replies.clear();
          exchanges = 0;
          answered = false;
        }
        break;
      default:
        std::abort();
    }
    if (reply) {
      if (!reply->empty()) answered = true;
      replies.pop_front();
    }
    if (code != expect.code || client.IsConnected() != expect.connected) std::abort();
    connected = expect.connected;
  }

  client.Disconnect();
  if (CheckRequests(broker) != exchanges) std::abort();
  ::close(broker);
  return 0;
}
