// The broker client with the reference broker quensvc.exe on Windows,
// started the way the module starts it (ShellExecuteExW "runas"): its
// presence mutex, its pipe and its data block, folders and files written
// through it, and the system's own broker path.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WindowsTestUtil.h"
#include "os/BrokerNames.h"
#include "os/BrokerPipe.h"
#include "os/BrokerPresence.h"
#include "os/ChildProcess.h"
#include "os/NamedSharedMemory.h"
#include "platform/BrokerClient.h"

#include "BrokerTestBytes.h"

namespace fs = std::filesystem;
namespace P = BrokerProtocol;

namespace {

using broker_test::Bytes;
using broker_test::Pattern;
using broker_test::ReadFile;

wxString W(const fs::path& path) { return wxString(path.wstring()); }

void WriteAll(BrokerClient& client, std::int32_t id, const Bytes& data, std::int64_t offset,
              std::size_t block) {
  for (std::size_t done = 0; done < data.size(); done += block) {
    const std::size_t n = std::min(block, data.size() - done);
    ASSERT_EQ(client.WriteData(id, data.data() + done, static_cast<std::uint32_t>(n),
                               offset + static_cast<std::int64_t>(done)),
              1)
        << "at " << done;
  }
}

// Folders, a file in blocks, a continued file and the broker's refusals,
// through a client that is connected to a running broker.
void ExerciseBroker(BrokerClient& client, const fs::path& files) {
  const fs::path sub = files / fs::u8path("\xED\x8C\x8C\xEC\x9D\xBC");
  const wxString top = W(files), subPath = W(sub);
  EXPECT_EQ(client.CreateFolder(&top), 1);
  EXPECT_EQ(client.CreateFolder(&subPath), 1);
  EXPECT_EQ(client.CreateFolder(&subPath), 1) << "already there";
  EXPECT_TRUE(fs::is_directory(sub));

  const fs::path file = sub / "a.bin";
  const wxString path = W(file);
  std::int32_t id = P::kNoFile;
  ASSERT_EQ(client.OpenFile(&path, BrokerClient::kCreateAlways, 0, 0, id), 1);
  ASSERT_NE(id, P::kNoFile);
  const Bytes first = Pattern(3 * 65536 + 17, 1);
  WriteAll(client, id, first, 0, 65536);
  const Bytes second = Pattern(P::kDataBlockSize, 2);
  WriteAll(client, id, second, static_cast<std::int64_t>(first.size()), P::kDataBlockSize);
  EXPECT_EQ(client.CloseFile(id, &path), 1);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_TRUE(ReadFile(file) == expected);

  // Continued from 100000 on: the start stays, the old tail goes.
  ASSERT_EQ(client.OpenFile(&path, BrokerClient::kOpenExisting, 100000, 0, id), 1);
  const Bytes rest = Pattern(150000, 3);
  WriteAll(client, id, rest, 100000, 32768);
  EXPECT_NE(client.WriteData(id, rest.data(), 10, 250001), 1) << "would leave a hole";
  EXPECT_EQ(client.CloseFile(id, &path), 1);
  expected.resize(100000);
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_TRUE(ReadFile(file) == expected);

  const wxString relative = "relative\\a.bin";
  EXPECT_NE(client.OpenFile(&relative, BrokerClient::kCreateAlways, 0, 0, id), 1);
  EXPECT_EQ(id, P::kNoFile);
  EXPECT_TRUE(client.IsConnected());
}

class WindowsBroker : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    ASSERT_FALSE(m_client.IsBrokerRunning()) << "a broker from an earlier run is still there";
  }
  void TearDown() override {
    m_client.Disconnect();
    m_client.StopLaunchedBroker(10000);
  }

  TempFolder m_temp;
  BrokerClient m_client{QUENSVC};
};

TEST_F(WindowsBroker, LaunchedBrokerHoldsItsObjectsAndWritesFiles) {
  EXPECT_FALSE(BrokerPipe::Exists(BrokerNames::Pipe()));
  ASSERT_TRUE(m_client.LaunchBroker());
  EXPECT_TRUE(m_client.IsBrokerRunning());
  EXPECT_EQ(BrokerPresence::Test(BrokerNames::Presence()), BrokerPresence::Probe::Held);
  BrokerPresence second;
  EXPECT_FALSE(second.TryAcquire(BrokerNames::Presence())) << "the broker owns the mutex";
  EXPECT_TRUE(BrokerPipe::Exists(BrokerNames::Pipe()));
  {
    NamedSharedMemory block(BrokerNames::DataBlock(), P::kDataBlockSize,
                            NamedSharedMemory::Mode::OpenExisting);
    EXPECT_TRUE(block.IsValid());
    EXPECT_EQ(block.Size(), P::kDataBlockSize);
  }
  ASSERT_TRUE(m_client.Connect(3, 500));
  ExerciseBroker(m_client, m_temp.Path() / "files");
  EXPECT_TRUE(m_client.Disconnect());

  // Another launch beside the running broker: that one keeps serving.
  BrokerClient other{QUENSVC};
  EXPECT_TRUE(other.LaunchBroker());
  ASSERT_TRUE(m_client.Connect(3, 500));
  const wxString folder = W(m_temp.Path() / "again");
  EXPECT_EQ(m_client.CreateFolder(&folder), 1);
  EXPECT_TRUE(fs::is_directory(m_temp.Path() / "again"));
  other.StopLaunchedBroker(10000);
}

TEST_F(WindowsBroker, StoppedBrokerLeavesNoPresencePipeNorBlock) {
  ASSERT_TRUE(m_client.LaunchBroker());
  ASSERT_TRUE(m_client.Connect(3, 500));
  m_client.Disconnect();
  ASSERT_TRUE(m_client.StopLaunchedBroker(10000));
  EXPECT_FALSE(m_client.IsBrokerRunning());
  EXPECT_EQ(BrokerPresence::Test(BrokerNames::Presence()), BrokerPresence::Probe::Absent);
  EXPECT_FALSE(BrokerPipe::Exists(BrokerNames::Pipe()));
  NamedSharedMemory block(BrokerNames::DataBlock(), P::kDataBlockSize,
                          NamedSharedMemory::Mode::OpenExisting);
  EXPECT_FALSE(block.IsValid());
  EXPECT_FALSE(m_client.Connect(2, 10));
}

// The module's own client: quensvc.exe in the system directory of its own
// bitness, named so that an elevated start (no redirection) finds the file
// the setup of the same bitness wrote: System32 for a native module,
// SysWOW64 for a 32-bit one on 64-bit Windows.
TEST_F(WindowsBroker, ProcessWideClientStartsQuensvcFromTheSystemDirectory) {
  BrokerClient& client = BrokerClient::Get();
  const fs::path program = fs::u8path(client.BrokerPath());
  EXPECT_EQ(client.BrokerPath(), BrokerNames::Program());
  EXPECT_EQ(program.filename(), "quensvc.exe");
  std::wstring folder = program.parent_path().filename().wstring();
  std::transform(folder.begin(), folder.end(), folder.begin(), ::towlower);
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(folder, wow64 ? L"syswow64" : L"system32") << "WOW64: " << (wow64 ? "yes" : "no");

  std::error_code ec;
  fs::copy_file(fs::u8path(QUENSVC), program, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(client.LaunchBroker());
  ASSERT_TRUE(client.Connect(3, 500));
  const wxString made = W(m_temp.Path() / "by-system-broker");
  EXPECT_EQ(client.CreateFolder(&made), 1);
  EXPECT_TRUE(fs::is_directory(m_temp.Path() / "by-system-broker"));
  client.Disconnect();
  EXPECT_TRUE(client.StopLaunchedBroker(10000));
  fs::remove(program, ec);
}

// quensvc.exe on its own: its arguments, and a second broker beside one.
TEST(WindowsQuensvc, RefusesOtherArgumentsAndASecondBroker) {
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"-{00000000-0000-0000-0000-000000000000}"}, {P::kStartArgument, "extra"}, {"--version"}};
  for (const auto& args : wrong) {
    ChildProcess child;
    ASSERT_TRUE(ChildProcess::Run(child, QUENSVC, args, 30000));
    EXPECT_EQ(child.StatusText(), "2") << (args.empty() ? "(none)" : args[0]);
  }
  EXPECT_FALSE(BrokerPipe::Exists(BrokerNames::Pipe()));
  ChildProcess help;
  ASSERT_TRUE(ChildProcess::Run(help, QUENSVC, {"--help"}, 30000));
  EXPECT_EQ(help.StatusText(), "0");
  EXPECT_NE(help.StdOut().find("\\\\.\\pipe\\QFSB2"), std::string::npos) << help.StdOut();

  BrokerClient first{QUENSVC};
  ASSERT_TRUE(first.LaunchBroker());
  ChildProcess second;
  ASSERT_TRUE(ChildProcess::Run(second, QUENSVC, {P::kStartArgument}, 30000));
  EXPECT_EQ(second.StatusText(), "1");
  EXPECT_NE(second.StdErr().find("another broker holds"), std::string::npos) << second.StdErr();
  EXPECT_TRUE(first.StopLaunchedBroker(10000));
}

TEST(WindowsBrokerLaunch, MissingProgramFails) {
  BrokerClient missing{"C:\\nowhere\\quensvc.exe"};
  EXPECT_FALSE(missing.LaunchBroker());
  EXPECT_FALSE(missing.IsBrokerRunning());
}

}  // namespace
