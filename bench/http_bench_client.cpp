// The module's HTTP client as the benchmark runs it: a GET read in 64 KiB
// blocks the way the download worker reads, or a multipart upload of one file
// streamed in 64 KiB blocks the way the upload worker sends a piece.
//   http_bench_client download URL
//   http_bench_client upload PAGE_URL FILE FOLDER
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <wx/filename.h>
#include <wx/init.h>

#include "net/HttpConnection.h"
#include "net/QuenPOST.h"

namespace {
constexpr int kBlock = 64 * 1024;

int Download(const wxString& url) {
  HttpConnection http;
  if (!http.Connect(url)) return 2;
  http.SetHeader("Accept", "*/*");
  http.SetHeader("Cache-Control", "no-cache");
  http.SetHeader("User-Agent", "http_bench_client");
  if (http.SendRequestHead(true) != 0 || !http.ReadFinalResponse()) return 3;
  long long remaining = 0;
  if (!http.GetHeader("Content-Length").ToLongLong(&remaining)) return 4;
  long long total = 0;
  std::vector<char> buf(kBlock);
  while (remaining > 0) {
    const int n = static_cast<int>(remaining < kBlock ? remaining : kBlock);
    if (http.Receive(buf.data(), n) != 0) return 5;
    remaining -= http.GetLastCount();
    total += http.GetLastCount();
  }
  std::printf("%lld bytes\n", total);
  return 0;
}

// One multipart request; returns the answer text or "" on failure.
wxString Post(QuenPOST& post) {
  HttpConnection http;
  if (!http.Connect(post.GetURL())) return wxString();
  post.SetPostHeaders(http, post.GetBoundary(), wxString(), "http_bench_client",
                      post.GetContentLength());
  if (http.SendRequestHead(false) != 0) return wxString();
  std::vector<char> buf(kBlock);
  for (const PostPart& part : post.GetParts()) {
    if (http.Send(part.GetHeaderBytes(), part.GetHeaderByteCount()) != 0) return wxString();
    if (part.IsFile()) {
      std::ifstream in(std::string(part.GetValueText().utf8_str()), std::ios::binary);
      while (in.read(buf.data(), kBlock) || in.gcount() > 0) {
        if (http.Send(buf.data(), static_cast<int>(in.gcount())) != 0) return wxString();
      }
    } else if (!part.GetValueBytes().empty()) {
      http.Send(part.GetValueBytes().data(), static_cast<int>(part.GetValueBytes().size()));
    }
    http.Send("\r\n", 2);
  }
  const std::string closing = post.GetClosingBoundaryBytes();
  http.Send(closing.data(), static_cast<int>(closing.size()));
  if (!http.IsResponseOk()) return wxString();
  return http.ReadBody("UTF-8");
}

wxString Tag(const wxString& text, const wxString& name) {
  const int a = text.Find("<" + name + ">");
  const int b = text.Find("</" + name + ">");
  if (a == wxNOT_FOUND || b == wxNOT_FOUND) return wxString();
  return text.Mid(a + name.length() + 2, b - a - name.length() - 2);
}

int Upload(const wxString& page, const wxString& file, const wxString& folder) {
  const wxString name = wxFileName(file).GetFullName();
  const wxString size = wxFileName::GetSize(file).ToString();
  QuenPOST info;
  info.SetURL("/upload", page);
  info.AddField("_action", "getFileInfo");
  info.AddField("_filename", name);
  info.AddField("_filesize", size);
  info.AddField("_folder", folder);
  const wxString serverName = Tag(Post(info), "file_name");
  if (serverName.empty()) return 2;

  QuenPOST attach;
  attach.SetURL("/upload", page);
  attach.AddField("_action", "attachFile");
  attach.AddField("_filename", serverName);
  attach.AddField("_filesize", size);
  attach.AddField("_folder", folder);
  attach.AddFile("_file", file);
  const wxString answer = Post(attach);
  if (Tag(answer, "code") != "0000") return 3;
  std::printf("%s bytes stored\n", static_cast<const char*>(Tag(answer, "file_offset").utf8_str()));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  if (argc == 3 && std::strcmp(argv[1], "download") == 0) return Download(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "upload") == 0) return Upload(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: %s download URL | upload PAGE_URL FILE FOLDER\n", argv[0]);
  return 1;
}
