#include "os/processes/ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

#include "os/WideText.h"

namespace {

using Clock = std::chrono::steady_clock;

void CloseHandleOf(void*& h) {
  if (h) {
    ::CloseHandle(static_cast<HANDLE>(h));
    h = nullptr;
  }
}

// One argument as the C runtime splits command lines: quotes around it when
// it holds a blank or a quote, backslashes doubled only before a quote.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

// argv[0] ends at the next blank or at its closing quote, with no escapes.
std::wstring QuoteProgram(const std::wstring& program) {
  if (!program.empty() && program.find_first_of(L" \t") == std::wstring::npos) return program;
  return L"\"" + program + L"\"";
}

std::wstring Upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// Environment names are compared without case on Windows; the block the
// system takes is sorted the same way.
std::wstring BuildEnvironmentBlock(const std::map<std::string, std::string>& set,
                                   const std::vector<std::string>& unset) {
  std::vector<std::wstring> changedNames;
  for (const auto& kv : set) changedNames.push_back(Upper(WideFromUtf8(kv.first)));
  for (const auto& name : unset) changedNames.push_back(Upper(WideFromUtf8(name)));

  std::vector<std::wstring> entries;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
      const std::wstring entry(e);
      // "=C:=C:\dir" entries (current folders per drive) start with '='.
      const std::size_t eq = entry.find(L'=', 1);
      const std::wstring name = Upper(entry.substr(0, eq));
      if (std::find(changedNames.begin(), changedNames.end(), name) != changedNames.end()) continue;
      entries.push_back(entry);
    }
    ::FreeEnvironmentStringsW(env);
  }
  for (const auto& kv : set) entries.push_back(WideFromUtf8(kv.first) + L"=" + WideFromUtf8(kv.second));
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return Upper(a.substr(0, a.find(L'=', 1))) < Upper(b.substr(0, b.find(L'=', 1)));
  });
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// An inheritable copy of one of this process's standard handles, or null
// when it has none (a GUI program).
HANDLE InheritableCopy(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

std::string LastErrorText(const std::string& what) {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text ? Utf8FromWide(text) : std::string();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return what + ": " + (message.empty() ? "error " + std::to_string(code) : message);
}

// Sets up one of the child's output streams. `child` is the inheritable
// handle the child gets (closed by the caller after the start); for Capture
// `parentRead` is the pipe's end this process keeps.
bool PlanOutput(ChildProcess::Output mode, DWORD stdHandle, HANDLE& child, void*& parentRead,
                std::string& error) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  switch (mode) {
    case ChildProcess::Output::Inherit:
      child = InheritableCopy(::GetStdHandle(stdHandle));
      return true;
    case ChildProcess::Output::ToStderr:
      child = InheritableCopy(::GetStdHandle(STD_ERROR_HANDLE));
      return true;
    case ChildProcess::Output::Discard:
      child = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      if (child == INVALID_HANDLE_VALUE) {
        child = nullptr;
        error = LastErrorText("NUL");
        return false;
      }
      return true;
    case ChildProcess::Output::Capture: {
      HANDLE readEnd = nullptr, writeEnd = nullptr;
      if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 64 * 1024)) {
        error = LastErrorText("pipe");
        return false;
      }
      ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
      child = writeEnd;
      parentRead = readEnd;
      return true;
    }
  }
  return false;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_ended && !m_leaveRunning) {
    SendSignal(0);
    Reap(true);
  }
  CloseStreams();
  CloseHandleOf(m_process);
  CloseHandleOf(m_job);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  if (m_pid > 0) {
    m_error = "already started";
    return false;
  }
  m_error.clear();

  HANDLE childIn = InheritableCopy(::GetStdHandle(STD_INPUT_HANDLE));
  HANDLE childOut = nullptr, childErr = nullptr;
  const bool planned = PlanOutput(m_outMode, STD_OUTPUT_HANDLE, childOut, m_outPipe, m_error) &&
                       PlanOutput(m_errMode, STD_ERROR_HANDLE, childErr, m_errPipe, m_error);

  std::wstring path = WideFromUtf8(program);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  std::wstring commandLine = QuoteProgram(path);
  for (const auto& a : args) commandLine += L" " + QuoteArgument(WideFromUtf8(a));
  std::wstring environment = BuildEnvironmentBlock(m_setEnv, m_unsetEnv);

  // Only the three standard handles go to the child, whatever else this
  // process holds inheritable at the moment (other threads start children too).
  HANDLE inherited[3];
  DWORD inheritedCount = 0;
  for (HANDLE h : {childIn, childOut, childErr}) {
    if (h) inherited[inheritedCount++] = h;
  }
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuffer(listSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  bool haveList = listSize > 0 && ::InitializeProcThreadAttributeList(attributes, 1, 0, &listSize);
  if (haveList && inheritedCount > 0 &&
      !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
    ::DeleteProcThreadAttributeList(attributes);
    haveList = false;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = haveList ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childIn;
  startup.StartupInfo.hStdOutput = childOut;
  startup.StartupInfo.hStdError = childErr;
  startup.lpAttributeList = haveList ? attributes : nullptr;

  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (haveList) flags |= EXTENDED_STARTUPINFO_PRESENT;
  if (m_ownGroup) flags |= CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED;

  PROCESS_INFORMATION info{};
  bool started = false;
  if (planned) {
    started = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, inheritedCount > 0 ? TRUE : FALSE,
                               flags, &environment[0], nullptr, &startup.StartupInfo, &info) != 0;
    if (!started) m_error = LastErrorText(program);
  }
  if (haveList) ::DeleteProcThreadAttributeList(attributes);
  for (HANDLE h : {childIn, childOut, childErr}) {
    if (h) ::CloseHandle(h);
  }
  if (!started) {
    CloseStreams();
    return false;
  }
  if (m_ownGroup) {
    // The job holds the child and everything it starts, so Terminate ends
    // them all. A parent already in a job that forbids this runs the child
    // without one.
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job && ::AssignProcessToJobObject(job, info.hProcess)) {
      m_job = job;
    } else if (job) {
      ::CloseHandle(job);
    }
    ::ResumeThread(info.hThread);
  }
  ::CloseHandle(info.hThread);
  m_process = info.hProcess;
  m_pid = static_cast<int>(info.dwProcessId);
  m_ended = false;
  return true;
}

void ChildProcess::CloseStreams() {
  CloseHandleOf(m_outPipe);
  CloseHandleOf(m_errPipe);
}

// Reads what the pipes hold without waiting on them (an anonymous pipe
// cannot be waited on); with nothing there it pauses up to timeoutMs.
void ChildProcess::Drain(int timeoutMs) {
  bool any = false;
  for (void** pipe : {&m_outPipe, &m_errPipe}) {
    std::string& sink = pipe == &m_outPipe ? m_out : m_err;
    while (*pipe) {
      DWORD available = 0;
      if (!::PeekNamedPipe(static_cast<HANDLE>(*pipe), nullptr, 0, nullptr, &available, nullptr)) {
        // Every writer has gone: no more output on this stream.
        CloseHandleOf(*pipe);
        break;
      }
      if (available == 0) break;
      char buf[8192];
      DWORD got = 0;
      if (!::ReadFile(static_cast<HANDLE>(*pipe), buf, std::min<DWORD>(available, sizeof buf), &got, nullptr) ||
          got == 0) {
        CloseHandleOf(*pipe);
        break;
      }
      sink.append(buf, got);
      any = true;
    }
  }
  if (!any && timeoutMs > 0) ::Sleep(static_cast<DWORD>(timeoutMs));
}

bool ChildProcess::Reap(bool block) {
  if (m_pid <= 0 || m_ended) return m_ended;
  if (::WaitForSingleObject(static_cast<HANDLE>(m_process), block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  ::GetExitCodeProcess(static_cast<HANDLE>(m_process), &code);
  m_ended = true;
  m_exited = true;
  m_exitStatus = static_cast<int>(code);
  m_termSignal = 0;
  // Output written before the end is already in the pipes; a grandchild may
  // keep them open, so take what is there without waiting for their close.
  Drain(0);
  Drain(0);
  CloseStreams();
  return true;
}

bool ChildProcess::Wait(int timeoutMs) {
  if (m_pid <= 0) return false;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (!m_ended) {
    if (Reap(false)) break;
    DWORD slice = 5;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return Reap(false);
      slice = static_cast<DWORD>(std::min<long long>(left, slice));
    }
    // Ends the slice early when the child ends; the pipes are read between.
    ::WaitForSingleObject(static_cast<HANDLE>(m_process), slice);
    Drain(0);
  }
  return true;
}

std::string ChildProcess::StatusText() const {
  if (!m_ended) return "running";
  return std::to_string(m_exitStatus);
}

// No signals here: every request to end is TerminateProcess.
bool ChildProcess::SendSignal(int) {
  if (m_pid <= 0 || m_ended) return false;
  if (m_job) return ::TerminateJobObject(static_cast<HANDLE>(m_job), kTerminatedExitCode) != 0;
  return ::TerminateProcess(static_cast<HANDLE>(m_process), kTerminatedExitCode) != 0;
}

bool ChildProcess::Terminate() { return SendSignal(0); }
bool ChildProcess::Kill() { return SendSignal(0); }

