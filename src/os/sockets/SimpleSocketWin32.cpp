#include "os/sockets/SimpleSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "os/files/ReadOnlyFile.h"

// Socket handles are kernel handles, which Windows keeps within 32 bits even
// in 64-bit processes (OpenSSL's SSL_set_fd relies on the same): the kit
// keeps them in its int, -1 meaning none.

namespace {

SOCKET Handle(int s) { return static_cast<SOCKET>(static_cast<unsigned int>(s)); }

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

constexpr std::size_t kFileBlock = 64 * 1024;

// Waits are cut into slices this long, so an Abort ends them at once.
constexpr long long kSliceMs = 50;

long long ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

enum class Readable { Yes, TimedOut, Aborted, Failed };

// Waits until s can be read (data, or the peer's close or reset, which recv
// then reports), for at most limitMs (0: no limit).
Readable WaitReadable(SOCKET s, long long limitMs, const std::atomic<bool>& aborted) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (aborted) return Readable::Aborted;
    long long slice = kSliceMs;
    if (limitMs > 0) {
      const long long left = limitMs - ElapsedMs(start);
      if (left <= 0) return Readable::TimedOut;
      slice = std::min(left, kSliceMs);
    }
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(s, &readSet);
    timeval tv{};
    tv.tv_sec = static_cast<long>(slice / 1000);
    tv.tv_usec = static_cast<long>((slice % 1000) * 1000);
    const int rc = ::select(0, &readSet, nullptr, nullptr, &tv);
    if (rc > 0) return Readable::Yes;
    if (rc < 0) return Readable::Failed;
  }
}

}  // namespace

CSimpleSocket::CSimpleSocket(CSocketType type) : m_type(type) {}

CSimpleSocket::~CSimpleSocket() { Close(); }

bool CSimpleSocket::Initialize() {
  if (m_type != SocketTypeTcp) {
    m_error = SocketInvalidSocket;
    return false;
  }
  if (!StartWinsock()) {
    m_error = SocketEunknown;
    return false;
  }
  Close();
  if (m_aborted) {
    m_error = SocketInterrupted;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_closeLock);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    TranslateError(::WSAGetLastError());
    return false;
  }
  // Children started later must not keep the connection open.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  m_socket = static_cast<int>(s);
  m_nonblocking = false;
  m_receiveLimitMs = 0;
  m_error = SocketSuccess;
  return true;
}

bool CSimpleSocket::Close() {
  std::lock_guard<std::mutex> lock(m_closeLock);
  if (m_socket < 0) return true;
  const int rc = ::closesocket(Handle(m_socket));
  m_socket = -1;
  return rc == 0;
}

void CSimpleSocket::Abort() {
  std::lock_guard<std::mutex> lock(m_closeLock);
  m_aborted = true;
  if (m_socket < 0) return;
  // shutdown, not close: the handle stays ours until Close, so no other
  // socket can take its value while the owner still uses it. The shutdown
  // makes every later call fail at once; a call already blocked (a TLS read
  // goes straight to recv) is ended by cancelling its pending I/O.
  ::shutdown(Handle(m_socket), SD_BOTH);
  ::CancelIoEx(reinterpret_cast<HANDLE>(Handle(m_socket)), nullptr);
}

namespace {

// Without waiting: 1 when the socket is readable or in error, 0 when
// neither, -1 when select fails.
int ReadyNow(SOCKET s) {
  fd_set readSet, exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&exceptSet);
  FD_SET(s, &readSet);
  FD_SET(s, &exceptSet);
  timeval tv{};
  const int n = ::select(0, &readSet, nullptr, &exceptSet, &tv);
  return n > 0 ? 1 : n;
}

}  // namespace

bool CSimpleSocket::IsQuiet() const {
  if (m_socket < 0 || m_aborted) return false;
  return ReadyNow(Handle(m_socket)) == 0;
}

bool CSimpleSocket::IsEndedByPeer() const {
  if (m_socket < 0) return true;
  const SOCKET s = Handle(m_socket);
  if (ReadyNow(s) <= 0) return false;
  // Readable: a peek tells a close (0) or a reset from bytes that wait.
  char byte = 0;
  const int n = ::recv(s, &byte, 1, MSG_PEEK);
  if (n == 0) return true;
  if (n > 0) return false;
  const int e = ::WSAGetLastError();
  return e == WSAECONNRESET || e == WSAECONNABORTED || e == WSAENETRESET || e == WSAESHUTDOWN;
}

bool CSimpleSocket::Select(std::int32_t timeoutSec, std::int32_t timeoutUsec) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return false;
  }
  // A failed connect shows in the exception set, not as writable.
  const SOCKET s = Handle(m_socket);
  const long long limitMs = std::max(0LL, static_cast<long long>(timeoutSec) * 1000 + timeoutUsec / 1000);
  const auto start = std::chrono::steady_clock::now();
  fd_set readSet, writeSet, exceptSet;
  int rc;
  for (;;) {
    if (m_aborted) {
      m_error = SocketInterrupted;
      return false;
    }
    const long long left = limitMs - ElapsedMs(start);
    const long long slice = std::max(0LL, std::min(left, kSliceMs));
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    FD_SET(s, &readSet);
    FD_SET(s, &writeSet);
    FD_SET(s, &exceptSet);
    timeval tv{};
    tv.tv_sec = static_cast<long>(slice / 1000);
    tv.tv_usec = static_cast<long>((slice % 1000) * 1000);
    rc = ::select(0, &readSet, &writeSet, &exceptSet, &tv);
    if (rc != 0 || left <= kSliceMs) break;
  }
  if (rc <= 0) {
    if (rc == 0) m_error = SocketTimedout;
    else TranslateError(::WSAGetLastError());
    return false;
  }
  int pending = 0;
  int len = sizeof pending;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len) != 0) {
    TranslateError(::WSAGetLastError());
    return false;
  }
  if (pending != 0 || FD_ISSET(s, &exceptSet)) {
    if (pending != 0) TranslateError(pending);
    else m_error = SocketError;
    return false;
  }
  m_error = SocketSuccess;
  return true;
}

// Windows takes these time-outs as a DWORD of milliseconds, not a timeval.
static bool SetTimeoutOption(int s, int option, std::int32_t sec, std::int32_t usec) {
  const long long ms = static_cast<long long>(sec) * 1000 + (usec + 999) / 1000;
  const DWORD value = static_cast<DWORD>(std::max(0LL, std::min(ms, 0x7FFFFFFFLL)));
  return ::setsockopt(Handle(s), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool CSimpleSocket::SetReceiveTimeout(std::int32_t seconds, std::int32_t microseconds) {
  if (m_socket < 0) return false;
  m_receiveLimitMs = std::max(0LL, static_cast<long long>(seconds) * 1000 + (microseconds + 999) / 1000);
  return true;
}


bool CSimpleSocket::SetSendTimeout(std::int32_t seconds, std::int32_t microseconds) {
  return m_socket >= 0 && SetTimeoutOption(m_socket, SO_SNDTIMEO, seconds, microseconds);
}

bool CSimpleSocket::SetNonblocking() {
  if (m_socket < 0) return false;
  u_long on = 1;
  if (::ioctlsocket(Handle(m_socket), FIONBIO, &on) != 0) {
    TranslateError(::WSAGetLastError());
    return false;
  }
  m_nonblocking = true;
  return true;
}

std::int32_t CSimpleSocket::Receive(std::int32_t maxBytes) {
  m_bytesReceived = -1;
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return -1;
  }
  if (maxBytes <= 0) {
    m_error = SocketInvalidSocketBuffer;
    return -1;
  }
  // The buffer only grows: heads are read a byte at a time between blocks.
  if (m_buffer.size() < static_cast<std::size_t>(maxBytes)) m_buffer.resize(maxBytes);
  // A non-blocking socket answers at once by itself. A time-out asks
  // nothing of the socket, so it stays in step for the next Receive.
  if (!m_nonblocking) {
    switch (WaitReadable(Handle(m_socket), m_receiveLimitMs, m_aborted)) {
      case Readable::Yes:
        break;
      case Readable::TimedOut:
        m_error = SocketEwouldblock;
        return -1;
      case Readable::Aborted:
        m_error = SocketInterrupted;
        return -1;
      case Readable::Failed:
        TranslateError(::WSAGetLastError());
        return -1;
    }
  }
  const int n = ::recv(Handle(m_socket), reinterpret_cast<char*>(m_buffer.data()), maxBytes, 0);
  if (n == SOCKET_ERROR) {
    TranslateError(::WSAGetLastError());
    return -1;
  }
  m_error = SocketSuccess;
  m_bytesReceived = n;
  return m_bytesReceived;
}

std::int32_t CSimpleSocket::Send(const std::uint8_t* data, std::size_t length) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return -1;
  }
  if (data == nullptr && length > 0) {
    m_error = SocketInvalidPointer;
    return -1;
  }
  const int n = ::send(Handle(m_socket), reinterpret_cast<const char*>(data),
                       static_cast<int>(std::min<std::size_t>(length, 0x7FFFFFFF)), 0);
  if (n == SOCKET_ERROR) {
    const int code = ::WSAGetLastError();
    if (code == WSAETIMEDOUT) m_error = SocketEwouldblock;
    else TranslateError(code);
    return -1;
  }
  m_error = SocketSuccess;
  return n;
}

std::int64_t CSimpleSocket::SendFile(const ReadOnlyFile& file, std::int64_t offset, std::size_t count) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return -1;
  }
  if (!file.IsOpen() || offset < 0) {
    m_error = SocketInvalidPointer;
    return -1;
  }
  if (count == 0) return 0;
  // Through one bounded block: the caller asks again for the rest.
  std::vector<std::uint8_t> block(std::min(count, kFileBlock));
  const std::int64_t got = file.ReadAt(offset, block.data(), block.size());
  if (got <= 0) {
    m_error = got == 0 ? SocketSuccess : SocketEunknown;
    return got;
  }
  std::size_t sent = 0;
  while (sent < static_cast<std::size_t>(got)) {
    const std::int32_t n = Send(block.data() + sent, static_cast<std::size_t>(got) - sent);
    if (n <= 0) return sent > 0 ? static_cast<std::int64_t>(sent) : -1;
    sent += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(sent);
}

void CSimpleSocket::TranslateError(int code) {
  switch (code) {
    case 0: m_error = SocketSuccess; break;
    case WSAEBADF:
    case WSAENOTSOCK: m_error = SocketInvalidSocket; break;
    case WSAECONNREFUSED: m_error = SocketConnectionRefused; break;
    case WSAETIMEDOUT: m_error = SocketTimedout; break;
    case WSAEWOULDBLOCK: m_error = SocketEwouldblock; break;
    case WSAENOTCONN: m_error = SocketNotconnected; break;
    case WSAEINPROGRESS:
    case WSAEALREADY: m_error = SocketEinprogress; break;
    case WSAEINTR:
    case WSA_OPERATION_ABORTED: m_error = SocketInterrupted; break;
    case WSAECONNABORTED: m_error = SocketConnectionAborted; break;
    case WSAEPROTONOSUPPORT:
    case WSAEPROTOTYPE: m_error = SocketProtocolError; break;
    case WSAEFAULT: m_error = SocketInvalidPointer; break;
    case WSAECONNRESET:
    case WSAENETRESET:
    case WSAESHUTDOWN: m_error = SocketConnectionReset; break;
    case WSAEADDRINUSE: m_error = SocketAddressInUse; break;
    case WSAEADDRNOTAVAIL:
    case WSAEAFNOSUPPORT: m_error = SocketInvalidAddress; break;
    default: m_error = SocketEunknown; break;
  }
}
