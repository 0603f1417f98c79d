// The broker client with the reference broker quensvc.exe on Windows,
// started the way the module starts it (ShellExecuteExW "runas"): its
// presence mutex, its pipe and its data block, folders and files written
// through it, the names it refuses, and the system's own broker path.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WindowsTestUtil.h"
#include "os/shared/BrokerNames.h"
#include "os/shared/BrokerPipe.h"
#include "os/shared/BrokerPresence.h"
#include "os/processes/ChildProcess.h"
#include "os/shared/NamedSharedMemory.h"
#include "os/files/SystemPath.h"
#include "platform/BrokerClient.h"

#include "BrokerTestBytes.h"

namespace fs = std::filesystem;
namespace P = BrokerProtocol;

namespace {

using broker_test::Bytes;
using broker_test::Pattern;
using broker_test::ReadFile;

wxString W(const fs::path& path) { return wxString(path.wstring()); }

// The path as the system's file calls take it past 260 characters.
fs::path Raw(const fs::path& path) { return fs::path(SystemPath::Of(W(path)).ToStdWstring()); }

std::wstring WideName(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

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

// Folders, a file in blocks, a continued file and the broker's refusals,
// through a client that is connected to a running broker.
void ExerciseBroker(BrokerClient& client, const fs::path& files) {
  const fs::path sub = files / fs::u8path("\xED\x8C\x8C\xEC\x9D\xBC");
  const wxString top = W(files), subPath = W(sub);
  EXPECT_EQ(client.CreateFolder(&top), 1);
  EXPECT_EQ(client.CreateFolder(&subPath), 1);
  EXPECT_EQ(client.CreateFolder(&subPath), 1) << "already there";
  EXPECT_TRUE(SystemPath::IsFolder(subPath));

  const fs::path file = sub / "a.bin";
  const wxString path = W(file);
  BrokerClient::File opened;
  ASSERT_EQ(client.OpenFile(&path, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  ASSERT_NE(opened.id, P::kNoFile);
  const Bytes first = Pattern(3 * 65536 + 17, 1);
  WriteAll(client, opened, first, 0, 65536);
  const Bytes second = Pattern(P::kDataBlockSize, 2);
  WriteAll(client, opened, second, static_cast<std::int64_t>(first.size()), P::kDataBlockSize);
  EXPECT_EQ(client.CloseFile(opened, &path), 1);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_TRUE(ReadFile(Raw(file)) == expected);

  // Continued from 100000 on: the start stays, the old tail goes.
  ASSERT_EQ(client.OpenFile(&path, BrokerClient::kOpenExisting, 100000, 0, opened), 1);
  const Bytes rest = Pattern(150000, 3);
  WriteAll(client, opened, rest, 100000, 32768);
  EXPECT_NE(client.WriteData(opened, rest.data(), 10, 250001), 1) << "would leave a hole";
  EXPECT_EQ(client.CloseFile(opened, &path), 1);
  expected.resize(100000);
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_TRUE(ReadFile(Raw(file)) == expected);

  const wxString relative = "relative\\a.bin";
  EXPECT_NE(client.OpenFile(&relative, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  EXPECT_EQ(opened.id, P::kNoFile);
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

// A folder of about 400 characters, each level made through the broker,
// then the same folders and files below it.
TEST_F(WindowsBroker, FoldersAndFilesPastTheShortPathLimit) {
  ASSERT_TRUE(m_client.LaunchBroker());
  ASSERT_TRUE(m_client.Connect(3, 500));
  const std::wstring name = std::wstring(20, L'\uD3F4') + L"x";
  fs::path deep = m_temp.Path();
  while (deep.wstring().size() < 400) {
    deep /= name;
    const wxString level = W(deep);
    ASSERT_EQ(m_client.CreateFolder(&level), 1) << level.length();
  }
  ExerciseBroker(m_client, deep / "files");
  std::error_code ignored;
  fs::remove_all(Raw(m_temp.Path()), ignored);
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

// A name Windows reads as a device or a stream never reaches the system:
// the bytes would go to the device (or a hidden stream) and the download
// would read done with no file. A plain name beside them still opens.
TEST_F(WindowsBroker, DeviceAndStreamNamesAreRefused) {
  ASSERT_TRUE(m_client.LaunchBroker());
  ASSERT_TRUE(m_client.Connect(3, 500));
  const fs::path files = m_temp.Path() / "files";
  const wxString top = W(files);
  ASSERT_EQ(m_client.CreateFolder(&top), 1);
  const std::vector<wxString> refused = {
      W(files / "nul"),          W(files / "NUL.txt"),        W(files / "Com1.tar.gz"),
      W(files / L"lpt\u00B2"),  W(files / "CONOUT$"),        W(files / "a.bin:stream"),
      W(files / "a.bin::$DATA"), W(files / "con" / "a.bin"),  "\\\\.\\NUL",
      "\\\\?\\" + W(files / "nul")};
  for (const wxString& path : refused) {
    SCOPED_TRACE(path.utf8_string());
    BrokerClient::File opened;
    EXPECT_NE(m_client.OpenFile(&path, BrokerClient::kCreateAlways, 0, 0, opened), 1);
    EXPECT_EQ(opened.id, P::kNoFile);
    EXPECT_NE(m_client.CreateFolder(&path), 1);
  }
  EXPECT_FALSE(fs::exists(files / "a.bin"));
  EXPECT_TRUE(m_client.IsConnected());

  const wxString plain = W(files / "nullish.bin");
  BrokerClient::File opened;
  ASSERT_EQ(m_client.OpenFile(&plain, BrokerClient::kCreateAlways, 0, 0, opened), 1);
  const Bytes data = Pattern(100, 7);
  EXPECT_EQ(m_client.WriteData(opened, data.data(), 100, 0), 1);
  EXPECT_EQ(m_client.CloseFile(opened, &plain), 1);
  EXPECT_TRUE(ReadFile(files / "nullish.bin") == data);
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

// One create-folder request for `folder` over a pipe the test opened itself,
// allowing the broker `sqos` (identification or impersonation): the reply's
// result code, or 0 when no reply came.
std::int32_t CreateFolderAs(DWORD sqos, const fs::path& folder) {
  const std::wstring name = WideName(BrokerNames::Pipe());
  HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | sqos, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 0;
  DWORD mode = PIPE_READMODE_MESSAGE;
  ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  const std::wstring path = folder.wstring();
  Bytes request(P::kSignature, P::kSignature + 4);
  P::PutU32(request, P::kCommandCreateFolder);
  P::PutU32(request, 0);
  P::PutU32(request, static_cast<std::uint32_t>((path.size() + 1) * 2));
  for (wchar_t c : path) {
    request.push_back(static_cast<std::uint8_t>(c & 0xFF));
    request.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  request.push_back(0);
  request.push_back(0);
  DWORD n = 0;
  std::uint8_t reply[64] = {};
  std::int32_t result = 0;
  if (::WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &n, nullptr) &&
      ::ReadFile(pipe, reply, sizeof reply, &n, nullptr) && n >= P::kResultSize)
    result = P::GetI32(reply);
  ::CloseHandle(pipe);
  return result;
}

// The broker does each folder and file operation as its client, never with
// its own (elevated) rights: a client that allows identification alone is
// refused with the broker's error code and nothing is made (where the
// system holds the broker to that: not under Wine); a client that allows
// the broker to act as it is served.
TEST_F(WindowsBroker, ActsOnlyAsItsClient) {
  ASSERT_TRUE(m_client.LaunchBroker());
  if (PipeServersHonourIdentificationOnly()) {
    const fs::path refused = m_temp.Path() / "identified-only";
    EXPECT_EQ(CreateFolderAs(SECURITY_IDENTIFICATION, refused), 104);
    EXPECT_FALSE(fs::exists(refused));
  }
  const fs::path made = m_temp.Path() / "impersonated";
  EXPECT_EQ(CreateFolderAs(SECURITY_IMPERSONATION, made), 1);
  EXPECT_TRUE(fs::is_directory(made));
}

// What the user may not write, the broker does not write for the user: in a
// folder made read-only for the test, a folder and a file are refused with
// the broker's error code and nothing is made. Where the user may write
// there all the same (Wine running as root), there is nothing to show.
TEST_F(WindowsBroker, RefusesAFolderTheUserMayNotWrite) {
  const fs::path locked = m_temp.Path() / "locked";
  ASSERT_TRUE(fs::create_directory(locked));
  ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  const fs::path probe = locked / "probe";
  const bool userMayWrite = ::CreateDirectoryW(probe.c_str(), nullptr) != FALSE;
  if (userMayWrite) {
    ::RemoveDirectoryW(probe.c_str());
    ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this user may write into a read-only folder";
  }
  ASSERT_TRUE(m_client.LaunchBroker());
  ASSERT_TRUE(m_client.Connect(3, 500));
  const wxString folder = W(locked / "sub");
  EXPECT_EQ(m_client.CreateFolder(&folder), 104);
  const wxString file = W(locked / "a.bin");
  BrokerClient::File opened;
  EXPECT_EQ(m_client.OpenFile(&file, BrokerClient::kCreateAlways, 0, 0, opened), 104);
  EXPECT_EQ(opened.id, P::kNoFile);
  ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(fs::is_empty(locked));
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
