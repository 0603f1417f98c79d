// The reference broker's checks of each request, fed straight into one
// session: malformed requests are answered, never acted on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BrokerSession.h"
#include "PlatformTestUtil.h"
#include "platform/BrokerProtocol.h"

namespace P = BrokerProtocol;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Message(std::uint32_t command, const Bytes& payload, std::uint32_t sub = 0,
              int lengthSkew = 0) {
  Bytes out = {'Q', 'F', 'S', 'B'};
  P::PutU32(out, command);
  P::PutU32(out, sub);
  P::PutU32(out, static_cast<std::uint32_t>(static_cast<int>(payload.size()) + lengthSkew));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Utf16(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::int32_t ResultOf(const Bytes& reply) { return reply.size() >= 4 ? P::GetI32(reply.data()) : -999; }

struct RequestCase {
  const char* name;
  Bytes request;
  std::int32_t result;
  std::size_t replySize;
};

class BrokerRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(BrokerRequest, IsAnsweredWithItsCode) {
  const RequestCase& c = GetParam();
  Bytes block(64, 0);
  BrokerSession session(block.data(), block.size());
  const Bytes reply = session.Handle(c.request);
  EXPECT_EQ(reply.size(), c.replySize);
  EXPECT_EQ(ResultOf(reply), c.result);
  EXPECT_EQ(session.OpenFiles(), 0u);
}

Bytes OpenPayload(const Bytes& path, std::int32_t disposition, std::int64_t offset) {
  Bytes out;
  P::PutU32(out, static_cast<std::uint32_t>(path.size()));
  out.insert(out.end(), path.begin(), path.end());
  P::PutI32(out, disposition);
  P::PutI64(out, offset);
  out.push_back(0);
  return out;
}

const Bytes kGoodFolder = Utf16(u"/tmp");

const RequestCase kRequests[] = {
    {"empty", {}, BrokerSession::kBadMessage, 4},
    {"short_header", {'Q', 'F', 'S', 'B', 3, 0, 0, 0}, BrokerSession::kBadMessage, 4},
    {"bad_signature", [] { Bytes m = Message(3, kGoodFolder); m[0] = 'X'; return m; }(),
     BrokerSession::kBadMessage, 4},
    {"subcommand", Message(3, kGoodFolder, 1), BrokerSession::kBadMessage, 4},
    {"length_too_large", Message(3, kGoodFolder, 0, 2), BrokerSession::kBadMessage, 4},
    {"length_too_small", Message(3, kGoodFolder, 0, -2), BrokerSession::kBadMessage, 4},
    {"command_1", Message(1, {}), BrokerSession::kUnknownCommand, 4},
    {"command_2", Message(2, {}), BrokerSession::kUnknownCommand, 4},
    {"command_7", Message(7, {}), BrokerSession::kUnknownCommand, 4},
    {"command_8", Message(8, {}), BrokerSession::kUnknownCommand, 4},
    {"folder_without_nul", Message(3, {'/', 0, 'a', 0}), BrokerSession::kBadPath, 4},
    {"folder_odd_size", Message(3, {'/', 0, 'a', 0, 0}), BrokerSession::kBadPath, 4},
    {"folder_only_nul", Message(3, {0, 0}), BrokerSession::kBadPath, 4},
    {"folder_inner_nul", Message(3, {'/', 0, 0, 0, 'a', 0, 0, 0}), BrokerSession::kBadPath, 4},
    {"folder_lone_high_surrogate", Message(3, {'/', 0, 0x00, 0xD8, 'a', 0, 0, 0}),
     BrokerSession::kBadPath, 4},
    {"folder_lone_low_surrogate", Message(3, {'/', 0, 0x00, 0xDC, 0, 0}), BrokerSession::kBadPath, 4},
    {"folder_relative", Message(3, Utf16(u"tmp")), BrokerSession::kBadPath, 4},
    {"open_answers_eight_bytes_when_malformed", Message(4, {1, 2}), BrokerSession::kBadMessage, 8},
    {"open_bad_header", Message(4, {}, 3), BrokerSession::kBadMessage, 8},
    {"open_path_size_mismatch",
     [] { Bytes p = OpenPayload(Utf16(u"/tmp/x"), 2, 0); p[0] += 2; return Message(4, p); }(),
     BrokerSession::kBadMessage, 8},
    {"open_bad_disposition", Message(4, OpenPayload(Utf16(u"/tmp/x"), 1, 0)),
     BrokerSession::kBadArgument, 8},
    {"write_wrong_size", Message(5, Bytes(15, 0)), BrokerSession::kBadMessage, 4},
    {"write_unknown_file", Message(5, Bytes(16, 0)), BrokerSession::kNoSuchFile, 4},
    {"close_short", Message(6, Bytes(7, 0)), BrokerSession::kBadMessage, 4},
    {"close_unknown_file",
     [] { Bytes p = {1, 0, 0, 0, 6, 0, 0, 0}; Bytes path = Utf16(u"/a"); p.insert(p.end(), path.begin(), path.end()); return Message(6, p); }(),
     BrokerSession::kNoSuchFile, 4},
};

INSTANTIATE_TEST_SUITE_P(Table, BrokerRequest, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokerSession, WritesTakeTheBlockWithinItsSizeAndOpenFilesAreBounded) {
  TempDir temp;
  Bytes block(64);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
  BrokerSession session(block.data(), block.size());
  const std::string file = temp.Path() + "/f.bin";
  std::u16string path16(file.begin(), file.end());
  const Bytes open = Message(4, OpenPayload(Utf16(path16), P::kCreateAlways, 0));
  const Bytes reply = session.Handle(open);
  ASSERT_EQ(ResultOf(reply), 1);
  const std::int32_t id = P::GetI32(reply.data() + 4);

  auto write = [&](std::uint32_t count, std::int64_t offset) {
    Bytes p;
    P::PutI32(p, id);
    P::PutI64(p, offset);
    P::PutU32(p, count);
    return ResultOf(session.Handle(Message(5, p)));
  };
  EXPECT_EQ(write(65, 0), BrokerSession::kBadArgument) << "more than the block";
  EXPECT_EQ(write(64, 0), 1);
  EXPECT_EQ(write(0, 64), 1);

  // The table is bounded; a failed open takes no slot.
  for (std::size_t i = 1; i < BrokerSession::kMaxOpenFiles; ++i) ASSERT_EQ(ResultOf(session.Handle(open)), 1);
  EXPECT_EQ(session.OpenFiles(), BrokerSession::kMaxOpenFiles);
  const Bytes full = session.Handle(open);
  EXPECT_EQ(ResultOf(full), BrokerSession::kTooManyFiles);
  EXPECT_EQ(P::GetI32(full.data() + 4), P::kNoFile);
  EXPECT_EQ(session.OpenFiles(), BrokerSession::kMaxOpenFiles);
}

}  // namespace
