/*
 * Connects a client socket to a host by resolving the host, ordering its addresses and racing
 * connection attempts on them. Open turns HostResolver's result into the socket's error. OpenAny
 * runs one loop that starts attempts, waits on every pending one in slices of at most 50 ms, and
 * drops failures. m_aborted is checked on every pass.
 */
#include "os/sockets/ActiveSocket.h"

#include <algorithm>
#include <chrono>

CActiveSocket::CActiveSocket(CSocketType type) : CSimpleSocket(type) {}

bool CActiveSocket::Open(const char* host, std::uint16_t port) {
  if (!IsSocketValid()) {
    m_error = SocketInvalidSocket;
    return false;
  }
  if (host == nullptr || *host == '\0') {
    m_error = SocketInvalidAddress;
    return false;
  }
  // The lookup is bounded and ends at an Abort, like the connect after it.
  std::vector<HostAddress> found;
  switch (HostResolver::Resolve(host, m_aborted, found)) {
    case HostResolver::Found: break;
    case HostResolver::Aborted: m_error = SocketInterrupted; return false;
    case HostResolver::TimedOut: m_error = SocketTimedout; return false;
    case HostResolver::NotFound: m_error = SocketInvalidAddress; return false;
  }
  return OpenAny(HostResolver::Interleave(found), port);
}

bool CActiveSocket::OpenAny(const std::vector<HostAddress>& addresses, std::uint16_t port) {
  if (!IsSocketValid()) {
    m_error = SocketInvalidSocket;
    return false;
  }
  if (addresses.empty()) {
    m_error = SocketInvalidAddress;
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // A non-blocking socket uses its connect time-out in seconds (1 becomes 1000 ms). A blocking one
  // uses the fixed 10000 ms.
  const auto limit = start + std::chrono::milliseconds(m_nonblocking ? m_connectTimeoutSec * 1000
                                                                     : kBlockingConnectLimitMs);
  constexpr int kSliceMs = 50;
  struct Attempt {
    int handle;
    std::size_t index;
  };
  std::vector<Attempt> pending;
  std::size_t next = 0;
  // When the next attempt is due; a failure brings it forward to now.
  auto due = start;
  int lastCode = 0;
  // Closes every pending attempt except `keep`; passing -1 keeps none.
  auto closeAll = [&](int keep) {
    for (const Attempt& a : pending)
      if (a.handle != keep) Discard(a.handle);
    pending.clear();
  };
  auto won = [&](int handle, std::size_t index) {
    closeAll(handle);
    m_serverAddr = addresses[index].Text();
    m_serverPort = port;
    return Adopt(handle);
  };

  for (;;) {
    if (m_aborted) {
      closeAll(-1);
      m_error = SocketInterrupted;
      return false;
    }
    auto now = Clock::now();
    // A new attempt starts when addresses remain and either none is under way or the attempt delay
    // has passed. For example, with A pending since 0 ms, B starts at 250 ms unless A fails first.
    if (next < addresses.size() && (pending.empty() || now >= due)) {
      int handle = -1, code = 0;
      const std::size_t index = next++;
      due = now + std::chrono::milliseconds(kAttemptDelayMs);
      // The last address tried, until one wins.
      m_serverAddr = addresses[index].Text();
      m_serverPort = port;
      switch (BeginConnect(addresses[index], port, handle, code)) {
        case Begun::Connected: return won(handle, index);
        case Begun::Pending: pending.push_back({handle, index}); break;
        case Begun::Failed:
          lastCode = code;
          // Setting due to now lets the next pass start the following address at once.
          due = now;
          break;
      }
      continue;
    }
    if (pending.empty()) {
      // Every address refused or unreachable: the last reason stands.
      TranslateError(lastCode);
      // When lastCode yields no error, a generic one is set so a false return never carries
      // success.
      if (m_error == SocketSuccess) m_error = SocketError;
      return false;
    }
    if (now >= limit) {
      if (m_nonblocking) {
        // The caller may wait on for the first attempt still under way.
        const Attempt first = pending.front();
        closeAll(first.handle);
        m_serverAddr = addresses[first.index].Text();
        m_serverPort = port;
        // Adopt sets success, so the time-out error is written after it.
        Adopt(first.handle);
      } else {
        closeAll(-1);
      }
      m_error = SocketTimedout;
      return false;
    }
    // Wakes at the slice end, at the limit, or when the next attempt is due, whichever comes
    // first. A due time already passed gives a 0 ms wait.
    auto until = std::min(limit, now + std::chrono::milliseconds(kSliceMs));
    if (next < addresses.size()) until = std::min(until, due);
    const int waitMs = static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()));
    std::vector<int> handles;
    for (const Attempt& a : pending) handles.push_back(a.handle);
    std::vector<Outcome> outcomes;
    std::vector<int> codes;
    WaitConnects(handles, waitMs, outcomes, codes);
    for (std::size_t i = 0; i < handles.size(); ++i) {
      // Attempts are scanned in start order, so among those connected in this wait the earliest
      // begun wins. After an Abort none is taken, and the loop's top closes them all.
      if (outcomes[i] == Outcome::Connected && !m_aborted) return won(pending[i].handle, pending[i].index);
    }
    // Walks backwards so that erasing entry i does not shift entries still to visit, which keeps
    // pending aligned with outcomes and codes.
    for (std::size_t i = handles.size(); i-- > 0;) {
      if (outcomes[i] != Outcome::Failed) continue;
      Discard(pending[i].handle);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      lastCode = codes[i];
      // A failed attempt starts the next one at once (RFC 8305, 5).
      due = Clock::now();
    }
  }
}
