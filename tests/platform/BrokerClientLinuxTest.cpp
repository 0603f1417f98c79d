// The broker client's Linux facts: the presence lock file and where the
// process-wide client looks for quensvc.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BrokerSandbox.h"
#include "os/shared/BrokerNames.h"
#include "os/shared/BrokerPresence.h"
#include "platform/BrokerClient.h"

namespace {

class BrokerClientPresence : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_sandbox.Ready()); }

  BrokerSandbox m_sandbox;
  BrokerClient m_client{"/nonexistent/quensvc"};
};

TEST_F(BrokerClientPresence, RunningMeansSomeoneHoldsThePresenceLock) {
  const std::string lockPath = m_sandbox.Folder() + "/Quendal File Service Broker-UNIQUE2.lock";
  EXPECT_EQ(BrokerNames::Presence(), lockPath);
  EXPECT_FALSE(m_client.IsBrokerRunning()) << "no lock file";
  {
    BrokerPresence held;
    ASSERT_TRUE(held.TryAcquire(lockPath));
    EXPECT_TRUE(m_client.IsBrokerRunning());
    BrokerPresence second;
    EXPECT_FALSE(second.TryAcquire(lockPath)) << "one holder at a time";
  }
  EXPECT_FALSE(m_client.IsBrokerRunning()) << "lock file left by a broker that has ended";
  // The test released what it took.
  BrokerPresence again;
  EXPECT_TRUE(again.TryAcquire(lockPath));
  EXPECT_TRUE(again.IsHeld());
  again.Release();
  EXPECT_FALSE(again.IsHeld());
  // A lock file we may not open cannot be tested: treated as running, since
  // launching would not help either.
  ASSERT_EQ(chmod(lockPath.c_str(), 0), 0);
  if (access(lockPath.c_str(), R_OK) != 0) {
    EXPECT_TRUE(m_client.IsBrokerRunning());
  }
}

TEST(BrokerClient, ProcessWideClientLooksForQuensvcBesideItsExecutable) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(BrokerClient::Get().BrokerPath(), (self.parent_path() / "quensvc").string());
  EXPECT_EQ(&BrokerClient::Get(), &BrokerClient::Get());
  EXPECT_FALSE(BrokerClient::Get().IsConnected());
}

}  // namespace
