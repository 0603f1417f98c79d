// Host-link objects that another user made, or that are open to others, are
// never opened: their bytes stay as the other user left them, and the caller
// learns why. The user's own private objects open as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "OsTestUtil.h"
#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"

namespace {

constexpr std::size_t kSize = 4096;
// An account that is not the test's own; only root can give an object to it.
constexpr uid_t kOtherUser = 65534;
const char kMarker[] = "written by the other user";

enum class Object { Block, Semaphore };
enum class Spoil {
  OpenToOthers,   // the user's own, mode 0666
  GroupReadable,  // the user's own, mode 0640
  OtherOwner,     // another user's, mode 0600 (needs root to set up)
  OtherOwnerOpen, // another user's, mode 0666: what an intruder leaves
  Link,           // a link to an object of the user's own
  Private,        // the user's own, mode 0600: opened
};

struct ForeignCase {
  const char* name;
  Object object;
  Spoil spoil;
};

std::string FileOf(Object object, const std::string& name) {
  return object == Object::Block ? "/dev/shm/" + name : "/dev/shm/sem." + name;
}

class ForeignObject : public ::testing::TestWithParam<ForeignCase> {
protected:
  void TearDown() override {
    for (const std::string& f : m_files) ::unlink(f.c_str());
  }
  std::vector<std::string> m_files;
};

TEST_P(ForeignObject, IsOpenedOnlyWhenPrivateToTheUser) {
  const ForeignCase& c = GetParam();
  const bool otherOwner = c.spoil == Spoil::OtherOwner || c.spoil == Spoil::OtherOwnerOpen;
  if (otherOwner && geteuid() != 0) GTEST_SKIP() << "giving an object to another user needs root";

  const std::string name = UniqueName("foreign");
  const std::string file = FileOf(c.object, name);
  m_files.push_back(file);
  const mode_t mode = c.spoil == Spoil::OpenToOthers || c.spoil == Spoil::OtherOwnerOpen ? 0666
                      : c.spoil == Spoil::GroupReadable                                  ? 0640
                                                                                         : 0600;
  // The object as the other party leaves it, made with the system's calls.
  std::string target = file;
  if (c.spoil == Spoil::Link) {
    target = FileOf(c.object, name + "_target");
    m_files.push_back(target);
  }
  if (c.object == Object::Block) {
    const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ASSERT_EQ(::pwrite(fd, kMarker, sizeof kMarker, 0), static_cast<ssize_t>(sizeof kMarker));
    ::close(fd);
  } else {
    const std::string semName = "/" + target.substr(std::strlen("/dev/shm/sem."));
    sem_t* sem = ::sem_open(semName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(sem, SEM_FAILED) << std::strerror(errno);
    ::sem_post(sem);  // one pending signal, which a refused opener must not take
    ::sem_close(sem);
  }
  ASSERT_EQ(::chmod(target.c_str(), mode), 0);
  if (otherOwner) {
    ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherUser), 0);
  }
  if (c.spoil == Spoil::Link) {
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
  }

  const bool opens = c.spoil == Spoil::Private;
  if (c.object == Object::Block) {
    NamedSharedMemory block(name, kSize);
    EXPECT_EQ(block.IsValid(), opens) << block.Error();
    EXPECT_EQ(block.IsRefused(), !opens) << block.Error();
    if (!opens) {
      EXPECT_FALSE(block.Error().empty());
    }
    if (opens) {
      EXPECT_STREQ(static_cast<const char*>(block.Data()), kMarker);
    }
    // The host's clearing and the module's texts never reach it.
    if (block.IsValid()) std::memset(block.Data(), 0, block.Size());
    char bytes[sizeof kMarker] = {};
    const int fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pread(fd, bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
    ::close(fd);
    if (!opens) {
      EXPECT_STREQ(bytes, kMarker);
    }
    // Nor is it removed on its owner's behalf.
    if (otherOwner) {
      EXPECT_FALSE(NamedSharedMemory::Unlink(name));
      EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    }
  } else {
    NamedEvent event(name);
    EXPECT_EQ(event.IsValid(), opens) << event.Error();
    EXPECT_EQ(event.IsRefused(), !opens) << event.Error();
    if (!opens) {
      EXPECT_FALSE(event.Error().empty());
    }
    // A refused event neither takes the pending signal nor gives one.
    EXPECT_EQ(event.Wait(0), opens);
    event.Signal();
    if (otherOwner) {
      EXPECT_FALSE(NamedEvent::Unlink(name));
      EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    }
  }
  // The object's own file is as it was left: owner and mode.
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode);
  EXPECT_EQ(st.st_uid, otherOwner ? kOtherUser : geteuid());
}

const ForeignCase kCases[] = {
    {"BlockOpenToOthers", Object::Block, Spoil::OpenToOthers},
    {"BlockGroupReadable", Object::Block, Spoil::GroupReadable},
    {"BlockOfAnotherUser", Object::Block, Spoil::OtherOwner},
    {"BlockOfAnotherUserOpenToAll", Object::Block, Spoil::OtherOwnerOpen},
    {"BlockThroughALink", Object::Block, Spoil::Link},
    {"PrivateBlock", Object::Block, Spoil::Private},
    {"SemaphoreOpenToOthers", Object::Semaphore, Spoil::OpenToOthers},
    {"SemaphoreOfAnotherUser", Object::Semaphore, Spoil::OtherOwner},
    {"SemaphoreOfAnotherUserOpenToAll", Object::Semaphore, Spoil::OtherOwnerOpen},
    {"SemaphoreThroughALink", Object::Semaphore, Spoil::Link},
    {"PrivateSemaphore", Object::Semaphore, Spoil::Private},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForeignObject, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
