// Host-link objects that another user made first (or left open to others)
// end the start-up with a clear word to the host, and nothing the host or
// the module would have written reaches them: quen-host refuses its own
// table, and the real module refuses the semaphores that only it opens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "SystemHost.h"

namespace {

// An account that is not the test's own; only root can give an object to it.
constexpr uid_t kOtherUser = 65534;
constexpr std::size_t kBlockSize = 51200;
const char kMarker[] = "the intruder's own text";

struct ForeignLinkCase {
  const char* name;
  const char* object;  // under /dev/shm
  bool otherOwner;     // chown to another user (root only); else the user's own
  mode_t mode;
  std::vector<std::string> args;      // quen-host options and steps
  std::string status;                 // quen-host's exit
  std::vector<std::string> expected;  // output lines, in order (regexes)
};

class ForeignLink : public ::testing::TestWithParam<ForeignLinkCase> {
protected:
  void TearDown() override { ::unlink(m_file.c_str()); }
  std::string m_file;
};

TEST_P(ForeignLink, StartIsRefusedAndTheObjectUntouched) {
  const ForeignLinkCase& c = GetParam();
  if (c.otherOwner && geteuid() != 0) GTEST_SKIP() << "giving an object to another user needs root";
  m_file = std::string("/dev/shm/") + c.object;
  ::unlink(m_file.c_str());
  const bool semaphore = std::strncmp(c.object, "sem.", 4) == 0;
  if (semaphore) {
    sem_t* sem = ::sem_open((std::string("/") + (c.object + 4)).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(sem, SEM_FAILED) << std::strerror(errno);
    ::sem_close(sem);
  } else {
    const int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd, kBlockSize), 0);
    ASSERT_EQ(::pwrite(fd, kMarker, sizeof kMarker, 0), static_cast<ssize_t>(sizeof kMarker));
    ::close(fd);
  }
  ASSERT_EQ(::chmod(m_file.c_str(), c.mode), 0);
  if (c.otherOwner) {
    ASSERT_EQ(::chown(m_file.c_str(), kOtherUser, kOtherUser), 0);
  }

  const HostResult r = RunHost(c.args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  const std::string why = MatchLines(r.out, c.expected);
  EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;

  struct stat st {};
  ASSERT_EQ(::stat(m_file.c_str(), &st), 0) << "the refused object was removed";
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  if (!semaphore) {
    char bytes[sizeof kMarker] = {};
    const int fd = ::open(m_file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pread(fd, bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
    ::close(fd);
    EXPECT_STREQ(bytes, kMarker) << "something was written into the other user's block";
  }
}

const std::vector<std::string> kLaunch = {"launch-args", "wait-status", "wait-exit", "read", "port"};

const ForeignLinkCase kCases[] = {
    // The host's own table: it refuses before writing or launching anything.
    {"JobBlockOfAnotherUser", "527572", true, 0666, kLaunch, "1",
     {"error=refused block /527572: /527572 belongs to user 65534, .*"}},
    {"ParamsBlockOpenToOthers", "527570", false, 0666, {"launch", "wait-status"}, "1",
     {"error=refused block /527570: /527570 has mode 0666, .*"}},
    {"StatusSemaphoreOfAnotherUser", "sem.QUENDAL_MUTEX_627571", true, 0600,
     {"--product", "QuenDL", "launch-args", "wait-status"}, "1",
     {"error=refused semaphore /QUENDAL_MUTEX_627571: .*belongs to user 65534, .*"}},
    // Semaphores that only the module opens: it says so in the status block
    // (its own), signals, and ends; no port is published.
    {"JobSemaphoreOfAnotherUser", "sem.QUENDAL_MUTEX_527572", true, 0666, kLaunch, "0",
     {"signalled=yes", "status=VelaModule Link Refused", "exit=255", "channel\\.527573="}},
    {"DownloadLengthSemaphoreOpenToOthers", "sem.QUENDAL_MUTEX_627575", false, 0666,
     {"--product", "QuenDL", "launch", "wait-status", "wait-exit", "read", "port"}, "0",
     {"signalled=yes", "status=VelaModule Link Refused", "exit=255", "channel\\.627573="}},
};

INSTANTIATE_TEST_SUITE_P(ForeignLink, ForeignLink, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
