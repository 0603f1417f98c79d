#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestChannels.h"
#include "hostlink/SharedMemoryChannel.h"

namespace {

// The block's bytes as another process sees them.
std::vector<unsigned char> BlockBytes(int number, std::size_t size) {
  NamedSharedMemory block(std::to_string(number), size);
  const auto* p = static_cast<const unsigned char*>(block.Data());
  return std::vector<unsigned char>(p, p + block.Size());
}

std::vector<unsigned char> Utf16Le(const std::u16string& units) {
  std::vector<unsigned char> bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<unsigned char>(u & 0xFF));
    bytes.push_back(static_cast<unsigned char>(u >> 8));
  }
  return bytes;
}

TEST(SharedMemoryChannel, CapacityIsHalfTheSizeLessOne) {
  TestChannels names;
  struct Case {
    std::size_t size;
    std::size_t capacity;
  } cases[] = {{51200, 25599}, {32, 15}, {10, 4}};
  int offset = 0;
  for (const Case& c : cases) {
    SharedMemoryChannel channel(names.Take(offset++), c.size);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(channel.Capacity(), c.capacity);
    EXPECT_EQ(channel.ReadText(), "");  // a fresh block reads empty
  }
}

TEST(SharedMemoryChannel, WritesUtf16LeEndedByNulAndReadsItBack) {
  TestChannels names;
  const int number = names.Take(0);
  SharedMemoryChannel channel(number, 64);
  struct Case {
    const char* name;
    const char* utf8;
    std::u16string units;
  } cases[] = {
      {"ascii", "5000", u"5000"},
      {"hangul", "알림", u"\uC54C\uB9BC"},
      {"beyond the basic plane", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel.WriteText(wxString::FromUTF8(c.utf8));
    const std::vector<unsigned char> bytes = BlockBytes(number, 64);
    std::vector<unsigned char> expected = Utf16Le(c.units);
    expected.push_back(0);
    expected.push_back(0);
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + expected.size()), expected);
    EXPECT_EQ(channel.ReadText(), wxString::FromUTF8(c.utf8));
    EXPECT_EQ(channel.ReadUnits(), c.units);
  }
}

TEST(SharedMemoryChannel, LongTextsAreCutAtTheCapacityWithoutSplittingAPair) {
  TestChannels names;
  const int number = names.Take(0);
  struct Case {
    const char* name;
    std::u16string written;
    std::u16string read;
  } cases[] = {
      {"fits exactly", u"1234", u"1234"},
      {"one too many", u"12345", u"1234"},
      {"far too long", u"NOT Running", u"NOT "},
      {"pair across the cut is dropped whole", u"abc\xD83D\xDE00", u"abc"},
      {"pair just inside the cut is kept", u"ab\xD83D\xDE00z", u"ab\xD83D\xDE00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A guard block right after ours would show an overrun; instead check
    // the block's last unit is the NUL the channel must always leave.
    SharedMemoryChannel channel(number, 10);
    channel.WriteUnits(u"zzzz");
    channel.WriteUnits(c.written);
    EXPECT_EQ(channel.ReadUnits(), c.read);
    const std::vector<unsigned char> bytes = BlockBytes(number, 10);
    ASSERT_EQ(bytes.size(), 10u);
    const std::size_t nul = 2 * c.read.size();
    EXPECT_EQ(bytes[nul], 0);
    EXPECT_EQ(bytes[nul + 1], 0);
  }
  // The same through WriteText.
  SharedMemoryChannel channel(number, 10);
  channel.WriteText(wxString::FromUTF8("abc\xF0\x9F\x98\x80"));
  EXPECT_EQ(channel.ReadText(), "abc");
}

TEST(SharedMemoryChannel, ReadsUpToTheBlockEndWhenThereIsNoNul) {
  TestChannels names;
  const int number = names.Take(0);
  SharedMemoryChannel channel(number, 10);
  {
    NamedSharedMemory raw(std::to_string(number), 10);
    const std::vector<unsigned char> full = Utf16Le(u"ABCDE");
    std::memcpy(raw.Data(), full.data(), full.size());
  }
  EXPECT_EQ(channel.ReadText(), "ABCDE");
  // Text after the first NUL is not part of the text.
  {
    NamedSharedMemory raw(std::to_string(number), 10);
    const std::vector<unsigned char> split = Utf16Le(std::u16string(u"AB\0DE", 5));
    std::memcpy(raw.Data(), split.data(), split.size());
  }
  EXPECT_EQ(channel.ReadText(), "AB");
}

TEST(SharedMemoryChannel, LoneSurrogatesReadAsReplacementCharacters) {
  TestChannels names;
  SharedMemoryChannel channel(names.Take(0), 64);
  struct Case {
    const char* name;
    std::u16string units;
    std::wstring expected;
  } cases[] = {
      {"lone high at the end", u"a\xD83D", L"a\xFFFD"},
      {"lone low", u"\xDE00z", L"\xFFFDz"},
      {"reversed pair", u"\xDE00\xD83D", L"\xFFFD\xFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel.WriteUnits(c.units);
    EXPECT_EQ(channel.ReadUnits(), c.units);  // the raw units are untouched
    EXPECT_EQ(channel.ReadText(), wxString(c.expected));
  }
}

TEST(SharedMemoryChannel, TwoObjectsOnOneNumberShareTheText) {
  TestChannels names;
  const int number = names.Take(0);
  SharedMemoryChannel module(number, 51200);
  SharedMemoryChannel host(number, 51200);
  host.WriteText("Complete");
  EXPECT_EQ(module.ReadText(), "Complete");
  module.WriteText(wxString());
  EXPECT_EQ(host.ReadText(), "");
}

TEST(SharedMemoryChannel, ABlockTooSmallForTheSizeMakesTheChannelInvalid) {
  TestChannels names;
  const int number = names.Take(0);
  NamedSharedMemory small(std::to_string(number), 10);
  std::memcpy(small.Data(), "x\0\0\0", 4);
  SharedMemoryChannel channel(number, 51200);
  EXPECT_FALSE(channel.IsValid());
  EXPECT_EQ(channel.ReadText(), "");
  channel.WriteText("must not land");
  channel.Signal();  // does nothing, and does not crash
  EXPECT_EQ(static_cast<const char*>(small.Data())[0], 'x');
  EXPECT_EQ(static_cast<const char*>(small.Data())[1], '\0');
}

TEST(SharedMemoryChannel, SignalPostsTheChannelEventAtMostOnce) {
  TestChannels names;
  const int number = names.Take(0);
  SharedMemoryChannel channel(number, 64);
  NamedEvent event("QUENDAL_MUTEX_" + std::to_string(number));
  ASSERT_TRUE(event.IsValid());
  EXPECT_FALSE(event.Wait(0));
  channel.Signal();
  channel.Signal();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
}

}  // namespace
