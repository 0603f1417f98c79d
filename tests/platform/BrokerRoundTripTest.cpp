// The broker client with the reference broker quensvc, started the way the
// module starts it: folders, a file written in blocks, a resumed file, and
// the broker's own refusals, devices and FIFOs among them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTestUtil.h"
#include "os/shared/BrokerNames.h"
#include "os/shared/BrokerPresence.h"
#include "os/processes/ChildProcess.h"
#include "os/shared/NamedSharedMemory.h"
#include "platform/BrokerClient.h"

#include "BrokerTestBytes.h"

namespace fs = std::filesystem;
namespace P = BrokerProtocol;

namespace {

using broker_test::Bytes;
using broker_test::Pattern;
using broker_test::ReadFile;

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// Writes `data` from `offset` on in blocks of `block` bytes, as the worker does.
void WriteAll(BrokerClient& client, const BrokerClient::File& opened, const Bytes& data, std::int64_t offset,
              std::size_t block) {
  for (std::size_t done = 0; done < data.size(); done += block) {
    const std::size_t n = std::min(block, data.size() - done);
    ASSERT_EQ(client.WriteData(opened, data.data() + done, static_cast<std::uint32_t>(n),
                               offset + static_cast<std::int64_t>(done)),
              1)
        << "at " << done;
  }
}

class BrokerRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    ASSERT_FALSE(m_client.IsBrokerRunning());
    ASSERT_TRUE(m_client.LaunchBroker());
    ASSERT_TRUE(m_client.IsBrokerRunning());
    ASSERT_TRUE(m_client.Connect(3, 500));
  }
  void TearDown() override {
    m_client.Disconnect();
    m_client.StopLaunchedBroker(10000);
  }
  std::string Files() const { return m_temp.Path() + "/files"; }

  TempDir m_temp;
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_temp.Path().c_str()};
  BrokerClient m_client{QUENSVC};
};

TEST_F(BrokerRoundTrip, FoldersAndAFileWrittenInBlocksMatchTheSource) {
  const std::string sub = Files() + "/\xED\x8C\x8C\xEC\x9D\xBC";
  const wxString topPath = W(Files()), subPath = W(sub);
  EXPECT_EQ(m_client.CreateFolder(&topPath), 1);
  EXPECT_EQ(m_client.CreateFolder(&subPath), 1);
  EXPECT_EQ(m_client.CreateFolder(&subPath), 1) << "already there";
  EXPECT_TRUE(fs::is_directory(sub));

  const std::string file = sub + "/a.bin";
  const wxString path = W(file);
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&path, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  ASSERT_NE(opened.id, P::kNoFile);
  // Odd sizes on purpose, and one block as large as the data block.
  const Bytes first = Pattern(3 * 65536 + 17, 1);
  WriteAll(m_client, opened, first, 0, 65536);
  const Bytes second = Pattern(P::kDataBlockSize, 2);
  WriteAll(m_client, opened, second, static_cast<std::int64_t>(first.size()), P::kDataBlockSize);
  EXPECT_EQ(m_client.CloseFile(opened, &path), 1);
  EXPECT_TRUE(m_client.Disconnect());

  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_TRUE(ReadFile(file) == expected);
  EXPECT_EQ(fs::file_size(file), expected.size());
}

// A continued download: the part before the start offset stays, the rest is
// written anew, and a longer old tail does not survive.
TEST_F(BrokerRoundTrip, ContinuedFileKeepsItsStartAndLosesItsOldTail) {
  fs::create_directory(Files());
  const std::string file = Files() + "/resume.bin";
  const Bytes old = Pattern(300000, 3);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()),
                                              static_cast<std::streamsize>(old.size()));
  const std::int64_t start = 100000;
  const wxString path = W(file);
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&path, BrokerClient::kOpenExisting, start, 0, opened), 1);
  const Bytes rest = Pattern(150000, 4);
  WriteAll(m_client, opened, rest, start, 32768);
  // The worker's end of a file: no close request, then the disconnect.
  EXPECT_EQ(m_client.CloseFile(opened, nullptr), BrokerClient::kNoPath);
  EXPECT_TRUE(m_client.Disconnect());

  // The broker serves one connection at a time: an answer on the next one
  // means it has closed the file of the last.
  ASSERT_TRUE(m_client.Connect(3, 500));
  const wxString folder = W(Files());
  EXPECT_EQ(m_client.CreateFolder(&folder), 1);
  Bytes expected(old.begin(), old.begin() + start);
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_TRUE(ReadFile(file) == expected);
}

TEST_F(BrokerRoundTrip, BrokerRefusesWhatWouldDamageAFile) {
  fs::create_directory(Files());
  const std::string file = Files() + "/r.bin";
  const wxString path = W(file);
  const wxString missing = W(Files() + "/missing.bin");
  const wxString relative = "relative/a.bin";
  BrokerClient::File opened;

  EXPECT_NE(m_client.OpenFile(&missing, BrokerClient::kOpenExisting, 0, 0, opened), 1);
  EXPECT_EQ(opened.id, P::kNoFile);
  EXPECT_FALSE(fs::exists(Files() + "/missing.bin"));
  EXPECT_NE(m_client.OpenFile(&relative, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  EXPECT_EQ(opened.id, P::kNoFile);
  EXPECT_NE(m_client.OpenFile(&path, 9, 0, 0, opened), 1) << "unknown disposition";
  EXPECT_NE(m_client.OpenFile(&path, BrokerClient::kCreateAlways, 10, 0, opened), 1)
      << "a new file cannot start past its end";
  EXPECT_NE(m_client.CreateFolder(&relative), 1);

  ASSERT_EQ(m_client.OpenFile(&path, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  const Bytes data = Pattern(1000, 5);
  ASSERT_EQ(m_client.WriteData(opened, data.data(), 1000, 0), 1);
  EXPECT_NE(m_client.WriteData(opened, data.data(), 10, 1001), 1) << "would leave a hole";
  EXPECT_NE(m_client.WriteData(opened, data.data(), 10, -1), 1);
  EXPECT_NE(m_client.WriteData(BrokerClient::File{opened.id + 100, opened.connection}, data.data(), 10, 0), 1) << "unknown file";
  EXPECT_NE(m_client.CloseFile(opened, &missing), 1) << "path of another file";
  EXPECT_EQ(m_client.CloseFile(opened, &path), 1);
  EXPECT_NE(m_client.CloseFile(opened, &path), 1) << "closed already";
  EXPECT_NE(m_client.WriteData(opened, data.data(), 10, 0), 1) << "closed already";
  EXPECT_TRUE(ReadFile(file) == data);

  // Continuing past the end of the existing file would leave a hole too.
  EXPECT_NE(m_client.OpenFile(&path, BrokerClient::kOpenExisting, 1001, 0, opened), 1);
  EXPECT_EQ(fs::file_size(file), 1000u);
  EXPECT_TRUE(m_client.IsConnected());
}

// Only a file on disk takes the bytes: a FIFO would hold the broker until a
// reader came, a device would swallow them, and the download would read done.
TEST_F(BrokerRoundTrip, BrokerOpensNothingButRegularFiles) {
  fs::create_directory(Files());
  const std::string fifo = Files() + "/fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = Files() + "/device.bin";
  fs::create_symlink("/dev/null", device);
  const std::string folder = Files() + "/folder.bin";
  fs::create_directory(folder);
  for (const std::string& target : {fifo, device, folder}) {
    for (std::int32_t disposition : {BrokerClient::kCreateAlways, BrokerClient::kOpenExisting}) {
      SCOPED_TRACE(target + (disposition == BrokerClient::kCreateAlways ? " create" : " continue"));
      const wxString path = W(target);
      BrokerClient::File opened;
      EXPECT_NE(m_client.OpenFile(&path, disposition, 0, 0, opened), 1);
      EXPECT_EQ(opened.id, P::kNoFile);
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  // Still serving, and a plain file beside them opens.
  const wxString plain = W(Files() + "/plain.bin");
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&plain, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  const Bytes data = Pattern(100, 6);
  EXPECT_EQ(m_client.WriteData(opened, data.data(), 100, 0), 1);
  EXPECT_EQ(m_client.CloseFile(opened, &plain), 1);
  EXPECT_TRUE(ReadFile(Files() + "/plain.bin") == data);
}

TEST_F(BrokerRoundTrip, SocketAndBlockAreForThisUserOnly) {
  struct stat st {};
  ASSERT_EQ(stat((m_temp.Path() + "/QFSB2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(NamedSharedMemory::FilePath(BrokerNames::DataBlock()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), P::kDataBlockSize);
}

// A launch that races with a running broker: the running one is what the
// caller gets, and it keeps serving (the newcomer ends by itself).
TEST_F(BrokerRoundTrip, LaunchBesideARunningBrokerLeavesItServing) {
  m_client.Disconnect();
  BrokerClient other{QUENSVC};
  EXPECT_TRUE(other.LaunchBroker());
  ASSERT_TRUE(m_client.Connect(3, 500));
  const wxString folder = W(Files());
  EXPECT_EQ(m_client.CreateFolder(&folder), 1);
  EXPECT_TRUE(fs::is_directory(Files()));
  // The second broker may still wait for the lock; it must not take over
  // once ours stops and hold the machine's one data block after the test.
  other.StopLaunchedBroker(10000);
}

TEST_F(BrokerRoundTrip, StoppedBrokerLeavesNoSocketNorBlock) {
  m_client.Disconnect();
  ASSERT_TRUE(m_client.StopLaunchedBroker(10000));
  EXPECT_FALSE(m_client.IsBrokerRunning());
  EXPECT_FALSE(fs::exists(m_temp.Path() + "/QFSB2"));
  EXPECT_FALSE(fs::exists(NamedSharedMemory::FilePath(BrokerNames::DataBlock())));
  EXPECT_FALSE(m_client.Connect(2, 10));
}

// quensvc on its own: its arguments, SIGTERM, and a removed socket.
class Quensvc : public ::testing::Test {
protected:
  TempDir m_temp;
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_temp.Path().c_str()};
  std::string Socket() const { return m_temp.Path() + "/QFSB2"; }
  bool WaitForSocket(ChildProcess& broker) {
    for (int i = 0; i < 500 && broker.IsRunning(); ++i) {
      if (fs::exists(Socket())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(Quensvc, RefusesAnyOtherArgument) {
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"-{00000000-0000-0000-0000-000000000000}"}, {P::kStartArgument, "extra"}, {"--version"}};
  for (const auto& args : wrong) {
    ChildProcess child;
    ASSERT_TRUE(ChildProcess::Run(child, QUENSVC, args, 10000));
    EXPECT_EQ(child.StatusText(), "2") << (args.empty() ? "(none)" : args[0]);
    EXPECT_FALSE(fs::exists(Socket()));
  }
  ChildProcess help;
  ASSERT_TRUE(ChildProcess::Run(help, QUENSVC, {"--help"}, 10000));
  EXPECT_EQ(help.StatusText(), "0");
  EXPECT_NE(help.StdOut().find("Usage: quensvc"), std::string::npos);
  EXPECT_NE(help.StdOut().find("QFSB2"), std::string::npos);
}

TEST_F(Quensvc, EndsCleanlyOnSigterm) {
  ChildProcess broker;
  broker.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Capture);
  ASSERT_TRUE(broker.Start(QUENSVC, {P::kStartArgument}));
  ASSERT_TRUE(WaitForSocket(broker)) << broker.StdErr();
  ASSERT_TRUE(broker.Terminate());
  ASSERT_TRUE(broker.Wait(10000));
  EXPECT_EQ(broker.StatusText(), "0") << broker.StdErr();
  EXPECT_FALSE(fs::exists(Socket()));
  EXPECT_FALSE(fs::exists(NamedSharedMemory::FilePath(BrokerNames::DataBlock())));
}

TEST_F(Quensvc, EndsWhenItsSocketIsRemoved) {
  ChildProcess broker;
  broker.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Capture);
  ASSERT_TRUE(broker.Start(QUENSVC, {P::kStartArgument}));
  ASSERT_TRUE(WaitForSocket(broker)) << broker.StdErr();
  fs::remove(Socket());
  ASSERT_TRUE(broker.Wait(10000));
  EXPECT_EQ(broker.StatusText(), "0") << broker.StdErr();
}

TEST_F(Quensvc, RefusesToRunBesideAnotherBroker) {
  BrokerPresence presence;
  ASSERT_TRUE(presence.TryAcquire(BrokerNames::Presence()));
  ChildProcess broker;
  ASSERT_TRUE(ChildProcess::Run(broker, QUENSVC, {P::kStartArgument}, 10000));
  EXPECT_EQ(broker.StatusText(), "1");
  EXPECT_NE(broker.StdErr().find("another broker holds"), std::string::npos) << broker.StdErr();
  EXPECT_FALSE(fs::exists(Socket()));
}

TEST_F(Quensvc, LeavesABlockThatAnotherBrokerHolds) {
  // Another broker (another runtime folder) holds the machine's one block.
  NamedSharedMemory::Unlink(BrokerNames::DataBlock());
  NamedSharedMemory block(BrokerNames::DataBlock(), 4096, NamedSharedMemory::Mode::CreateNew);
  ASSERT_TRUE(block.IsValid());
  BrokerPresence owner;
  ASSERT_TRUE(owner.ClaimDataBlock(BrokerNames::DataBlock()));
  EXPECT_TRUE(BrokerPresence::DataBlockHeldElsewhere(BrokerNames::DataBlock()));
  ChildProcess broker;
  ASSERT_TRUE(ChildProcess::Run(broker, QUENSVC, {P::kStartArgument}, 10000));
  EXPECT_EQ(broker.StatusText(), "1");
  EXPECT_NE(broker.StdErr().find("another broker"), std::string::npos) << broker.StdErr();
  EXPECT_TRUE(fs::exists(NamedSharedMemory::FilePath(BrokerNames::DataBlock())));
  owner.Release();
  NamedSharedMemory::Unlink(BrokerNames::DataBlock());
}

}  // namespace
