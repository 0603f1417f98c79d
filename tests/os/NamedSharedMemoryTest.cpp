#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "OsTestUtil.h"
#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"

namespace {

std::string ReadText(const NamedSharedMemory& block) {
  const char* data = static_cast<const char*>(block.Data());
  return std::string(data, strnlen(data, block.Size()));
}

void WriteText(NamedSharedMemory& block, const std::string& text) {
  ASSERT_LT(text.size(), block.Size());
  std::memcpy(block.Data(), text.c_str(), text.size() + 1);
}

// Removes the block when the test ends; the module itself never does.
struct BlockName {
  explicit BlockName(const char* tag) : name(UniqueName(tag)) {}
  ~BlockName() { NamedSharedMemory::Unlink(name); }
  std::string name;
};

struct EventName {
  explicit EventName(const char* tag) : name(UniqueName(tag)) {}
  ~EventName() { NamedEvent::Unlink(name); }
  std::string name;
};

struct SizeCase {
  const char* name;
  std::size_t existing;  // 0: no object yet
  std::size_t requested;
  std::size_t mapped;
};

class BlockSize : public ::testing::TestWithParam<SizeCase> {};

// A new object is sized as asked; an existing one keeps its size, and no more
// than it holds is mapped (touching past its end would kill the process).
TEST_P(BlockSize, SizesOnlyANewObject) {
  const SizeCase& c = GetParam();
  BlockName n("size");
  if (c.existing) NamedSharedMemory first(n.name, c.existing);

  NamedSharedMemory block(n.name, c.requested);
  ASSERT_TRUE(block.IsValid());
  EXPECT_EQ(block.Size(), c.mapped);
  std::memset(block.Data(), 0x5A, block.Size());

  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm/" + n.name).c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), c.existing ? c.existing : c.requested);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

const SizeCase kSizes[] = {
    {"new", 0, 51200, 51200},
    {"new_small", 0, 10, 10},
    {"existing_same", 32, 32, 32},
    {"existing_larger", 51200, 32, 32},
    {"existing_smaller", 4096, 51200, 4096},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlockSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NamedSharedMemory, FreshBlockIsZeroAndSharedUnderOneName) {
  BlockName n("fresh");
  NamedSharedMemory a(n.name, 4096);
  ASSERT_TRUE(a.IsValid());
  const auto* bytes = static_cast<const unsigned char*>(a.Data());
  for (std::size_t i = 0; i < a.Size(); ++i) ASSERT_EQ(bytes[i], 0) << i;

  NamedSharedMemory b("/" + n.name, 4096);  // a leading slash names the same object
  ASSERT_TRUE(b.IsValid());
  WriteText(a, "527571");
  EXPECT_EQ(ReadText(b), "527571");
}

TEST(NamedSharedMemory, UnusableRequestsGiveAnInvalidBlock) {
  EXPECT_FALSE(NamedSharedMemory(UniqueName("zero"), 0).IsValid());
  EXPECT_FALSE(NamedSharedMemory(UniqueName("in/ner"), 64).IsValid());
  NamedSharedMemory invalid(UniqueName("in/ner"), 64);
  EXPECT_EQ(invalid.Data(), nullptr);
  EXPECT_EQ(invalid.Size(), 0u);
}

TEST(NamedSharedMemory, UnlinkRemovesTheNameOnce) {
  const std::string name = UniqueName("unlink");
  { NamedSharedMemory block(name, 64); }
  EXPECT_TRUE(NamedSharedMemory::Unlink(name));
  EXPECT_FALSE(NamedSharedMemory::Unlink(name));
}

// The module never unlinks: a text outlives every handle, as the host
// expects of a block it created.
TEST(NamedSharedMemory, TextOutlivesTheProcessThatWroteIt) {
  BlockName n("survive");
  ASSERT_EQ(RunPeer({"write", n.name, "51200", "VelaModule Version Failed"}), 0);
  {
    NamedSharedMemory block(n.name, 51200);
    ASSERT_TRUE(block.IsValid());
    EXPECT_EQ(ReadText(block), "VelaModule Version Failed");
    WriteText(block, "DLPModuleFrame Running");
  }
  EXPECT_EQ(RunPeer({"expect", n.name, "51200", "DLPModuleFrame Running"}), 0);
  EXPECT_EQ(RunPeer({"expect", n.name, "51200", "something else"}), 2);
}

TEST(NamedSharedMemory, TwoProcessesTakeTurnsThroughBlockAndEvents) {
  BlockName n("pingpong");
  EventName inName("in");
  EventName outName("out");
  const std::string& in = inName.name;
  const std::string& out = outName.name;
  NamedSharedMemory block(n.name, 51200);
  NamedEvent toPeer(in);
  NamedEvent fromPeer(out);
  ASSERT_TRUE(block.IsValid() && toPeer.IsValid() && fromPeer.IsValid());

  const pid_t peer = StartPeer({"echo", n.name, "51200", in, out});
  ASSERT_GT(peer, 0);
  WriteText(block, "1.0.0.13");
  toPeer.Signal();
  EXPECT_TRUE(fromPeer.Wait(30000));
  EXPECT_EQ(ReadText(block), "echo:1.0.0.13");
  EXPECT_EQ(FinishPeer(peer), 0);
}

}  // namespace
