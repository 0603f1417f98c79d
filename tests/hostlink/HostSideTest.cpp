// The host's side of the link (hostlink/ModuleHost and its parts) without
// a module: chunking, texts in the blocks, the channel table.
#include <gtest/gtest.h>

#include "hostlink/HostChannels.h"
#include "hostlink/JobFeed.h"

namespace {

TEST(HostSideChunks, SplitsAsTheHostMust) {
  const std::u16string pair = u"\U0001F600";  // one character, two units
  struct Case {
    const char* name;
    std::u16string job;
    std::size_t chunk;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"sixty thousand", std::u16string(60000, u'a'), 25599, {25599, 25599, 8802}},
      {"exact multiple", std::u16string(51198, u'a'), 25599, {25599, 25599}},
      {"shorter than a chunk", u"abc", 25599, {3}},
      {"pair kept whole", u"a" + pair + u"b", 2, {1, 2, 1}},
      {"pair at the very end", u"ab" + pair, 3, {2, 2}},
      {"chunk of one unit cannot hold a pair", pair, 1, {1, 1}},
      {"never the text Complete", u"Complete", 25599, {7, 1}},
      {"Complete as a middle chunk", u"abcdefghCompleteX", 8, {8, 7, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(JobFeed::SplitChunks(c.job, c.chunk), c.sizes) << c.name;
}

TEST(HostSideTexts, Utf8AndUtf16RoundTrip) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"QuenUL Running", u"QuenUL Running"},
      {"알림", u"\uC54C\uB9BC"},
      {"a😀b", u"a\U0001F600b"},
      {"é\n\t", u"\u00E9\n\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostChannels::FromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(HostChannels::ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
  // Whatever a block holds can be shown; broken input never stops the host.
  EXPECT_EQ(HostChannels::ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(HostChannels::ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(HostChannels::FromUtf8("\xFFok\xC3"), u"\uFFFDok\uFFFD");
  EXPECT_EQ(HostChannels::FromUtf8("\xED\xA0\x80"), u"\uFFFD");  // an encoded surrogate
}

// The real blocks and semaphore under their fixed names (hence the test's
// lock): sizes, capacity, texts as UTF-16LE with a NUL, clean removal.
TEST(HostSideChannels, CreatesWritesReadsAndUnlinks) {
  for (Product p : {Product::Upload, Product::Download}) {
    HostChannels ch(p);
    ASSERT_TRUE(ch.Create()) << ch.Error();
    EXPECT_EQ(ch.Capacity(ch.Job()), 25599u);
    EXPECT_EQ(ch.Capacity(ch.Port()), 4u);
    EXPECT_EQ(ch.Capacity(ch.JobLength()), 15u);
    EXPECT_EQ(ch.Status(), p == Product::Upload ? 527571 : 627571);
    EXPECT_EQ(ch.Params(), 527570);
    EXPECT_EQ(ch.Version(), 527574);
    EXPECT_EQ(ch.Resolve("length"), p == Product::Upload ? 527575 : 627575);
    EXPECT_EQ(ch.Resolve("627573"), p == Product::Upload ? 0 : 627573);

    EXPECT_TRUE(ch.WriteUtf8(ch.Port(), "5002"));
    EXPECT_FALSE(ch.WriteUtf8(ch.Port(), "50020"));  // over capacity: refused, not cut
    EXPECT_EQ(ch.ReadUtf8(ch.Port()), "5002");
    EXPECT_TRUE(ch.WriteUtf8(ch.Job(), "긴 텍스트 long text"));
    EXPECT_TRUE(ch.WriteUtf8(ch.Job(), "ab"));  // shorter text over a longer one
    EXPECT_EQ(ch.Read(ch.Job()), u"ab");
    EXPECT_TRUE(ch.Write(ch.Job(), std::u16string(25599, u'z')));
    EXPECT_EQ(ch.Read(ch.Job()).size(), 25599u);

    // A second host finds the link in use and clears nothing; once the
    // first lets go of it, a second Create clears the texts.
    {
      HostChannels other(p);
      EXPECT_FALSE(other.Create());
      EXPECT_TRUE(other.InUse()) << other.Error();
      EXPECT_EQ(ch.ReadUtf8(ch.Port()), "5002");
      EXPECT_FALSE(other.Unlink());
      EXPECT_EQ(ch.ReadUtf8(ch.Port()), "5002");
      ch.ReleaseClaim();
      ASSERT_TRUE(other.Create()) << other.Error();
      EXPECT_EQ(ch.ReadUtf8(ch.Port()), "");
    }
    EXPECT_FALSE(ch.WaitStatus(0));
    EXPECT_TRUE(ch.Unlink());
    EXPECT_EQ(ch.ReadUtf8(ch.Status()), "");  // no block any more: reads empty
  }
}

}  // namespace
