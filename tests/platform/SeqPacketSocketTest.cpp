// The local message socket under the broker link: message boundaries, the
// refused 0-byte message, oversized messages dropped whole, time limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformTestUtil.h"
#include "os/SeqPacketSocket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using R = SeqPacketSocket::Result;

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
  SeqPacketSocket m_listener, m_client, m_server;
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
  SeqPacketSocket second;
  EXPECT_FALSE(second.Listen(Path())) << "an existing file is never replaced";
}

TEST(LocalMessageSocketConnect, FailsWhereNoListenerIs) {
  TempDir temp;
  SeqPacketSocket s;
  EXPECT_FALSE(s.Connect(temp.Path() + "/none", 100));
  std::ofstream(temp.Path() + "/file") << "x";
  EXPECT_FALSE(s.Connect(temp.Path() + "/file", 100));
  EXPECT_FALSE(s.Connect(std::string(SeqPacketSocket::MaxPathLength() + 1, 'a'), 100));
  EXPECT_FALSE(s.IsOpen());
}

}  // namespace
