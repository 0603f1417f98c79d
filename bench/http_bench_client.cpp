// The module's HTTP client as the benchmark runs it: a GET read in 64 KiB
// blocks the way the download worker reads.
//   http_bench_client download URL
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <wx/init.h>

#include "net/HttpConnection.h"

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

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  if (argc == 3 && std::strcmp(argv[1], "download") == 0) return Download(argv[2]);
  std::fprintf(stderr, "usage: %s download URL\n", argv[0]);
  return 1;
}
