#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "TestChannels.h"
#include "hostlink/ChannelNumbers.h"
#include "hostlink/HostLink.h"
#include "hostlink/SharedMemoryChannel.h"

namespace {

// A host on its own thread and its own channel objects, as another process
// would be: length first, then each chunk once the job channel reads
// "Complete".
class FakeHostFeed {
public:
  FakeHostFeed(int lengthNumber, int jobNumber, std::u16string lengthText, std::vector<std::u16string> chunks)
      : m_length(lengthNumber, kJobLengthChannelSize), m_job(jobNumber, kChannelSize) {
    m_length.WriteUnits(lengthText);
    m_chunks = std::move(chunks);
    if (!m_chunks.empty()) m_job.WriteUnits(m_chunks[0]);
    m_thread = std::thread([this] { Run(); });
  }
  ~FakeHostFeed() {
    if (m_thread.joinable()) m_thread.join();
  }
  // Joins the host; how many chunks it saw answered with "Complete".
  std::size_t Finish() {
    if (m_thread.joinable()) m_thread.join();
    return m_answered;
  }

private:
  // Waits (with a generous limit, so a broken module fails rather than
  // hangs) until the module has taken the chunk; returns what it then reads.
  std::u16string WaitUntilTaken() {
    for (int i = 0; i < 20000; ++i) {
      const std::u16string now = m_job.ReadUnits();
      if (now == u"Complete" || now.empty()) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return u"(never taken)";
  }
  void Run() {
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
      const std::u16string seen = WaitUntilTaken();
      // After the last chunk the module may write "Complete" and the empty
      // text before we look; before that it must wait with "Complete".
      const bool last = i + 1 == m_chunks.size();
      if (seen != u"Complete" && !(last && seen.empty())) return;
      ++m_answered;
      if (!last) m_job.WriteUnits(m_chunks[i + 1]);
    }
  }

  SharedMemoryChannel m_length;
  SharedMemoryChannel m_job;
  std::vector<std::u16string> m_chunks;
  std::size_t m_answered = 0;
  std::thread m_thread;
};

std::u16string MakeJob(std::size_t units) {
  std::u16string job;
  const std::u16string pattern = u"{\"file\":\"\uD30C\uC77C-\xD83D\xDE00\"},";
  while (job.size() < units) job += pattern;
  job.resize(units);
  return job;
}

class ReceiveJobTextTest : public ::testing::Test {
protected:
  TestChannels names;
  const int lengthNumber = names.Take(5);
  const int jobNumber = names.Take(2);
};

TEST_F(ReceiveJobTextTest, ChunksAreJoinedAndTheChannelEndsEmpty) {
  struct Case {
    const char* name;
    std::size_t total;
    std::vector<std::size_t> chunkSizes;
  } cases[] = {
      {"60000 in three full-size pieces", 60000, {25599, 25599, 8802}},
      {"one chunk", 11, {11}},
      {"many small chunks", 40, {1, 2, 3, 4, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string job = MakeJob(c.total);
    std::vector<std::u16string> chunks;
    std::size_t at = 0;
    for (std::size_t n : c.chunkSizes) {
      chunks.push_back(job.substr(at, n));
      at += n;
    }
    FakeHostFeed host(lengthNumber, jobNumber, 
                      SharedMemoryChannel::ToUtf16(wxString::Format("%zu", c.total)), chunks);
    SharedMemoryChannel length(lengthNumber, kJobLengthChannelSize);
    SharedMemoryChannel channel(jobNumber, kChannelSize);
    const wxString text = HostLink::ReceiveJobText(length, channel);
    EXPECT_EQ(host.Finish(), chunks.size());
    EXPECT_EQ(SharedMemoryChannel::ToUtf16(text), job);
    EXPECT_EQ(channel.ReadText(), "");
  }
}

TEST_F(ReceiveJobTextTest, APairSplitAcrossChunksIsJoinedWhole) {
  const std::u16string job = u"ab\xD83D\xDE00yz";
  FakeHostFeed host(lengthNumber, jobNumber, u"6", {job.substr(0, 3), job.substr(3)});
  SharedMemoryChannel length(lengthNumber, kJobLengthChannelSize);
  SharedMemoryChannel channel(jobNumber, kChannelSize);
  const wxString text = HostLink::ReceiveJobText(length, channel);
  EXPECT_EQ(host.Finish(), 2u);
  EXPECT_EQ(text, wxString::FromUTF8("ab\xF0\x9F\x98\x80yz"));
}

TEST_F(ReceiveJobTextTest, AtLeastOneChunkIsTakenWhateverTheAnnouncedLength) {
  struct Case {
    const char* name;
    std::u16string length;
  } cases[] = {
      {"fewer than the chunk", u"10"},
      {"zero", u"0"},
      {"negative", u"-5"},
      {"not a number", u"abc"},
      {"empty", u""},
      {"sign without digits", u"-"},
      {"far beyond the range", u"-99999999999999999999"},
  };
  const std::u16string chunk = MakeJob(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostFeed host(lengthNumber, jobNumber, c.length, {chunk});
    SharedMemoryChannel length(lengthNumber, kJobLengthChannelSize);
    SharedMemoryChannel channel(jobNumber, kChannelSize);
    const wxString text = HostLink::ReceiveJobText(length, channel);
    EXPECT_EQ(host.Finish(), 1u);
    EXPECT_EQ(SharedMemoryChannel::ToUtf16(text), chunk);
    EXPECT_EQ(channel.ReadText(), "");
  }
}

TEST_F(ReceiveJobTextTest, ASilentHostIsGivenUpOnWithWhatArrived) {
  struct Case {
    const char* name;
    std::vector<std::u16string> sent;
    std::u16string received;
  } cases[] = {
      {"no chunk at all", {}, u""},
      {"stops after the first of three", {u"first part"}, u"first part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostFeed host(lengthNumber, jobNumber, u"30", c.sent);
    SharedMemoryChannel length(lengthNumber, kJobLengthChannelSize);
    SharedMemoryChannel channel(jobNumber, kChannelSize);
    const wxString text = HostLink::ReceiveJobText(length, channel, 200);
    host.Finish();
    EXPECT_EQ(SharedMemoryChannel::ToUtf16(text), c.received);
    EXPECT_EQ(channel.ReadText(), "");
  }
}

TEST(ParseLeadingInteger, BlanksSignDigits) {
  struct Case {
    const char* text;
    long long value;
  } cases[] = {
      {"60000", 60000},   {"  42", 42},   {"\t+7", 7},     {"-12", -12},
      {"12abc", 12},      {"abc", 0},     {"", 0},         {"-", 0},
      {"+ 5", 0},         {"0013", 13},   {" 1 2", 1},     {"9999999999999999999999", LLONG_MAX},
      {"-9999999999999999999999", LLONG_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLeadingInteger(c.text), c.value);
  }
}

}  // namespace
