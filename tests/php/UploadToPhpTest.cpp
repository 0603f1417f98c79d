// A whole upload through the real upload worker to a PHP page served by
// `php -S`: every getFileInfo and attachFile answer comes without length or
// chunks, so the file arrives only if those answers are read to the close.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>

#include "PhpServer.h"
#include "support/TestEnv.h"
#include "upload/ULPModuleThread.h"
#include "upload/UploadWorkerHost.h"

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores each piece after the bytes it already holds; answers in the tags
// the worker reads.
const char kUploadPage[] = R"php(<?php
$dir = __DIR__ . '/store';
if (!is_dir($dir)) mkdir($dir);
$name = basename($_POST['_filename'] ?? '');
$path = $dir . '/' . $name;
$action = $_POST['_action'] ?? '';
if ($name === '') {
  echo '<code>9001</code>';
} elseif ($action === 'getFileInfo') {
  $have = file_exists($path) ? filesize($path) : 0;
  echo "<file_offset>$have</file_offset><file_name>$name</file_name><file_path>/store</file_path>";
} elseif ($action === 'attachFile') {
  $file = $_FILES['_file'] ?? null;
  if (!$file || $file['error'] !== UPLOAD_ERR_OK) {
    echo '<code>9002</code>';
    exit;
  }
  file_put_contents($path, file_get_contents($file['tmp_name']), FILE_APPEND);
  clearstatcache();
  echo '<code>0000</code><file_offset>' . filesize($path) . '</file_offset>';
}
)php";

class OneFileHost : public wxEvtHandler, public UploadWorkerHost {
public:
  OneFileHost(const std::string& action, const std::string& path, std::int64_t size) {
    m_record.url = W(action);
    m_record.action = W(action);
    m_record.path = W(path);
    m_record.size = size;
    m_record.charset = "UTF-8";
    m_record.targetPath = "/store";
  }
  bool NextFile(UploadFileRecord& record, const std::set<std::int32_t>& settled) override {
    if (settled.count(0)) return false;
    std::lock_guard<std::mutex> hold(m_lock);
    record = m_record;
    return true;
  }
  void SetServerName(const UploadFileRecord&, const wxString& name) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_record.serverName = name;
  }
  void SetResult(const UploadFileRecord&, const UploadFileResult& result) override {
    std::lock_guard<std::mutex> hold(m_lock);
    codes.push_back(std::string(result.texts[0].utf8_str()));  // "code"
  }
  std::vector<std::pair<wxString, wxString>> GetPostData(std::int32_t) override { return {}; }
  UploadRequestSettings GetRequestSettings(std::int32_t) override { return {}; }

  std::vector<std::string> Codes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return codes;
  }

private:
  std::mutex m_lock;
  UploadFileRecord m_record;
  std::vector<std::string> codes;
};

}  // namespace

TEST(UploadToPhp, FileArrivesWholeInPiecesAnsweredByTheClose) {
  PhpServer php;
  php.Page("upload.php", kUploadPage);
  ASSERT_TRUE(php.Start()) << php.Error();

  TempDir dir;
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  const std::string source = dir.Path() + "/up.bin";
  std::ofstream(source, std::ios::binary) << data;

  OneFileHost host(php.Url("/upload.php"), source, static_cast<std::int64_t>(data.size()));
  // Five pieces: each answer must be read for the next to go.
  ULPModuleThread worker(&host, host, 65536, 8192);
  ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (worker.IsAlive() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A worker still running is waiting on a question: the answers were not read.
  const bool ended = !worker.IsAlive();
  if (!ended) worker.RequestStop();
  worker.Wait();

  EXPECT_TRUE(ended) << "the worker never finished";
  // One accepted answer per piece.
  EXPECT_EQ(host.Codes(), std::vector<std::string>(5, "0000"));
  const std::string stored = ReadAll(php.Dir() + "/store/up.bin");
  EXPECT_EQ(stored.size(), data.size());
  EXPECT_TRUE(stored == data);
}
