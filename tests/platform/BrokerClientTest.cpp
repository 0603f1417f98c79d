// The broker client against a scripted broker on the real pipe and data
// block, on Linux and on Windows: exact request bytes, reply handling, and
// the failures that must stay bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "BrokerSandbox.h"
#include "ScriptedBroker.h"
#include "platform/BrokerClient.h"

namespace {

using Bytes = ScriptedBroker::Bytes;
namespace P = BrokerProtocol;

Bytes Header(std::uint32_t command, std::uint32_t length) {
  Bytes out = {'Q', 'F', 'S', 'B'};
  P::PutU32(out, command);
  P::PutU32(out, 0);
  P::PutU32(out, length);
  return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "/d/" Hangul syllable HAN and an emoji outside the BMP (a surrogate pair).
const wxString kPath = wxString::FromUTF8("/d/\xED\x95\x9C\xF0\x9F\x98\x80");
const Bytes kPathUtf16 = {'/', 0, 'd', 0, '/', 0, 0x5C, 0xD5, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};

ScriptedBroker::Script Always(Bytes reply) {
  return [reply](const Bytes&) { return std::optional<Bytes>(reply); };
}

// Opens give file 9, everything else succeeds.
ScriptedBroker::Script Agreeable() {
  return [](const Bytes& request) -> std::optional<Bytes> {
    if (P::GetU32(request.data() + 4) == P::kCommandOpenFile) return ScriptedBroker::Result(1, 9);
    return ScriptedBroker::Result(1);
  };
}

class BrokerClientScripted : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_sandbox.Ready()); }

  // Starts the scripted broker and connects the client to it.
  void Connect(ScriptedBroker& broker, ScriptedBroker::Script script) {
    ASSERT_TRUE(broker.Ready());
    broker.Run(std::move(script));
    ASSERT_TRUE(m_client.Connect(1, 10));
    ASSERT_TRUE(m_client.IsConnected());
  }

  BrokerSandbox m_sandbox;
  BrokerClient m_client{"/nonexistent/quensvc"};
};

TEST_F(BrokerClientScripted, CreateFolderSendsThePathAsUtf16WithItsNul) {
  ScriptedBroker broker;
  Connect(broker, Always(ScriptedBroker::Result(1)));
  EXPECT_EQ(m_client.CreateFolder(&kPath), 1);
  EXPECT_TRUE(m_client.Disconnect());
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 1u);
  EXPECT_EQ(broker.Requests()[0], Cat(Header(3, 14), kPathUtf16));
  EXPECT_TRUE(broker.SawClose());
}

TEST_F(BrokerClientScripted, OpenFileSendsPathDispositionOffsetAndFlag) {
  ScriptedBroker broker;
  Connect(broker, Always(ScriptedBroker::Result(1, 42)));
  BrokerClient::File opened;
  EXPECT_EQ(m_client.OpenFile(&kPath, BrokerClient::kOpenExisting, 0x0123456789ABLL, 0, opened), 1);
  EXPECT_EQ(opened.id, 42);
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 1u);
  Bytes payload = {14, 0, 0, 0};
  payload = Cat(payload, kPathUtf16);
  payload = Cat(payload, {3, 0, 0, 0, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0});
  EXPECT_EQ(payload.size(), 14u + 17u);
  EXPECT_EQ(broker.Requests()[0], Cat(Header(4, 31), payload));
}

TEST_F(BrokerClientScripted, WriteSendsThirtyTwoBytesAndPlacesExactlyTheDataInTheBlock) {
  ScriptedBroker broker;
  ASSERT_TRUE(broker.Block());
  std::memset(broker.Block(), 0xEE, 4096);
  Connect(broker, Agreeable());
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  ASSERT_EQ(opened.id, 9);
  Bytes data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  EXPECT_EQ(m_client.WriteData(opened, data.data(), 1000, 0x100000000LL + 5), 1);
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 2u);
  const Bytes expected = Cat(Header(5, 16), {9, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0xE8, 0x03, 0, 0});
  EXPECT_EQ(broker.Requests()[1].size(), 32u);
  EXPECT_EQ(broker.Requests()[1], expected);
  EXPECT_EQ(Bytes(broker.Block(), broker.Block() + 1000), data);
  EXPECT_EQ(broker.Block()[1000], 0xEE) << "nothing past the data";
}

// Until the broker answers on a new connection it may still be reading the
// block for one that gave up: the block is not touched before that.
TEST_F(BrokerClientScripted, WriteBeforeAnyAnswerOnTheConnectionTouchesNothing) {
  ScriptedBroker broker;
  std::memset(broker.Block(), 0xEE, 16);
  Connect(broker, Agreeable());
  const Bytes data(16, 0x33);
  EXPECT_EQ(m_client.WriteData(BrokerClient::File{9, m_client.Connection()}, data.data(), 16, 0), BrokerClient::kExchangeFailed);
  EXPECT_EQ(broker.Block()[0], 0xEE);
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  EXPECT_EQ(m_client.WriteData(opened, data.data(), 16, 0), 1);
  EXPECT_EQ(broker.Block()[0], 0x33);
  // A new connection starts unanswered again.
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 2u);
  EXPECT_EQ(P::GetU32(broker.Requests()[0].data() + 4), P::kCommandOpenFile);
}

// The broker numbers files per connection: after a reconnect the old
// file's number names the new connection's file. A write or close of the
// old file is refused before anything is sent or placed in the block.
TEST_F(BrokerClientScripted, FileOfAnEarlierConnectionIsNeverWrittenOnALaterOne) {
  BrokerClient::File old;
  std::uint64_t first = 0;
  {
    ScriptedBroker broker;
    Connect(broker, Agreeable());
    first = m_client.Connection();
    EXPECT_NE(first, 0u);
    ASSERT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, old), 1);
    EXPECT_TRUE(old.IsOpen());
    m_client.Disconnect();
    EXPECT_EQ(m_client.Connection(), 0u);
    broker.Finish();
  }
  ScriptedBroker broker;
  std::memset(broker.Block(), 0xEE, 16);
  Connect(broker, Agreeable());
  EXPECT_NE(m_client.Connection(), first);
  BrokerClient::File current;
  ASSERT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, current), 1);
  ASSERT_EQ(current.id, old.id) << "the same number on the new connection";
  const Bytes data(16, 0x33);
  EXPECT_EQ(m_client.WriteData(old, data.data(), 16, 0), BrokerClient::kNotConnected);
  EXPECT_EQ(m_client.CloseFile(old, &kPath), BrokerClient::kNotConnected);
  EXPECT_EQ(broker.Block()[0], 0xEE);
  EXPECT_TRUE(m_client.IsConnected()) << "the current connection stays";
  EXPECT_EQ(m_client.WriteData(current, data.data(), 16, 0), 1);
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 2u);
  EXPECT_EQ(P::GetU32(broker.Requests()[0].data() + 4), P::kCommandOpenFile);
  EXPECT_EQ(P::GetU32(broker.Requests()[1].data() + 4), P::kCommandWriteData);
}

TEST_F(BrokerClientScripted, CloseFileWithPathSendsIdentifierAndPath) {
  ScriptedBroker broker;
  Connect(broker, Always(ScriptedBroker::Result(1)));
  EXPECT_EQ(m_client.CloseFile(BrokerClient::File{-2, m_client.Connection()}, &kPath), 1);
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 1u);
  EXPECT_EQ(broker.Requests()[0], Cat(Header(6, 22), Cat({0xFE, 0xFF, 0xFF, 0xFF, 14, 0, 0, 0}, kPathUtf16)));
}

// The worker ends each file this way: nothing is sent, the disconnect
// still reaches the broker.
TEST_F(BrokerClientScripted, CloseFileWithoutPathSendsNothingAndDisconnectStillCloses) {
  ScriptedBroker broker;
  Connect(broker, Always(ScriptedBroker::Result(1)));
  EXPECT_EQ(m_client.CloseFile(BrokerClient::File{7, m_client.Connection()}, nullptr), BrokerClient::kNoPath);
  EXPECT_TRUE(m_client.Disconnect());
  EXPECT_FALSE(m_client.IsConnected());
  broker.Finish();
  EXPECT_TRUE(broker.Requests().empty());
  EXPECT_TRUE(broker.SawClose());
}

TEST_F(BrokerClientScripted, PathChecksComeFirstAndSendNothing) {
  const wxString empty;
  BrokerClient::File opened;
  // Not connected yet: absent and empty paths still give 4 and 3.
  EXPECT_EQ(m_client.CreateFolder(nullptr), BrokerClient::kNoPath);
  EXPECT_EQ(m_client.CreateFolder(&empty), BrokerClient::kEmptyPath);
  EXPECT_EQ(m_client.OpenFile(nullptr, 2, 0, 0, opened), BrokerClient::kNoPath);
  EXPECT_EQ(opened.id, BrokerClient::kNoFile);
  EXPECT_EQ(m_client.OpenFile(&empty, 2, 0, 0, opened), BrokerClient::kEmptyPath);
  EXPECT_EQ(m_client.CloseFile(BrokerClient::File{1, m_client.Connection()}, &empty), BrokerClient::kEmptyPath);
  EXPECT_EQ(m_client.CreateFolder(&kPath), BrokerClient::kNotConnected);
  EXPECT_EQ(m_client.OpenFile(&kPath, 2, 0, 0, opened), BrokerClient::kNotConnected);
  EXPECT_EQ(m_client.CloseFile(BrokerClient::File{1, m_client.Connection()}, &kPath), BrokerClient::kNotConnected);
  const std::uint8_t byte = 1;
  EXPECT_EQ(m_client.WriteData(BrokerClient::File{1, m_client.Connection()}, &byte, 1, 0), BrokerClient::kNotConnected);
  EXPECT_FALSE(m_client.Disconnect());

  ScriptedBroker broker;
  Connect(broker, Always(ScriptedBroker::Result(1)));
  EXPECT_EQ(m_client.CreateFolder(nullptr), BrokerClient::kNoPath);
  EXPECT_EQ(m_client.CreateFolder(&empty), BrokerClient::kEmptyPath);
  EXPECT_EQ(m_client.OpenFile(&empty, 2, 0, 0, opened), BrokerClient::kEmptyPath);
  EXPECT_EQ(m_client.CloseFile(BrokerClient::File{1, m_client.Connection()}, nullptr), BrokerClient::kNoPath);
  m_client.Disconnect();
  broker.Finish();
  EXPECT_TRUE(broker.Requests().empty());
}

struct ReplyCase {
  const char* name;
  Bytes reply;           // empty: hang up; {0xFF}: never answer
  int code;
  bool stillConnected;
};

const Bytes kSilent = {0xFF};

class CreateFolderReply : public BrokerClientScripted,
                          public ::testing::WithParamInterface<ReplyCase> {};

// After each reply the link is either given up or still in step: the next
// request gets its own reply.
TEST_P(CreateFolderReply, GivesTheCodeAndKeepsTheLinkInStep) {
  const ReplyCase& c = GetParam();
  ScriptedBroker broker;
  std::atomic<int> seen{0};
  Connect(broker, [&](const Bytes&) -> std::optional<Bytes> {
    if (seen++ > 0) return ScriptedBroker::Result(1);
    if (c.reply == kSilent) return std::nullopt;
    return c.reply;
  });
  m_client.SetReplyTimeout(300);
  EXPECT_EQ(m_client.CreateFolder(&kPath), c.code);
  EXPECT_EQ(m_client.IsConnected(), c.stillConnected);
  if (c.stillConnected) {
    EXPECT_EQ(m_client.CreateFolder(&kPath), 1);
  }
  m_client.Disconnect();
  broker.Finish();
}

const ReplyCase kReplies[] = {
    {"success", ScriptedBroker::Result(1), 1, true},
    {"broker_code_passes_through", ScriptedBroker::Result(104), 104, true},
    {"zero_code", ScriptedBroker::Result(0), 0, true},
    {"eight_bytes", ScriptedBroker::Result(1, 0), BrokerClient::kUnexpectedOutput, true},
    {"short", {1, 0}, BrokerClient::kUnexpectedOutput, true},
    {"largest_allowed", Bytes(P::kMaxMessageSize, 1), BrokerClient::kUnexpectedOutput, true},
    {"oversized", Bytes(P::kMaxMessageSize + 1, 1), BrokerClient::kExchangeFailed, true},
    {"hang_up", {}, BrokerClient::kNotConnected, false},
    {"never_answers", kSilent, BrokerClient::kNotConnected, false},
};

INSTANTIATE_TEST_SUITE_P(Table, CreateFolderReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

struct OpenReplyCase {
  const char* name;
  Bytes reply;
  int code;
  std::int32_t id;
};

class OpenFileReply : public BrokerClientScripted,
                      public ::testing::WithParamInterface<OpenReplyCase> {};

TEST_P(OpenFileReply, GivesCodeAndIdentifier) {
  const OpenReplyCase& c = GetParam();
  ScriptedBroker broker;
  Connect(broker, Always(c.reply));
  BrokerClient::File opened{12345, 99};
  EXPECT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, opened), c.code);
  EXPECT_EQ(opened.id, c.id);
  EXPECT_TRUE(m_client.IsConnected());
  m_client.Disconnect();
  broker.Finish();
}

const OpenReplyCase kOpenReplies[] = {
    {"opened", ScriptedBroker::Result(1, 42), 1, 42},
    {"refused_with_no_file", ScriptedBroker::Result(103, -1), 103, -1},
    {"result_only", ScriptedBroker::Result(1), 1, -1},
    {"refusal_result_only", ScriptedBroker::Result(7), 7, -1},
    {"twelve_bytes", Cat(ScriptedBroker::Result(1, 42), {0, 0, 0, 0}),
     BrokerClient::kUnexpectedOutput, -1},
    {"six_bytes", {1, 0, 0, 0, 42, 0}, BrokerClient::kUnexpectedOutput, -1},
    {"shorter_than_a_result", {1, 0}, BrokerClient::kExchangeFailed, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, OpenFileReply, ::testing::ValuesIn(kOpenReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrokerClientScripted, WriteWithoutADataBlockFailsWithoutCopyingOrSending) {
  ScriptedBroker broker(/*withBlock=*/false);
  Connect(broker, Agreeable());
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  const Bytes data(64, 0x5A);
  EXPECT_EQ(m_client.WriteData(opened, data.data(), 64, 0), BrokerClient::kExchangeFailed);
  EXPECT_TRUE(m_client.IsConnected());
  EXPECT_EQ(m_client.CreateFolder(&kPath), 1);
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 2u);
  EXPECT_EQ(P::GetU32(broker.Requests()[1].data() + 4), P::kCommandCreateFolder);
}

TEST_F(BrokerClientScripted, OversizedRequestsAreRefusedBeforeSending) {
  ScriptedBroker broker;
  std::memset(broker.Block(), 0xEE, 16);
  Connect(broker, Agreeable());
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&kPath, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  // More than the block holds: nothing is copied.
  const Bytes big(P::kDataBlockSize + 1, 0x11);
  EXPECT_EQ(m_client.WriteData(opened, big.data(), static_cast<std::uint32_t>(big.size()), 0),
            BrokerClient::kExchangeFailed);
  EXPECT_EQ(broker.Block()[0], 0xEE);
  // A path whose message would pass 33792 bytes; one just inside goes.
  const std::size_t fits = (P::kMaxMessageSize - P::kHeaderSize - 2) / 2;
  const wxString longest(wxUniChar('a'), fits), tooLong(wxUniChar('a'), fits + 1);
  EXPECT_EQ(m_client.CreateFolder(&tooLong), BrokerClient::kExchangeFailed);
  EXPECT_TRUE(m_client.IsConnected());
  EXPECT_EQ(m_client.CreateFolder(&longest), 1);
  m_client.Disconnect();
  broker.Finish();
  ASSERT_EQ(broker.Requests().size(), 2u);
  EXPECT_EQ(broker.Requests()[1].size(), P::kMaxMessageSize);
}

TEST_F(BrokerClientScripted, ConnectWhileConnectedKeepsTheConnection) {
  ScriptedBroker broker;
  Connect(broker, Always(ScriptedBroker::Result(1)));
  EXPECT_FALSE(m_client.Connect(3, 10));
  EXPECT_TRUE(m_client.IsConnected());
  EXPECT_EQ(m_client.CreateFolder(&kPath), 1);
  m_client.Disconnect();
  broker.Finish();
  EXPECT_EQ(broker.Requests().size(), 1u);
}

TEST_F(BrokerClientScripted, ConnectWithNobodyListeningFailsAfterItsAttempts) {
  EXPECT_FALSE(m_client.Connect(3, 10));
  EXPECT_FALSE(m_client.IsConnected());
  EXPECT_FALSE(m_client.Disconnect());
}

TEST_F(BrokerClientScripted, StopEndsTheWaitForAReply) {
  ScriptedBroker broker;
  std::atomic<bool> stop{false};
  // The broker takes the request and goes silent; the worker is stopped.
  Connect(broker, [&](const Bytes&) -> std::optional<Bytes> {
    stop = true;
    return std::nullopt;
  });
  m_client.SetReplyTimeout(600000);
  m_client.SetStopTest([&] { return stop.load(); });
  EXPECT_EQ(m_client.CreateFolder(&kPath), BrokerClient::kNotConnected);
  EXPECT_FALSE(m_client.IsConnected());
  broker.Finish();
}

TEST_F(BrokerClientScripted, LaunchOfAMissingProgramFails) {
  EXPECT_FALSE(m_client.LaunchBroker());
  BrokerClient noPath{""};
  EXPECT_FALSE(noPath.LaunchBroker());
}

}  // namespace
