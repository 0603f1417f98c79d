// Feeds arbitrary server bytes to HttpConnection over a real loopback TCP
// connection: response heads, ReadBody (by length or chunks) and the
// streaming chunk-size reader. The first byte picks the reader.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>
#include <wx/init.h>

#include "net/HttpConnection.h"

namespace {
int g_listener = -1;
int g_port = 0;

void WriteAll(int fd, const std::uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer wx;
  g_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(g_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(g_listener, 4) != 0)
    std::abort();
  socklen_t len = sizeof addr;
  ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&addr), &len);
  g_port = ntohs(addr.sin_port);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0 || size > 512 * 1024) return 0;
  const int mode = data[0] % 4;
  HttpConnection http;
  http.SetIoTimeout(5);
  if (!http.Connect(wxString::Format("http://127.0.0.1:%d/f?x=1", g_port))) std::abort();
  const int server = ::accept(g_listener, nullptr, nullptr);
  if (server < 0) std::abort();
  // The whole answer is queued and the write side closed before the client
  // reads, so every read ends in data or end of stream.
  WriteAll(server, data + 1, size - 1);
  ::shutdown(server, SHUT_WR);

  http.SetFileSize(1);
  http.SendRequestHead(true);
  switch (mode) {
    case 0:
      http.ReadFinalResponse();
      (void)http.ReadBody("UTF-8");
      break;
    case 1:
      http.IsResponseOk();
      (void)http.ReadBody("EUC-KR");
      break;
    case 2: {
      http.ReadResponseHead();
      std::vector<char> block;
      for (int i = 0; i < 64; ++i) {
        const int n = http.ReadChunkSize(i == 0);
        // The harness, not the reader, keeps its own allocations small.
        if (n <= 0 || n > (1 << 20)) break;
        block.resize(static_cast<size_t>(n));
        if (http.Receive(block.data(), n) != 0) break;
      }
      break;
    }
    default: {
      http.ReadFinalResponse();
      const wxString length = http.GetHeader("Content-Length");
      long long remaining = 0;
      if (!length.ToLongLong(&remaining) || remaining <= 0) break;
      std::vector<char> block(65536);
      while (remaining > 0) {
        const int n = static_cast<int>(remaining < 65536 ? remaining : 65536);
        if (http.Receive(block.data(), n) != 0) break;
        remaining -= http.GetLastCount();
      }
      break;
    }
  }
  http.Close();
  ::close(server);
  return 0;
}
