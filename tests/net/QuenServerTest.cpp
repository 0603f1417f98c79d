// The client against the reference server tools/quen-server: downloads with
// length, chunks and ranges; a streamed two-piece upload; a report; TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestCertificates.h"
#include "net/HttpConnection.h"
#include "net/QuenPOST.h"
#include "os/ChildProcess.h"
#include "support/ReferenceServer.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

char GenByte(std::int64_t i) { return static_cast<char>(i % 251); }

// Downloads the way the download worker does: length or chunks, 64 KiB blocks.
std::string Download(HttpConnection& http) {
  std::string data;
  const wxString length = http.GetHeader("Content-Length");
  const bool chunked = length.empty() && http.GetHeader("Transfer-Encoding") == "chunked";
  long long remaining = length.empty() ? 0 : std::stoll(U(length));
  bool first = true;
  std::vector<char> block;
  while (remaining > 0 || chunked) {
    const int n = chunked ? http.ReadChunkSize(first)
                          : static_cast<int>(std::min<long long>(remaining, 65536));
    first = false;
    if (n <= 0) break;
    block.resize(static_cast<size_t>(n));
    if (http.Receive(block.data(), n) != 0) break;
    data.append(block.data(), static_cast<size_t>(http.GetLastCount()));
    remaining -= http.GetLastCount();
  }
  return data;
}

// Sends one multipart request the way the upload worker does: the file part
// carries `piece` bytes from `offset`, streamed in small blocks.
wxString Post(QuenPOST& post, long long offset, long long piece, bool* ok) {
  HttpConnection http;
  *ok = false;
  if (!http.Connect(post.GetURL())) return wxString();
  long long length = post.GetContentLengthValue();
  for (const PostPart& part : post.GetParts()) {
    if (part.IsFile()) length += piece - static_cast<long long>(fs::file_size(U(part.GetValueText())));
  }
  post.SetPostHeaders(http, post.GetBoundary(), "sid=1", "QuenTest/1.0",
                      wxString::Format("%lld", length));
  if (http.SendRequestHead(false) != 0) return wxString();
  for (const PostPart& part : post.GetParts()) {
    http.Send(part.GetHeaderBytes(), part.GetHeaderByteCount());
    if (part.IsFile()) {
      std::ifstream in(U(part.GetValueText()), std::ios::binary);
      in.seekg(offset);
      std::vector<char> buf(8192);
      for (long long sent = 0; sent < piece;) {
        const long long n = std::min<long long>(piece - sent, static_cast<long long>(buf.size()));
        in.read(buf.data(), n);
        if (http.Send(buf.data(), static_cast<int>(n)) != 0) return wxString();
        sent += http.GetLastCount();
      }
    } else {
      post.SetFieldIndex(part.GetFieldIndex());
      http.Send(part.GetValueBytes().data(), static_cast<int>(part.GetValueBytes().size()));
    }
    http.Send("\r\n", 2);
  }
  const std::string closing = post.GetClosingBoundaryBytes();
  http.Send(closing.data(), static_cast<int>(closing.size()));
  *ok = http.IsResponseOk();
  return http.ReadBody("UTF-8");
}

std::string Tag(const std::string& text, const std::string& name) {
  const auto a = text.find("<" + name + ">");
  const auto b = text.find("</" + name + ">");
  if (a == std::string::npos || b == std::string::npos) return "";
  return text.substr(a + name.size() + 2, b - a - name.size() - 2);
}

}  // namespace

TEST(QuenServer, DownloadsByLengthChunksAndRanges) {
  ReferenceServer server;
  ASSERT_GT(server.port, 0);
  struct Case {
    std::string path;
    std::string range;  // Range header, empty for none
    long long fileSize; // SetFileSize argument, < 0 for none
    int status;
    long long start, length;
  };
  const std::vector<Case> cases = {
      {"/gen/300000", "", -1, 200, 0, 300000},
      {"/~chunked/~chunk_size=1000/gen/5000", "", -1, 200, 0, 5000},
      {"/~chunked/gen/200000", "", -1, 200, 0, 200000},
      {"/gen/100000", "bytes=70000-", -1, 206, 70000, 30000},
      {"/gen/1000?x=1", "", 10, 206, 10, 990},
      {"/gen/1000", "", 10, 200, 0, 1000},  // no query of its own: no _filesize
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.range);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(server.Url(c.path))));
    http.SetHeader("Accept", "*/*");
    http.SetHeader("Cache-Control", "no-cache");
    if (!c.range.empty()) http.SetHeader("Range", W(c.range));
    if (c.fileSize >= 0) http.SetFileSize(c.fileSize);
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    EXPECT_EQ(http.GetStatus(), c.status);
    const std::string data = Download(http);
    ASSERT_EQ(static_cast<long long>(data.size()), c.length);
    bool same = true;
    for (long long i = 0; i < c.length && same; ++i) same = data[static_cast<size_t>(i)] == GenByte(c.start + i);
    EXPECT_TRUE(same);
    http.Close();
  }
}

TEST(QuenServer, FailedStatusesAndCutConnections) {
  ReferenceServer server;
  ASSERT_GT(server.port, 0);
  struct Case {
    std::string path;
    bool ok;
    int status;
    long long received;  // < 0: not checked
  };
  const std::vector<Case> cases = {
      {"/~status=302/gen/10", false, 302, -1},
      {"/~status=404/gen/10", false, 404, -1},
      // The cut falls inside the second 64 KiB block: that block fails whole.
      {"/~close_after=70000/gen/200000", true, 200, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(server.Url(c.path))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    EXPECT_EQ(http.ReadFinalResponse(), c.ok);
    EXPECT_EQ(http.GetStatus(), c.status);
    if (c.received >= 0) {
      EXPECT_EQ(static_cast<long long>(Download(http).size()), c.received);
    }
  }
}

TEST(QuenServer, UploadInTwoPiecesThenReport) {
  ReferenceServer server;
  ASSERT_GT(server.port, 0);
  const std::string src = server.dir + "/source.pdf";
  {
    std::ofstream out(src, std::ios::binary);
    for (int i = 0; i < 700001; ++i) out.put(static_cast<char>((i * 31) ^ (i >> 9)));
  }
  const long long size = static_cast<long long>(fs::file_size(src));
  const std::string page = server.Url("/app/page.html");
  const std::string hangulFolder = "/\xed\x95\x9c";

  QuenPOST info;
  info.SetCharset("UTF-8");
  info.SetURL("/upload", W(page));
  info.AddField("_action", "getFileInfo");
  info.AddField("_filename", "source.pdf");
  info.AddField("_filesize", W(std::to_string(size)));
  info.AddField("_folder", W(hangulFolder));
  bool ok = false;
  const std::string answer = U(Post(info, 0, 0, &ok));
  ASSERT_TRUE(ok) << answer;
  ASSERT_EQ(Tag(answer, "file_offset"), "0") << answer;
  const std::string serverName = Tag(answer, "file_name");
  ASSERT_FALSE(serverName.empty()) << answer;

  const long long pieceSize = 400000;
  for (long long offset = 0; offset < size; offset += pieceSize) {
    QuenPOST attach;
    attach.SetCharset("UTF-8");
    attach.SetURL("/upload", W(page));
    attach.AddField("_action", "attachFile");
    attach.AddField("_filename", W(serverName));
    attach.AddField("_filesize", W(std::to_string(size)));
    attach.AddField("_folder", W(hangulFolder));
    attach.AddFile("_file", W(src));
    const long long piece = std::min(pieceSize, size - offset);
    const std::string text = U(Post(attach, offset, piece, &ok));
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(Tag(text, "code"), "0000") << text;
    EXPECT_EQ(Tag(text, "file_offset"), std::to_string(offset + piece)) << text;
  }
  EXPECT_TRUE(ReadFile(server.dir + "/store" + hangulFolder + "/" + serverName) == ReadFile(src));

  QuenPOST report;
  report.SetCharset("UTF-8");
  report.SetURL(W(server.Url("/report")), "");
  report.AddField("_quenul_complete", "1");
  report.AddField("file_folder", W(hangulFolder));
  const std::string reportAnswer = U(Post(report, 0, 0, &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(reportAnswer.substr(0, 2), "OK");
  const std::string reports = ReadFile(server.dir + "/reports.jsonl");
  EXPECT_NE(reports.find("_quenul_complete"), std::string::npos) << reports;
  EXPECT_NE(reports.find(hangulFolder), std::string::npos) << reports;
}

TEST(QuenServer, DownloadOverTls) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  ReferenceServer server({"--cert", certs.goodChain, "--key", certs.key});
  ASSERT_GT(server.port, 0);
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(server.Url("/gen/250000", "https", host))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    const std::string data = Download(http);
    ASSERT_EQ(data.size(), 250000u);
    bool same = true;
    for (size_t i = 0; i < data.size() && same; ++i) same = data[i] == GenByte(static_cast<std::int64_t>(i));
    EXPECT_TRUE(same);
  }
}
