#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OsTestUtil.h"
#include "os/shared/NamedEvent.h"

namespace {

struct EventName {
  explicit EventName(const char* tag) : name(UniqueName(tag)) {}
  ~EventName() { NamedEvent::Unlink(name); }
  std::string name;
};

struct PendingCase {
  const char* name;
  int signals;
  bool fromPeer;  // signalled by a second process
};

class PendingSignals : public ::testing::TestWithParam<PendingCase> {};

// Like an auto-reset event: however often it is signalled, one wait consumes
// all there is.
TEST_P(PendingSignals, AtMostOneIsPending) {
  const PendingCase& c = GetParam();
  EventName n("pending");
  NamedEvent event(n.name);
  ASSERT_TRUE(event.IsValid());
  if (c.fromPeer) {
    ASSERT_EQ(RunPeer({"signal", n.name, std::to_string(c.signals)}), 0);
  } else {
    for (int i = 0; i < c.signals; ++i) event.Signal();
  }
  EXPECT_EQ(event.Wait(0), c.signals > 0);
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(20));
}

const PendingCase kPending[] = {
    {"none", 0, false},     {"one", 1, false},          {"three", 3, false},
    {"peer_one", 1, true},  {"peer_three", 3, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PendingSignals, ::testing::ValuesIn(kPending),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NamedEvent, SignalIsKeptUntilSomeoneWaits) {
  EventName n("kept");
  {
    NamedEvent first(n.name);
    first.Signal();
  }
  NamedEvent second(n.name);
  EXPECT_TRUE(second.Wait(-1));
  EXPECT_FALSE(second.Wait(0));
}

TEST(NamedEvent, IsPrivateToTheUser) {
  EventName n("mode");
  NamedEvent event(n.name);
  ASSERT_TRUE(event.IsValid());
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm/sem." + n.name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(NamedEvent, TimedWaitEndsWithoutSignal) {
  EventName n("timeout");
  NamedEvent event(n.name);
  EXPECT_FALSE(event.Wait(50));
  EXPECT_FALSE(event.Wait(1500));  // whole and part seconds in the deadline
  event.Signal();
  EXPECT_TRUE(event.Wait(50));
}

struct PeerWaitCase {
  const char* name;
  bool signal;
  const char* timeoutMs;
  int exitCode;
};

class PeerWait : public ::testing::TestWithParam<PeerWaitCase> {};

TEST_P(PeerWait, OtherProcessWakesOrTimesOut) {
  const PeerWaitCase& c = GetParam();
  EventName n("peerwait");
  NamedEvent event(n.name);
  const pid_t peer = StartPeer({"wait", n.name, c.timeoutMs});
  ASSERT_GT(peer, 0);
  if (c.signal) event.Signal();
  EXPECT_EQ(FinishPeer(peer), c.exitCode);
}

const PeerWaitCase kPeerWaits[] = {
    {"signalled", true, "30000", 0},
    {"signalled_no_limit", true, "-1", 0},
    {"times_out", false, "100", 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, PeerWait, ::testing::ValuesIn(kPeerWaits),
                         [](const auto& info) { return std::string(info.param.name); });

std::atomic<int> g_interrupts{0};
void CountInterrupt(int) { g_interrupts.fetch_add(1); }

char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

class InterruptedWait : public ::testing::TestWithParam<int> {};

// A signal delivered to a waiting thread must not end its wait as if it had
// timed out.
TEST_P(InterruptedWait, GoesOnWaitingAfterASignalHandler) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = CountInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait sees EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  EventName n("eintr");
  NamedEvent event(n.name);
  std::atomic<pid_t> tid{0};
  std::atomic<int> result{-1};
  const int timeoutMs = GetParam();
  std::thread waiter([&] {
    tid = gettid();
    result = event.Wait(timeoutMs) ? 1 : 0;
  });

  auto waitUntilAsleep = [&] {
    for (int i = 0; i < 20000 && (tid == 0 || ThreadState(tid) != 'S'); ++i) usleep(500);
    return tid != 0 && ThreadState(tid) == 'S';
  };
  int interruptedWhileWaiting = 0;
  for (int i = 0; i < 3 && waitUntilAsleep(); ++i) {
    const int before = g_interrupts;
    pthread_kill(waiter.native_handle(), SIGUSR1);
    for (int k = 0; k < 20000 && g_interrupts == before; ++k) usleep(500);
    if (result != -1) break;  // the wait ended on the signal
    ++interruptedWhileWaiting;
  }
  event.Signal();
  waiter.join();
  EXPECT_EQ(interruptedWhileWaiting, 3);
  EXPECT_EQ(result, 1);
  sigaction(SIGUSR1, &previous, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Limits, InterruptedWait, ::testing::Values(-1, 600000));

TEST(NamedEvent, BadNameGivesAnInertEvent) {
  NamedEvent event(UniqueName("in/ner"));
  EXPECT_FALSE(event.IsValid());
  event.Signal();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(10));
}

TEST(NamedEvent, UnlinkRemovesTheNameOnce) {
  const std::string name = UniqueName("unlink");
  { NamedEvent event(name); }
  EXPECT_TRUE(NamedEvent::Unlink(name));
  EXPECT_FALSE(NamedEvent::Unlink(name));
}

}  // namespace
