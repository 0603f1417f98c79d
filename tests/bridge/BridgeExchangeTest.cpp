// The real bridge program driven through the browsers' framing over its
// stdin and stdout, as a browser drives it, starting the real module: on
// Linux under Xvfb, and under Wine for the Windows build.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/stream.h>
#include <wx/utils.h>

#include "BridgeProtocol.h"
#include "NativeFraming.h"
#include "hostlink/ChannelNumbers.h"
#include "hostlink/HostChannels.h"
#include "json/JsonReader.h"
#include "os/files/ExecutablePath.h"
#include "os/shared/NamedSharedMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

wxString Program(const wxString& folder, const wxString& name) {
  wxFileName path(folder, name);
  if (wxFileName(wxString::FromUTF8(ExecutablePath())).GetExt().Lower() == "exe") path.SetExt("exe");
  return path.GetFullPath();
}

// The bridge as a browser starts it: in its own folder with the module
// beside it and the list of allowed sites, the extension's origin as its
// argument, messages framed on its stdin and stdout.
class Bridge {
public:
  explicit Bridge(const wxString& folder) : m_framing(bridge::kMaxOutgoingBytes, bridge::kMaxIncomingBytes) {
    m_process = new wxProcess();
    m_process->Redirect();
    const wxString command = "\"" + Program(folder, "quen-bridge") + "\" chrome-extension://nbanhladakoipnepclbhcalilidkgelk/";
    m_pid = wxExecute(command, wxEXEC_ASYNC, m_process);
  }
  ~Bridge() {
    if (m_pid && wxProcess::Exists(static_cast<int>(m_pid))) wxProcess::Kill(static_cast<int>(m_pid), wxSIGKILL);
  }
  bool Started() const { return m_pid != 0; }

  void Send(const std::string& message) {
    std::ostringstream framed;
    ASSERT_TRUE(m_framing.WriteMessage(framed, message));
    const std::string bytes = framed.str();
    m_process->GetOutputStream()->Write(bytes.data(), bytes.size());
  }

  // The next message, or a null value after timeoutMs.
  JsonValue Receive(int timeoutMs = 60000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      while (m_process->IsInputAvailable()) {
        char buf[4096];
        m_process->GetInputStream()->Read(buf, sizeof buf);
        m_buffer.append(buf, m_process->GetInputStream()->LastRead());
      }
      std::istringstream in(m_buffer);
      std::string message;
      if (m_framing.ReadMessage(in, &message) == NativeFraming::Read::Message) {
        m_buffer.erase(0, 4 + message.size());
        JsonReader reader;
        JsonValue value;
        EXPECT_TRUE(reader.Parse(message, value)) << message;
        return value;
      }
      if (Clock::now() > end) return JsonValue();
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The browser closes the port: the bridge ends, which closes its stdout
  // (the modules it started never hold it). A bridge that stays makes the
  // test run into its time limit.
  bool CloseAndSeeTheEnd() {
    m_process->CloseOutput();
    wxInputStream* out = m_process->GetInputStream();
    char buf[256];
    while (out->Read(buf, sizeof buf).LastRead() > 0) {
    }
    return out->GetLastError() == wxSTREAM_EOF;
  }

private:
  NativeFraming m_framing;
  wxProcess* m_process;
  long m_pid = 0;
  std::string m_buffer;
};

class BridgeExchangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    const wxString built = wxFileName(wxString::FromUTF8(ExecutableDir()) + "/../../src/app/").GetPath();
    folder = wxFileName::CreateTempFileName("quen-bridge-");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    for (const char* program : {"quen-bridge", "quenmodule"})
      ASSERT_TRUE(wxCopyFile(Program(built, program), Program(folder, program))) << program;
    wxFFile list(wxFileName(folder, "allowed-origins").GetFullPath(), "wb");
    list.Write("# test\nhttps://files.example.com\n");
  }
  void TearDown() override { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

  wxString folder;
};

const std::string kFrom = ",\"origin\":\"https://files.example.com\"";

// A block's text as the module left it, looked at without a host's clearing.
std::string BlockText(int number, std::size_t size) {
  NamedSharedMemory block(std::to_string(number), size);
  if (!block.IsValid()) return "(no block: " + block.Error() + ")";
  const auto* bytes = static_cast<const unsigned char*>(block.Data());
  std::u16string units;
  for (std::size_t i = 0; i + 1 < block.Size(); i += 2) {
    const char16_t u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return HostChannels::ToUtf8(units);
}

std::string DownloadJob(const char* id, const char* name) {
  return std::string("{\"type\":\"download\",\"id\":\"") + id +
         "\",\"job\":{\"language\":\"en\",\"files\":[{\"url\":\"http://127.0.0.1:9/" + name + "\",\"name\":\"" + name +
         "\",\"size\":10}]}" + kFrom + "}";
}

// Two pages, each with a bridge of its own: the second finds the download
// module running for the first and is told so, and the first's module keeps
// its status, its port and its names, and still takes the first page's jobs.
TEST_F(BridgeExchangeTest, ASecondPageLeavesTheFirstPagesModuleAlone) {
  Bridge first(folder);
  ASSERT_TRUE(first.Started());
  first.Send(DownloadJob("d1", "a.bin"));
  JsonValue answer = first.Receive();
  ASSERT_EQ(answer["state"].AsText(), "running") << answer["code"].AsText();
  answer = first.Receive();
  ASSERT_EQ(answer["type"].AsText(), "job") << answer["code"].AsText();
  const int status = ChannelStatus(Product::Download);
  const int port = ChannelPort(Product::Download);
  const std::string runningPort = BlockText(port, kPortChannelSize);
  ASSERT_EQ(BlockText(status, kChannelSize), "DLPModuleFrame Running");

  {
    Bridge second(folder);
    ASSERT_TRUE(second.Started());
    second.Send(DownloadJob("d2", "b.bin"));
    answer = second.Receive();
    EXPECT_EQ(answer["type"].AsText(), "error");
    EXPECT_EQ(answer["code"].AsText(), "module-busy");
    EXPECT_EQ(answer["id"].AsText(), "d2");
    EXPECT_TRUE(second.CloseAndSeeTheEnd());
  }
  EXPECT_EQ(BlockText(status, kChannelSize), "DLPModuleFrame Running");
  EXPECT_EQ(BlockText(port, kPortChannelSize), runningPort);
  const std::string statusFile = NamedSharedMemory::FilePath(std::to_string(status));
  if (!statusFile.empty()) {
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(statusFile))) << "the names were removed";
  }

  // The first page's next job joins its module's list.
  first.Send(DownloadJob("d3", "c.bin"));
  answer = first.Receive();
  EXPECT_EQ(answer["type"].AsText(), "job") << answer["code"].AsText();
  EXPECT_EQ(answer["id"].AsText(), "d3");

  first.Send("{\"type\":\"close\",\"id\":\"c\"" + kFrom + "}");
  EXPECT_EQ(first.Receive()["type"].AsText(), "closed");
  EXPECT_EQ(first.Receive()["state"].AsText(), "ended");
  EXPECT_TRUE(first.CloseAndSeeTheEnd());
}

TEST_F(BridgeExchangeTest, HandsTheModuleAJobAndRefusesWhatAPageMayNotDo) {
  Bridge bridge(folder);
  ASSERT_TRUE(bridge.Started());

  bridge.Send("{\"type\":\"hello\",\"id\":\"h\",\"versions\":[1]" + kFrom + "}");
  JsonValue answer = bridge.Receive();
  EXPECT_EQ(answer["type"].AsText(), "hello");
  EXPECT_EQ(answer["version"].AsText(), "1");

  // Refused before any module starts.
  const std::pair<std::string, std::string> refusals[] = {
      {"{\"type\":\"status\",\"id\":\"o\",\"origin\":\"https://evil.example\"}", "origin-not-allowed"},
      {"{\"type\":\"download\",\"id\":\"f\",\"job\":{\"SetFolder\":\"/tmp\",\"files\":[{\"url\":\"https://h/a\",\"name\":\"a\"}]}" + kFrom + "}", "folder-not-allowed"},
      {"{\"type\":\"upload\",\"id\":\"p\",\"job\":{\"action\":\"https://h/u\",\"files\":[{\"path\":\"C:\\\\x\"}]}" + kFrom + "}", "path-not-allowed"},
  };
  for (const auto& r : refusals) {
    bridge.Send(r.first);
    answer = bridge.Receive();
    EXPECT_EQ(answer["code"].AsText(), r.second) << r.first;
    EXPECT_FALSE(answer["text"]["ko"].AsText().empty());
  }
  bridge.Send("{\"type\":\"status\",\"id\":\"s0\"" + kFrom + "}");
  answer = bridge.Receive();
  EXPECT_EQ(answer["download"].AsText(), "idle");

  // A download: the real module starts, shows the file and waits for the
  // user's Start.
  bridge.Send("{\"type\":\"download\",\"id\":\"d\",\"job\":{\"language\":\"ko\",\"files\":[{\"url\":"
              "\"http://127.0.0.1:9/a.bin\",\"name\":\"a.bin\",\"size\":10}]}" + kFrom + "}");
  answer = bridge.Receive();
  ASSERT_EQ(answer["type"].AsText(), "module") << answer["code"].AsText();
  EXPECT_EQ(answer["state"].AsText(), "running");
  EXPECT_EQ(answer["id"].AsText(), "d");
  answer = bridge.Receive();
  EXPECT_EQ(answer["type"].AsText(), "job") << answer["code"].AsText();
  EXPECT_EQ(answer["product"].AsText(), "QuenDL");
  EXPECT_EQ(answer["files"].AsText(), "1");

  bridge.Send("{\"type\":\"status\",\"id\":\"s1\"" + kFrom + "}");
  answer = bridge.Receive();
  EXPECT_EQ(answer["download"].AsText(), "running");
  EXPECT_EQ(answer["upload"].AsText(), "idle");

  // Close: the module is asked to quit as a host asks it (SIGTERM; on
  // Windows its window's close), so it ends by itself, with 0, not killed.
  bridge.Send("{\"type\":\"close\",\"id\":\"c\"" + kFrom + "}");
  EXPECT_EQ(bridge.Receive()["type"].AsText(), "closed");
  JsonValue ended = bridge.Receive();
  EXPECT_EQ(ended["type"].AsText(), "module");
  EXPECT_EQ(ended["state"].AsText(), "ended");
  EXPECT_EQ(ended["id"].AsText(), "d");
  EXPECT_EQ(ended["exit"].AsText(), "0");
  EXPECT_TRUE(bridge.CloseAndSeeTheEnd());
}

}  // namespace
