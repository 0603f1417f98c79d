// The broker pipe on Windows: a named pipe in message mode with overlapped
// waits. Message boundaries, the refused 0-byte message, oversized messages
// dropped whole (also past the pipe's buffer), every wait's time limit, a
// gone peer, and a client waiting for a free instance.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "WindowsTestUtil.h"
#include "os/BrokerNames.h"
#include "os/BrokerPipe.h"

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

TEST(WindowsPipeNames, AreTheBrokersOwn) {
  EXPECT_EQ(BrokerNames::Pipe(), "\\\\.\\pipe\\QFSB2");
  EXPECT_EQ(BrokerNames::Presence(), "Global\\Quendal File Service Broker-UNIQUE2");
  EXPECT_EQ(BrokerNames::DataBlock(), "Global\\7777777");
  BrokerPipe tooLong;
  EXPECT_FALSE(tooLong.Listen("\\\\.\\pipe\\" + std::string(BrokerPipe::MaxNameLength(), 'a')));
}

}  // namespace
