// The broker pipe on Windows: a named pipe in message mode with overlapped
// waits. Message boundaries, the refused 0-byte message, oversized messages
// dropped whole (also past the pipe's buffer), every wait's time limit, a
// gone peer, and a client waiting for a free instance.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "WindowsTestUtil.h"
#include "os/shared/BrokerNames.h"
#include "os/shared/BrokerPipe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using R = BrokerPipe::Result;
using Clock = std::chrono::steady_clock;

std::string PipeName(const std::string& tag) { return "\\\\.\\pipe\\" + UniqueName(tag); }

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 13);
  return out;
}

class WindowsPipe : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_listener.Listen(m_name));
    ASSERT_TRUE(m_client.Connect(m_name, 1000));
    ASSERT_EQ(m_listener.Accept(m_server, 1000), R::Ok);
  }

  std::string m_name = PipeName("pipe");
  BrokerPipe m_listener, m_client, m_server;
};

TEST_F(WindowsPipe, KeepsMessageBoundariesBothWays) {
  const Bytes a = Pattern(5, 1), b = Pattern(30000, 2), c = Pattern(1, 3);
  for (const Bytes* m : {&a, &b, &c}) ASSERT_EQ(m_client.Send(m->data(), m->size(), 1000), R::Ok);
  Bytes got;
  for (const Bytes* m : {&a, &b, &c}) {
    ASSERT_EQ(m_server.Receive(got, 100000, 1000), R::Ok);
    EXPECT_EQ(got, *m);
  }
  const Bytes reply = Pattern(8, 4);
  ASSERT_EQ(m_server.Send(reply.data(), reply.size(), 1000), R::Ok);
  ASSERT_EQ(m_client.Receive(got, 33792, 1000), R::Ok);
  EXPECT_EQ(got, reply);
}

TEST_F(WindowsPipe, RefusesAZeroByteMessage) {
  const std::uint8_t byte = 1;
  EXPECT_EQ(m_client.Send(&byte, 0, 1000), R::Error);
  Bytes got;
  EXPECT_EQ(m_server.Receive(got, 16, 50), R::TimedOut) << "nothing went out";
  ASSERT_EQ(m_client.Send(&byte, 1, 1000), R::Ok);
  ASSERT_EQ(m_server.Receive(got, 16, 1000), R::Ok);
  EXPECT_EQ(got, Bytes{1});
}

struct TooLongCase {
  const char* name;
  std::size_t size;  // of the oversized message; the limit is 100 bytes
};

class WindowsPipeTooLong : public WindowsPipe, public ::testing::WithParamInterface<TooLongCase> {};

// One byte over the limit, and far past the pipe's own buffer (the system
// reports more data; the rest must be read and dropped too).
TEST_P(WindowsPipeTooLong, IsDroppedWholeAndTheNextMessageArrives) {
  const Bytes big = Pattern(GetParam().size, 5), exact = Pattern(100, 6);
  std::thread writer([&] {
    EXPECT_EQ(m_client.Send(big.data(), big.size(), 5000), R::Ok);
    EXPECT_EQ(m_client.Send(exact.data(), exact.size(), 5000), R::Ok);
  });
  Bytes got = Pattern(3, 7);
  EXPECT_EQ(m_server.Receive(got, 100, 5000), R::TooLong);
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(m_server.Receive(got, 100, 5000), R::Ok);
  EXPECT_EQ(got, exact);
  writer.join();
}

const TooLongCase kTooLong[] = {{"one_byte_over", 101}, {"past_the_buffer", 300000}};

INSTANTIATE_TEST_SUITE_P(Sizes, WindowsPipeTooLong, ::testing::ValuesIn(kTooLong),
                         [](const auto& info) { return std::string(info.param.name); });

// A wait that ends by its limit ends near it and leaves the pipe in step.
TEST_F(WindowsPipe, ReceiveWaitsOnlyItsTimeLimit) {
  Bytes got;
  const auto start = Clock::now();
  EXPECT_EQ(m_server.Receive(got, 16, 200), R::TimedOut);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_LT(waited, std::chrono::seconds(5));
  const Bytes m = Pattern(10, 8);
  ASSERT_EQ(m_client.Send(m.data(), m.size(), 1000), R::Ok);
  ASSERT_EQ(m_server.Receive(got, 16, 1000), R::Ok);
  EXPECT_EQ(got, m);
}

// Nobody reads: the writes fill the pipe, then a send ends by its limit.
TEST_F(WindowsPipe, SendToAPeerThatDoesNotReadEndsByItsLimit) {
  const Bytes m = Pattern(16384, 9);
  R last = R::Ok;
  int sent = 0;
  for (; sent < 2000 && last == R::Ok; ++sent) last = m_client.Send(m.data(), m.size(), 200);
  EXPECT_EQ(last, R::TimedOut) << "after " << sent << " messages";
  // What went out arrives whole, in order.
  Bytes got;
  ASSERT_EQ(m_server.Receive(got, 20000, 1000), R::Ok);
  EXPECT_EQ(got, m);
}

TEST_F(WindowsPipe, GonePeerReadsAsClosed) {
  m_client.Close();
  Bytes got;
  EXPECT_EQ(m_server.Receive(got, 16, 1000), R::Closed);
  const std::uint8_t byte = 1;
  EXPECT_EQ(m_server.Send(&byte, 1, 1000), R::Closed);
}

TEST_F(WindowsPipe, ReplyWrittenBeforeTheServerEndsIsStillRead) {
  const Bytes reply = Pattern(4, 10);
  ASSERT_EQ(m_server.Send(reply.data(), reply.size(), 1000), R::Ok);
  m_server.Close();
  Bytes got;
  ASSERT_EQ(m_client.Receive(got, 16, 1000), R::Ok);
  EXPECT_EQ(got, reply);
  EXPECT_EQ(m_client.Receive(got, 16, 1000), R::Closed);
}

// After an accept the next client finds a free instance at once and is
// served when the listener takes it; its messages wait for that.
TEST_F(WindowsPipe, NextClientConnectsWhileTheFirstIsServed) {
  BrokerPipe second;
  ASSERT_TRUE(second.Connect(m_name, 1000));
  const Bytes m = Pattern(20, 11);
  ASSERT_EQ(second.Send(m.data(), m.size(), 1000), R::Ok);
  BrokerPipe peer;
  ASSERT_EQ(m_listener.Accept(peer, 1000), R::Ok);
  Bytes got;
  ASSERT_EQ(peer.Receive(got, 100, 1000), R::Ok);
  EXPECT_EQ(got, m);
}

TEST(WindowsPipeListener, ClientWaitsForAFreeInstanceWithinItsLimit) {
  const std::string name = PipeName("busy");
  BrokerPipe listener, first, second;
  ASSERT_TRUE(listener.Listen(name));
  EXPECT_TRUE(BrokerPipe::Exists(name));
  ASSERT_TRUE(first.Connect(name, 1000));
  // The only instance is taken and nobody accepts: the limit ends the wait.
  const auto start = Clock::now();
  EXPECT_FALSE(second.Connect(name, 300));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_TRUE(BrokerPipe::Exists(name)) << "busy, but there";
  // Once the listener accepts, a new instance is free within the wait.
  std::thread accept([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    BrokerPipe peer;
    EXPECT_EQ(listener.Accept(peer, 1000), R::Ok);
  });
  EXPECT_TRUE(second.Connect(name, 5000));
  accept.join();
}

TEST(WindowsPipeListener, AcceptWaitsOnlyItsLimitAndNamesAreExclusive) {
  const std::string name = PipeName("accept");
  BrokerPipe listener, peer;
  ASSERT_TRUE(listener.Listen(name));
  EXPECT_TRUE(listener.StillReachable());
  EXPECT_EQ(listener.Accept(peer, 100), R::TimedOut);
  EXPECT_FALSE(peer.IsOpen());
  BrokerPipe other;
  EXPECT_FALSE(other.Listen(name)) << "a pipe that exists is never joined";
  listener.Close();
  EXPECT_FALSE(listener.StillReachable());
  EXPECT_FALSE(BrokerPipe::Exists(name)) << "a pipe ends with its last instance";
  BrokerPipe client;
  EXPECT_FALSE(client.Connect(name, 100));
}

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  char buffer[512];
  DWORD size = 0;
  std::wstring text;
  wchar_t* sid = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    text = sid;
    ::LocalFree(sid);
  }
  ::CloseHandle(token);
  return text;
}

std::size_t Count(const std::wstring& text, const std::wstring& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The pipe admits its own user alone (no inherited entries), and a
// low-integrity module may still write to it: read back from the pipe.
TEST(WindowsPipeListener, AdmitsItsOwnUserAloneWithTheLowLabel) {
  const std::string name = PipeName("security");
  BrokerPipe listener;
  ASSERT_TRUE(listener.Listen(name));
  const std::wstring wide(name.begin(), name.end());
  HANDLE pipe = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  PSECURITY_DESCRIPTOR sd = nullptr;
  const SECURITY_INFORMATION parts = DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION;
  const DWORD rc = ::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, parts, nullptr, nullptr, nullptr, nullptr, &sd);
  ::CloseHandle(pipe);
  ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
  wchar_t* text = nullptr;
  ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, parts, &text,
                                                                     nullptr));
  const std::wstring sddl = text;
  ::LocalFree(text);
  ::LocalFree(sd);
  const std::wstring user = CurrentUserSid();
  ASSERT_FALSE(user.empty());
  const std::string shown(sddl.begin(), sddl.end());
  EXPECT_EQ(sddl.rfind(L"D:P(A;;", 0), 0u) << shown;
  EXPECT_EQ(Count(sddl, L"(A;"), 1u) << shown;
  EXPECT_EQ(Count(sddl, L";;;" + user + L")"), 1u) << shown;
  // Wine keeps no label on a pipe (it reports no label part at all);
  // Windows reports the one the pipe was made with.
  if (sddl.find(L"S:") != std::wstring::npos) {
    EXPECT_EQ(Count(sddl, L"(ML;;NW;;;LW)"), 1u) << shown;
  }
}

// What the thread acting for the pipe's client holds: the client's token at
// the level the client allowed, never below medium integrity.
struct ActingToken {
  bool present = false;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  std::wstring user;
  DWORD integrity = 0;
};

ActingToken ThreadToken() {
  ActingToken seen;
  HANDLE token = nullptr;
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return seen;
  seen.present = true;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenImpersonationLevel, &seen.level, sizeof seen.level, &size);
  char buffer[512];
  wchar_t* sid = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    seen.user = sid;
    ::LocalFree(sid);
  }
  if (::GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
    PSID label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    seen.integrity = *::GetSidSubAuthority(label, *::GetSidSubAuthorityCount(label) - 1u);
  }
  ::CloseHandle(token);
  return seen;
}

// The module's client lets the broker act as it; the broker's thread then
// holds the client's own token until it stops, and nothing after.
TEST_F(WindowsPipe, ServerActsAsItsClientUntilItStops) {
  // Windows lets a server act as its client once it has read from it.
  const Bytes request = Pattern(100, 4);
  ASSERT_EQ(m_client.Send(request.data(), request.size(), 1000), R::Ok);
  Bytes got;
  ASSERT_EQ(m_server.Receive(got, 1000, 1000), R::Ok);
  ASSERT_TRUE(m_server.ActAsPeer());
  const ActingToken acting = ThreadToken();
  m_server.StopActingAsPeer();
  EXPECT_TRUE(acting.present);
  EXPECT_EQ(acting.level, SecurityImpersonation);
  EXPECT_EQ(acting.user, CurrentUserSid());
  EXPECT_GE(acting.integrity, static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
  EXPECT_FALSE(ThreadToken().present) << "the broker's own rights are back";
  EXPECT_FALSE(m_client.ActAsPeer()) << "only a server acts as its peer";
  // The pipe still carries messages after the switch.
  const Bytes reply = Pattern(50, 5);
  ASSERT_EQ(m_server.Send(reply.data(), reply.size(), 1000), R::Ok);
  ASSERT_EQ(m_client.Receive(got, 1000, 1000), R::Ok);
  EXPECT_TRUE(got == reply);
}

// A client that allows identification alone gets nothing done as it.
TEST(WindowsPipeListener, ServerDoesNotActForAClientThatOnlyIdentifiesItself) {
  if (!PipeServersHonourIdentificationOnly()) GTEST_SKIP() << "this system lets any pipe server act as its client";
  const std::string name = PipeName("identify");
  BrokerPipe listener, server;
  ASSERT_TRUE(listener.Listen(name));
  const std::wstring wide(name.begin(), name.end());
  HANDLE pipe = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  ASSERT_EQ(listener.Accept(server, 1000), R::Ok);
  DWORD n = 0;
  const char request[] = "request";
  ASSERT_TRUE(::WriteFile(pipe, request, sizeof request, &n, nullptr));
  Bytes got;
  ASSERT_EQ(server.Receive(got, 1000, 1000), R::Ok);
  EXPECT_FALSE(server.ActAsPeer());
  EXPECT_FALSE(ThreadToken().present);
  ::CloseHandle(pipe);
}

// The pipe's type, read back from a client's end: messages, not bytes.
TEST_F(WindowsPipe, IsAMessagePipe) {
  const std::wstring wide(m_name.begin(), m_name.end());
  HANDLE pipe = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  DWORD flags = 0, outSize = 0, inSize = 0, instances = 0;
  ASSERT_TRUE(::GetNamedPipeInfo(pipe, &flags, &outSize, &inSize, &instances));
  EXPECT_TRUE(flags & PIPE_TYPE_MESSAGE);
  EXPECT_FALSE(flags & PIPE_SERVER_END);
  ::CloseHandle(pipe);
}

// Every interactive session has a broker of its own; the first session (and
// the console before Vista) keeps the names as written.
TEST(WindowsPipeNames, AreTheBrokersOwnPerSession) {
  EXPECT_EQ(BrokerNames::SessionSuffix(0), "");
  EXPECT_EQ(BrokerNames::SessionSuffix(1), "");
  EXPECT_EQ(BrokerNames::SessionSuffix(2), "-2");
  EXPECT_EQ(BrokerNames::SessionSuffix(17), "-17");
  DWORD session = 0;
  ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
  EXPECT_EQ(BrokerNames::OwnSession(), session);
  const std::string suffix = BrokerNames::SessionSuffix(session);
  EXPECT_EQ(BrokerNames::Pipe(), "\\\\.\\pipe\\QFSB2" + suffix);
  EXPECT_EQ(BrokerNames::Presence(), "Global\\Quendal File Service Broker-UNIQUE2" + suffix);
  EXPECT_EQ(BrokerNames::DataBlock(), "Global\\7777777" + suffix);
  BrokerPipe tooLong;
  EXPECT_FALSE(tooLong.Listen("\\\\.\\pipe\\" + std::string(BrokerPipe::MaxNameLength(), 'a')));
}

}  // namespace
