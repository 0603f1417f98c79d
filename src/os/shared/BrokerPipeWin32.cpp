#include "os/shared/BrokerPipe.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/security/ObjectSecurity.h"
#include "os/WideText.h"

namespace {

using Clock = std::chrono::steady_clock;

// Room for one message each way; a longer message still passes, in steps.
constexpr DWORD kBufferSize = 65536;
// The system's limit for a pipe name, "\\.\pipe\" included.
constexpr std::size_t kMaxName = 256;

bool IsGone(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

DWORD WaitMs(int timeoutMs) { return timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs); }

int LeftMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

enum class Io { Done, MoreData, TimedOut, Closed, Failed };

// Completes the overlapped operation `ov` started on `h` within timeoutMs;
// a late cancel that lost the race to the completion still counts.
Io Finish(HANDLE h, OVERLAPPED& ov, int timeoutMs, DWORD& n) {
  n = 0;
  if (WaitForSingleObject(ov.hEvent, WaitMs(timeoutMs)) != WAIT_OBJECT_0) {
    CancelIoEx(h, &ov);
    if (GetOverlappedResult(h, &ov, &n, TRUE)) return Io::Done;
    const DWORD error = GetLastError();
    if (error == ERROR_MORE_DATA) return Io::MoreData;
    if (error == ERROR_OPERATION_ABORTED) return Io::TimedOut;
    return IsGone(error) ? Io::Closed : Io::Failed;
  }
  if (GetOverlappedResult(h, &ov, &n, FALSE)) return Io::Done;
  const DWORD error = GetLastError();
  if (error == ERROR_MORE_DATA) return Io::MoreData;
  return IsGone(error) ? Io::Closed : Io::Failed;
}

Io ReadOnce(HANDLE h, HANDLE event, void* buffer, DWORD size, int timeoutMs, DWORD& n) {
  ResetEvent(event);
  OVERLAPPED ov{};
  ov.hEvent = event;
  if (!ReadFile(h, buffer, size, nullptr, &ov)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) {
      n = 0;
      return IsGone(error) ? Io::Closed : Io::Failed;
    }
  }
  return Finish(h, ov, timeoutMs, n);
}

}  // namespace

struct BrokerPipe::State {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;  // for the overlapped reads and writes on `pipe`
  // A listener: its name and descriptor, and the instance that waits for
  // the next client in `pipe`.
  bool listener = false;
  std::wstring name;
  // Our own user alone, plus the low-integrity label, so the module may
  // reach the broker from a low-integrity process.
  std::unique_ptr<ObjectSecurity> security;
  bool connectPending = false;
  OVERLAPPED connect{};
  HANDLE connectEvent = nullptr;
};

namespace {

// Starts a new instance of the listener's pipe waiting for a client.
bool NewInstance(BrokerPipe::State& s, bool first) {
  const DWORD openMode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const DWORD pipeMode =
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  HANDLE h = CreateNamedPipeW(s.name.c_str(), openMode, pipeMode, PIPE_UNLIMITED_INSTANCES,
                              kBufferSize, kBufferSize, 0,
                              static_cast<SECURITY_ATTRIBUTES*>(s.security->Attributes()));
  if (h == INVALID_HANDLE_VALUE) return false;
  ResetEvent(s.connectEvent);
  s.connect = OVERLAPPED{};
  s.connect.hEvent = s.connectEvent;
  if (ConnectNamedPipe(h, &s.connect)) {
    SetEvent(s.connectEvent);
  } else {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
      // A client came between the creation and the call.
      SetEvent(s.connectEvent);
    } else if (error != ERROR_IO_PENDING) {
      CloseHandle(h);
      return false;
    }
  }
  s.pipe = h;
  s.connectPending = true;
  return true;
}

void CloseInstance(BrokerPipe::State& s) {
  if (s.pipe == INVALID_HANDLE_VALUE) return;
  if (s.connectPending) {
    DWORD n = 0;
    CancelIoEx(s.pipe, &s.connect);
    GetOverlappedResult(s.pipe, &s.connect, &n, TRUE);
    s.connectPending = false;
  }
  CloseHandle(s.pipe);
  s.pipe = INVALID_HANDLE_VALUE;
}

}  // namespace

BrokerPipe::BrokerPipe() : m_state(std::make_unique<State>()) {}

BrokerPipe::~BrokerPipe() { Close(); }

bool BrokerPipe::IsOpen() const { return m_state->pipe != INVALID_HANDLE_VALUE || m_state->listener; }

void BrokerPipe::Close() {
  State& s = *m_state;
  CloseInstance(s);
  if (s.event) CloseHandle(s.event);
  if (s.connectEvent) CloseHandle(s.connectEvent);
  s.event = nullptr;
  s.connectEvent = nullptr;
  s.listener = false;
  s.name.clear();
  s.security.reset();
}

std::size_t BrokerPipe::MaxNameLength() { return kMaxName; }

bool BrokerPipe::Connect(const std::string& name, int timeoutMs) {
  Close();
  if (name.empty() || name.size() > kMaxName) return false;
  const std::wstring wide = WideFromUtf8(name);
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  HANDLE h = INVALID_HANDLE_VALUE;
  for (;;) {
    // The broker does our folder and file work as us, with our rights and
    // not its own elevated ones, so it must be able to act as us. A server
    // without the right to act as others gets identification all the same.
    h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IMPERSONATION,
                    nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    // Every instance busy: wait for a free one within the time limit.
    if (GetLastError() != ERROR_PIPE_BUSY) return false;
    const int left = LeftMs(end);
    if (left <= 0) return false;
    WaitNamedPipeW(wide.c_str(), static_cast<DWORD>(left));
  }
  // Pipe names are machine-wide: one served from another session is
  // someone else's, whatever its name says, and is not used.
  ULONG serverSession = 0;
  DWORD ownSession = 0;
  if (GetNamedPipeServerSessionId(h, &serverSession) &&
      ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) && serverSession != ownSession) {
    CloseHandle(h);
    return false;
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event || !SetNamedPipeHandleState(h, &mode, nullptr, nullptr)) {
    if (event) CloseHandle(event);
    CloseHandle(h);
    return false;
  }
  m_state->pipe = h;
  m_state->event = event;
  return true;
}

bool BrokerPipe::Listen(const std::string& name) {
  Close();
  if (name.empty() || name.size() > kMaxName) return false;
  // Wine lets FILE_FLAG_FIRST_PIPE_INSTANCE pass: ask first as well, so a
  // second listener fails there too.
  if (Exists(name)) return false;
  State& s = *m_state;
  s.name = WideFromUtf8(name);
  s.security = std::make_unique<ObjectSecurity>(ObjectSecurity::Kind::OwnerOnly);
  s.connectEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!s.security->IsBuilt() || !s.connectEvent || !NewInstance(s, true)) {
    Close();
    return false;
  }
  s.listener = true;
  return true;
}

BrokerPipe::Result BrokerPipe::Accept(BrokerPipe& peer, int timeoutMs) {
  State& s = *m_state;
  if (!s.listener) return Result::Error;
  // An instance that failed earlier is replaced here.
  if (s.pipe == INVALID_HANDLE_VALUE && !NewInstance(s, false)) return Result::Error;
  if (WaitForSingleObject(s.connectEvent, WaitMs(timeoutMs)) != WAIT_OBJECT_0)
    return Result::TimedOut;
  DWORD n = 0;
  const bool connected = GetOverlappedResult(s.pipe, &s.connect, &n, FALSE) ||
                         GetLastError() == ERROR_PIPE_CONNECTED;
  s.connectPending = false;
  if (!connected) {
    CloseInstance(s);
    return Result::Error;
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) {
    CloseInstance(s);
    return Result::Error;
  }
  peer.Close();
  peer.m_state->pipe = s.pipe;
  peer.m_state->event = event;
  s.pipe = INVALID_HANDLE_VALUE;
  // The next client finds a free instance at once and waits in it for its
  // turn, as it would in a listen queue.
  NewInstance(s, false);
  return Result::Ok;
}

namespace {

bool TokenValue(HANDLE token, TOKEN_INFORMATION_CLASS what, std::vector<std::uint8_t>& out) {
  DWORD needed = 0;
  GetTokenInformation(token, what, nullptr, 0, &needed);
  if (needed == 0) return false;
  out.assign(needed, 0);
  return GetTokenInformation(token, what, out.data(), needed, &needed) != FALSE;
}

// A token below medium integrity (a low-integrity module's) is raised to
// medium, the level of the user's own programs; one at or above it stays.
bool AtLeastMedium(HANDLE token) {
  std::vector<std::uint8_t> value;
  if (!TokenValue(token, TokenIntegrityLevel, value)) return false;
  PSID level = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(value.data())->Label.Sid;
  const UCHAR parts = *GetSidSubAuthorityCount(level);
  if (parts == 0) return false;
  if (*GetSidSubAuthority(level, parts - 1) >= SECURITY_MANDATORY_MEDIUM_RID) return true;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID medium = nullptr;
  if (!AllocateAndInitializeSid(&authority, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0, 0, 0, &medium))
    return false;
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = medium;
  const BOOL set = SetTokenInformation(token, TokenIntegrityLevel, &label,
                                       static_cast<DWORD>(sizeof label + GetLengthSid(medium)));
  FreeSid(medium);
  return set != FALSE;
}

}  // namespace

bool BrokerPipe::ActAsPeer() {
  State& s = *m_state;
  if (s.pipe == INVALID_HANDLE_VALUE || s.listener) return false;
  if (!ImpersonateNamedPipeClient(s.pipe)) return false;
  HANDLE client = nullptr;
  const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, TRUE, &client);
  RevertToSelf();
  if (!opened) return false;
  // A client that allowed identification only gets nothing done for it.
  std::vector<std::uint8_t> level;
  bool usable = TokenValue(client, TokenImpersonationLevel, level) &&
                *reinterpret_cast<SECURITY_IMPERSONATION_LEVEL*>(level.data()) >= SecurityImpersonation;
  HANDLE acting = nullptr;
  usable = usable && DuplicateTokenEx(client, TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_ADJUST_DEFAULT, nullptr,
                                      SecurityImpersonation, TokenImpersonation, &acting);
  CloseHandle(client);
  usable = usable && AtLeastMedium(acting) && SetThreadToken(nullptr, acting);
  if (acting) CloseHandle(acting);
  return usable;
}

void BrokerPipe::StopActingAsPeer() { RevertToSelf(); }

bool BrokerPipe::StillReachable() const { return m_state->listener; }

BrokerPipe::Result BrokerPipe::Send(const void* data, std::size_t size, int timeoutMs) {
  State& s = *m_state;
  if (s.pipe == INVALID_HANDLE_VALUE || s.listener || size == 0 || data == nullptr ||
      size > MAXDWORD)
    return Result::Error;
  ResetEvent(s.event);
  OVERLAPPED ov{};
  ov.hEvent = s.event;
  if (!WriteFile(s.pipe, data, static_cast<DWORD>(size), nullptr, &ov)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) return IsGone(error) ? Result::Closed : Result::Error;
  }
  DWORD n = 0;
  switch (Finish(s.pipe, ov, timeoutMs, n)) {
    case Io::Done:
      // A message goes whole or not at all.
      return n == size ? Result::Ok : Result::Error;
    case Io::TimedOut:
      return Result::TimedOut;
    case Io::Closed:
      return Result::Closed;
    default:
      return Result::Error;
  }
}

BrokerPipe::Result BrokerPipe::Receive(std::vector<std::uint8_t>& message, std::size_t maxBytes,
                                       int timeoutMs) {
  message.clear();
  State& s = *m_state;
  if (s.pipe == INVALID_HANDLE_VALUE || s.listener || maxBytes >= MAXDWORD) return Result::Error;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  // One byte more than allowed tells an oversized message from a full one.
  message.resize(maxBytes + 1);
  DWORD n = 0;
  Io got = ReadOnce(s.pipe, s.event, message.data(), static_cast<DWORD>(message.size()),
                    timeoutMs, n);
  if (got == Io::MoreData) {
    // Read the rest of the oversized message and drop it whole, so the next
    // receive starts at the next message.
    std::vector<std::uint8_t> rest(kBufferSize);
    do {
      got = ReadOnce(s.pipe, s.event, rest.data(), kBufferSize, LeftMs(end), n);
    } while (got == Io::MoreData);
    message.clear();
    if (got == Io::Done) return Result::TooLong;
    return got == Io::Closed ? Result::Closed : Result::Error;
  }
  switch (got) {
    case Io::Done:
      break;
    case Io::TimedOut:
      message.clear();
      return Result::TimedOut;
    case Io::Closed:
      message.clear();
      return Result::Closed;
    default:
      message.clear();
      return Result::Error;
  }
  // An empty message is never sent; it reads as a closed peer, as on a
  // local socket.
  if (n == 0) {
    message.clear();
    return Result::Closed;
  }
  if (n > maxBytes) {
    message.clear();
    return Result::TooLong;
  }
  message.resize(n);
  return Result::Ok;
}

bool BrokerPipe::Exists(const std::string& name) {
  if (name.empty() || name.size() > kMaxName) return false;
  const std::wstring wide = WideFromUtf8(name);
  if (WaitNamedPipeW(wide.c_str(), 1)) return true;
  const DWORD error = GetLastError();
  // There, but every instance busy.
  return error == ERROR_SEM_TIMEOUT || error == ERROR_PIPE_BUSY;
}

void BrokerPipe::RemoveStale(const std::string&) {}
