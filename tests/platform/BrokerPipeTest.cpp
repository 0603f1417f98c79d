// The broker pipe on Linux (a local message socket): message boundaries,
// the refused 0-byte message, oversized messages dropped whole, time
// limits, the socket file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformTestUtil.h"
#include "os/shared/BrokerPipe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using R = BrokerPipe::Result;

class LocalMessageSocket : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    ASSERT_TRUE(m_listener.Listen(Path()));
    ASSERT_TRUE(m_client.Connect(Path(), 1000));
    ASSERT_EQ(m_listener.Accept(m_server, 1000), R::Ok);
  }
  std::string Path() const { return m_temp.Path() + "/sock"; }

  TempDir m_temp;
  BrokerPipe m_listener, m_client, m_server;
};

TEST_F(LocalMessageSocket, KeepsMessageBoundaries) {
  // Three messages queued unread come out as three.
  const Bytes a(5, 'a'), b(30000, 'b'), c(1, 'c');
  for (const Bytes* m : {&a, &b, &c}) ASSERT_EQ(m_client.Send(m->data(), m->size(), 1000), R::Ok);
  Bytes got;
  for (const Bytes* m : {&a, &b, &c}) {
    ASSERT_EQ(m_server.Receive(got, 100000, 1000), R::Ok);
    EXPECT_EQ(got, *m);
  }
}

TEST_F(LocalMessageSocket, RefusesAZeroByteMessageThatWouldReadAsAClose) {
  const std::uint8_t byte = 1;
  EXPECT_EQ(m_client.Send(&byte, 0, 1000), R::Error);
  Bytes got;
  EXPECT_EQ(m_server.Receive(got, 16, 50), R::TimedOut) << "nothing went out";
  ASSERT_EQ(m_client.Send(&byte, 1, 1000), R::Ok);
  ASSERT_EQ(m_server.Receive(got, 16, 1000), R::Ok);
  EXPECT_EQ(got, Bytes{1});
}

TEST_F(LocalMessageSocket, OversizedMessageIsDroppedWholeAndTheNextArrives) {
  const Bytes big(101, 'x'), exact(100, 'y');
  ASSERT_EQ(m_client.Send(big.data(), big.size(), 1000), R::Ok);
  ASSERT_EQ(m_client.Send(exact.data(), exact.size(), 1000), R::Ok);
  Bytes got;
  EXPECT_EQ(m_server.Receive(got, 100, 1000), R::TooLong);
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(m_server.Receive(got, 100, 1000), R::Ok);
  EXPECT_EQ(got, exact);
}

TEST_F(LocalMessageSocket, SilencePeerGoneAndSocketFile) {
  Bytes got;
  EXPECT_EQ(m_server.Receive(got, 16, 20), R::TimedOut);
  m_client.Close();
  EXPECT_EQ(m_server.Receive(got, 16, 1000), R::Closed);
  const std::uint8_t byte = 1;
  EXPECT_EQ(m_server.Send(&byte, 1, 1000), R::Closed);

  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  BrokerPipe second;
  EXPECT_FALSE(second.Listen(Path())) << "an existing file is never replaced";
}

// What a broker looks at: is a listener there, is it still reachable, and
// what a dead one left behind.
TEST_F(LocalMessageSocket, ListenerPresenceAndStaleFile) {
  EXPECT_TRUE(BrokerPipe::Exists(Path()));
  EXPECT_TRUE(m_listener.StillReachable());
  EXPECT_FALSE(m_client.StillReachable()) << "only a listener";
  m_listener.Close();
  EXPECT_TRUE(BrokerPipe::Exists(Path())) << "the file outlives its listener";
  BrokerPipe::RemoveStale(Path());
  EXPECT_FALSE(BrokerPipe::Exists(Path()));
  BrokerPipe again;
  ASSERT_TRUE(again.Listen(Path()));
  EXPECT_TRUE(again.StillReachable());
  ASSERT_EQ(unlink(Path().c_str()), 0);
  EXPECT_FALSE(again.StillReachable()) << "a removed socket file reaches nobody";

  const std::string plain = m_temp.Path() + "/plain";
  std::ofstream(plain) << "x";
  EXPECT_FALSE(BrokerPipe::Exists(plain));
  BrokerPipe::RemoveStale(plain);
  EXPECT_TRUE(std::ifstream(plain).good()) << "only a socket is removed";
}

TEST(LocalMessageSocketConnect, FailsWhereNoListenerIs) {
  TempDir temp;
  BrokerPipe s;
  EXPECT_FALSE(s.Connect(temp.Path() + "/none", 100));
  std::ofstream(temp.Path() + "/file") << "x";
  EXPECT_FALSE(s.Connect(temp.Path() + "/file", 100));
  EXPECT_FALSE(s.Connect(std::string(BrokerPipe::MaxNameLength() + 1, 'a'), 100));
  EXPECT_FALSE(s.IsOpen());
}

}  // namespace
