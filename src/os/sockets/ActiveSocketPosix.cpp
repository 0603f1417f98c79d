/*
 * Provides the POSIX system steps of OpenAny. Non-blocking sockets are begun with connect and
 * watched with poll. The winner is switched to the kit's blocking mode and installed as m_socket
 * under m_closeLock.
 */
#include "os/sockets/ActiveSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "os/sockets/SystemAddress.h"

CActiveSocket::Begun CActiveSocket::BeginConnect(const HostAddress& address, std::uint16_t port, int& handle,
                                                 int& code) {
  sockaddr_storage storage;
  const socklen_t length = ToSystemAddress(address, port, storage);
  handle = ::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (handle < 0) {
    code = errno;
    return Begun::Failed;
  }
  int rc;
  do {
    rc = ::connect(handle, reinterpret_cast<const sockaddr*>(&storage), length);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Begun::Connected;
  if (errno == EINPROGRESS || errno == EALREADY) return Begun::Pending;
  code = errno;
  ::close(handle);
  handle = -1;
  return Begun::Failed;
}

void CActiveSocket::WaitConnects(const std::vector<int>& handles, int ms, std::vector<Outcome>& outcomes,
                                 std::vector<int>& codes) {
  outcomes.assign(handles.size(), Outcome::Pending);
  codes.assign(handles.size(), 0);
  std::vector<pollfd> polled(handles.size());
  for (std::size_t i = 0; i < handles.size(); ++i) {
    polled[i].fd = handles[i];
    polled[i].events = POLLOUT;
  }
  // A poll error or a time-out leaves every outcome Pending.
  const int ready = ::poll(polled.data(), polled.size(), ms);
  if (ready <= 0) return;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // Any event, whether writable or error, means the connect has finished. SO_ERROR tells which
    // way it went, with 0 meaning success.
    if (polled[i].revents == 0) continue;
    int pending = 0;
    socklen_t len = sizeof pending;
    if (::getsockopt(handles[i], SOL_SOCKET, SO_ERROR, &pending, &len) != 0) pending = errno;
    outcomes[i] = pending == 0 ? Outcome::Connected : Outcome::Failed;
    codes[i] = pending;
  }
}

void CActiveSocket::Discard(int handle) {
  if (handle >= 0) ::close(handle);
}

bool CActiveSocket::Adopt(int handle) {
  if (!m_nonblocking) {
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      TranslateError(errno);
      ::close(handle);
      return false;
    }
  }
  // Each exchange ends its request with a short write and then waits for
  // the answer: holding that write back for an acknowledgement only costs.
  const int on = 1;
  ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::lock_guard<std::mutex> lock(m_closeLock);
  // Any previous socket is closed before the new handle takes its place, under the lock that
  // guards m_socket.
  if (m_socket >= 0) ::close(m_socket);
  m_socket = handle;
  // An Abort that came while the attempts ran reaches this one as well.
  if (m_aborted) {
    ::shutdown(m_socket, SHUT_RDWR);
    m_error = SocketInterrupted;
    return false;
  }
  m_error = SocketSuccess;
  return true;
}
