// The multipart builder: body layout byte for byte (sent through a real
// connection the way the upload worker does), lengths, URLs, content types
// and character sets.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LoopbackPeer.h"
#include "net/HttpConnection.h"
#include "net/QuenPOST.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

class TempDir {
public:
  TempDir() {
    char templ[] = "/tmp/quen-post-XXXXXX";
    path = ::mkdtemp(templ);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string File(const std::string& name, const std::string& content) const {
    const std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string path;
};

// Restores the process locale when a test has switched it.
class LocaleGuard {
public:
  explicit LocaleGuard(const char* name) : m_old(std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, name);
  }
  ~LocaleGuard() { std::setlocale(LC_ALL, m_old.c_str()); }

private:
  std::string m_old;
};

// Sends the builder's request as the callers do: head, then each part's
// header bytes, value bytes or file bytes, CR LF, then the closing line.
// Returns head and body as the peer received them.
std::pair<std::string, std::string> SendThrough(QuenPOST& post, const wxString& cookie) {
  std::string head, body;
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
    head = conn.ReadHead();
    const auto at = head.find("Content-Length: ");
    const size_t length = std::stoul(head.substr(at + 16));
    body = conn.ReadExactly(length);
    conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
  });
  const std::string base = peer.Url("/app/page.html");
  post.SetURL("upload.php?x=1", W(base));
  HttpConnection http;
  EXPECT_TRUE(http.Connect(post.GetURL()));
  post.SetPostHeaders(http, post.GetBoundary(), cookie, "QuenTest/1.0", post.GetContentLength());
  EXPECT_EQ(http.SendRequestHead(false), 0);
  for (const PostPart& part : post.GetParts()) {
    http.Send(part.GetHeaderBytes(), part.GetHeaderByteCount());
    if (part.IsFile()) {
      std::ifstream in(U(part.GetValueText()), std::ios::binary);
      char block[7];  // small blocks: the file is streamed, never held whole
      while (in.read(block, sizeof block) || in.gcount() > 0)
        http.Send(block, static_cast<int>(in.gcount()));
    } else {
      post.SetFieldIndex(part.GetFieldIndex());
      const std::string& v = part.GetValueBytes();
      http.Send(v.data(), static_cast<int>(v.size()));
    }
    http.Send("\r\n", 2);
  }
  const std::string closing = post.GetClosingBoundaryBytes();
  http.Send(closing.data(), static_cast<int>(closing.size()));
  EXPECT_TRUE(http.IsResponseOk());
  EXPECT_EQ(U(http.ReadBody("UTF-8")), "done");
  http.Close();
  peer.Join();
  return {head, body};
}

}  // namespace

TEST(QuenPOST, GoldenRequestByteForByte) {
  TempDir dir;
  const std::string path = dir.File("notes.txt", "line one\nline two\n");
  QuenPOST post;
  post.SetCharset("UTF-8");
  post.AddField("_action", "attachFile");
  post.AddField("_skipped", "");
  post.AddFile("_file", W(path));
  post.AddField("_folder", "/in/box");
  const auto [head, body] = SendThrough(post, "sid=42");

  const std::string expectedBody =
      "----------QUENDAL\r\n"
      "content-disposition: form-data; name=\"_action\"\r\n\r\n"
      "attachFile\r\n"
      "----------QUENDAL\r\n"
      "content-disposition: form-data; name=\"_file\"; filename=\"notes.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\n"
      "line one\nline two\n\r\n"
      "----------QUENDAL\r\n"
      "content-disposition: form-data; name=\"_folder\"\r\n\r\n"
      "/in/box\r\n"
      "----------QUENDAL--\r\n";
  EXPECT_EQ(body, expectedBody);
  EXPECT_EQ(U(post.GetContentLength()), std::to_string(expectedBody.size()));

  const std::string hostLine = head.substr(head.find("HOST: "));
  EXPECT_EQ(head,
            "POST /app/upload.php?x=1 HTTP/1.1\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
            "application/x-shockwave-flash, application/vnd.ms-excel, "
            "application/vnd.ms-powerpoint, application/msword, */*\r\n"
            "Cache-Control: no-cache\r\n"
            "Content-Length: " + std::to_string(expectedBody.size()) + "\r\n"
            "Content-Type: multipart/form-data; boundary=--------QUENDAL\r\n"
            "Cookie: sid=42\r\n" + hostLine.substr(0, hostLine.find("\r\n") + 2) +
            "User-Agent: QuenTest/1.0\r\n\r\n");
}

TEST(QuenPOST, EmptyCookieLeavesTheHeaderOut) {
  QuenPOST post;
  post.AddField("a", "1");
  const auto [head, body] = SendThrough(post, "");
  EXPECT_EQ(head.find("Cookie"), std::string::npos);
  EXPECT_EQ(body, "----------QUENDAL\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                  "----------QUENDAL--\r\n");
}

TEST(QuenPOST, IndicesSkipEmptyValuesAndPaths) {
  TempDir dir;
  QuenPOST post;
  post.AddField("a", "1");
  post.AddField("empty", "");
  post.AddFile("nofile", "");
  post.AddField("b", "2");
  post.AddFile("f", W(dir.File("x.bin", "xyz")));
  post.AddFile("g", W(dir.File("y.bin", "")));
  const std::vector<PostPart> parts = post.GetParts();
  ASSERT_EQ(parts.size(), 4u);
  const std::vector<std::pair<int, int>> indices = {{-1, 0}, {-1, 1}, {0, -1}, {1, -1}};
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].GetFileIndex(), indices[i].first) << i;
    EXPECT_EQ(parts[i].GetFieldIndex(), indices[i].second) << i;
  }
  EXPECT_EQ(post.GetFieldIndex(), 1);
  EXPECT_EQ(post.GetFileIndex(), 1);
  EXPECT_EQ(post.GetFileCount(), 2);
  EXPECT_EQ(post.GetField(-1), std::make_pair(wxString("b"), wxString("2")));
  EXPECT_EQ(post.GetField(0), std::make_pair(wxString("a"), wxString("1")));
  EXPECT_EQ(post.GetField(2), std::make_pair(wxString(), wxString()));
  EXPECT_EQ(post.GetField(-2), std::make_pair(wxString(), wxString()));
  EXPECT_EQ(U(post.GetFile(-1)), dir.path + "/y.bin");
  EXPECT_EQ(U(post.GetFile(0)), dir.path + "/x.bin");
  EXPECT_EQ(post.GetFile(5), wxString());
  post.SetFieldIndex(0);
  EXPECT_EQ(post.GetField(-1).first, "a");
}

TEST(QuenPOST, ContentLengthCountsFilesOnDiskAsSixtyFourBit) {
  TempDir dir;
  // A sparse file larger than 4 GiB: its size is counted, its bytes never read.
  const std::string big = dir.File("huge.iso", "");
  fs::resize_file(big, 5000000123LL);
  QuenPOST post;
  post.AddFile("_file", W(big));
  const std::int64_t header = post.GetParts()[0].GetHeaderByteCount();
  EXPECT_EQ(U(post.GetContentLength()), std::to_string(header + 5000000123LL + 2 + 21));

  // A file that cannot be opened counts as -1.
  QuenPOST missing;
  missing.AddFile("_file", W(dir.path + "/gone.dat"));
  const std::int64_t h2 = missing.GetParts()[0].GetHeaderByteCount();
  EXPECT_EQ(U(missing.GetContentLength()), std::to_string(h2 - 1 + 2 + 21));

  QuenPOST empty;
  EXPECT_EQ(empty.GetContentLength(), "0");
  EXPECT_EQ(empty.GetClosingBoundary(), "");
  EXPECT_EQ(empty.GetClosingBoundaryBytes(), "");
  EXPECT_EQ(empty.GetBoundary(), "--------QUENDAL");
}

TEST(QuenPOST, SetUrlResolvesAgainstTheBase) {
  struct Case {
    std::string url, base, expected;
  };
  const std::vector<Case> cases = {
      {"upload.php", "http://files.example/app/page.html", "http://files.example/app/upload.php"},
      {"sub/up.php?a=1", "https://h:8443/app/page.html?q=1", "https://h:8443/app/sub/up.php?a=1"},
      {"/u/up.php", "http://files.example/app/page.html", "http://files.example/u/up.php"},
      {"/u/up.php", "https://h:8443/a/b/c.html", "https://h:8443/u/up.php"},
      {"http://other/x.php", "https://h/app/page.html", "http://other/x.php"},
      {"https://other/x.php", "", "https://other/x.php"},
      // A scheme in any case is a scheme: absolute, as a browser reads it.
      {"HTTP://other/x.php", "http://h/app/", "HTTP://other/x.php"},
      {"Https://other/x.php", "http://h/app/", "Https://other/x.php"},
      {"ftp://other/x.php", "http://h/app/", "http://h/app/ftp://other/x.php"},
      {"up.php", "", "up.php"},
      {"up.php", "page.html", "up.php"},
      {"/u.php", "", "/u.php"},
      {"/u.php", "http://h", "http:///u.php"},  // no "/" after the host: no host part
      {"/u.php", "http://h/", "http://h/u.php"},
  };
  for (const Case& c : cases) {
    QuenPOST post;
    post.SetURL(c.url, c.base);
    EXPECT_EQ(U(post.GetURL()), c.expected) << c.url << " on " << c.base;
  }
}

TEST(QuenPOST, ContentTypeByExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/report.pdf", "application/pdf"},
      {"/home/u/photo.JPG", "image/jpeg"},
      {"/home/u/notes.txt", "text/plain"},
      {"/home/u/README", "application/octet-stream"},
      {"/home/u/archive.unknownextension", "application/octet-stream"},
      {"/home/u.d/noext", "application/octet-stream"},
      {"/home/u/trailingdot.", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(U(QuenPOSTBase::ContentTypeOf(W(c.first))), c.second) << c.first;

  QuenPOST post;
  post.AddFile("_file", "/home/u/report.pdf");
  EXPECT_NE(U(post.GetParts()[0].GetHeaderText()).find("\r\nContent-Type: application/pdf\r\n\r\n"),
            std::string::npos);
}

TEST(QuenPOST, CharsetsShapeBytesAndLength) {
  const std::string hangul = "\xed\x95\x9c\xea\xb8\x80";  // two syllables, UTF-8
  struct Case {
    std::string charset;
    const char* locale;  // process locale for the case
    std::string value;
    std::string valueBytes;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "C", hangul, hangul},
      {"utf-8", "C", hangul, hangul},
      {"EUC-KR", "C", hangul, "\xc7\xd1\xb1\xdb"},
      {"EUC-KR", "C", "\xeb\x98\xa0", "\x8c\x63"},  // outside EUC-KR, inside CP949
      {"Default", "C.UTF-8", hangul, hangul},       // the locale's charset
      {"Default", "C", "plain", "plain"},
      {"Default", "C", hangul, ""},                 // not representable: value left empty
      {"no-such-charset", "C.UTF-8", hangul, hangul},  // unknown names use the locale's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + " in " + c.locale);
    LocaleGuard locale(c.locale);
    QuenPOST post;
    post.SetCharset(W(c.charset));
    post.AddField(W(hangul), W(c.value));
    const PostPart part = post.GetParts().at(0);
    EXPECT_EQ(part.GetValueBytes(), c.valueBytes);
    const std::string header(part.GetHeaderBytes(), static_cast<size_t>(part.GetHeaderByteCount()));
    EXPECT_EQ(header.find("----------QUENDAL\r\ncontent-disposition: form-data; name=\""), 0u);
    EXPECT_EQ(U(post.GetContentLength()),
              std::to_string(header.size() + c.valueBytes.size() + 2 + 21));
  }
}

TEST(QuenPOST, QuotesAndLineBreaksInNamesCannotForgeParts) {
  TempDir dir;
  const std::string odd = dir.File("a\"b\r\nContent-Type: text/html\r\n\r\nx.txt", "data");
  struct Case {
    wxString name;
    bool isFile;
    std::string disposition;  // the part header's text after the boundary line
  };
  const std::vector<Case> cases = {
      {"plain", false, "content-disposition: form-data; name=\"plain\"\r\n\r\n"},
      {"a\"b", false, "content-disposition: form-data; name=\"a%22b\"\r\n\r\n"},
      {"x\r\nEvil: 1", false, "content-disposition: form-data; name=\"x%0D%0AEvil: 1\"\r\n\r\n"},
      // The name only (its folder holds the rest), still quoted safely.
      {"f", true,
       "content-disposition: form-data; name=\"f\"; "
       "filename=\"html%0D%0A%0D%0Ax.txt\"\r\nContent-Type: text/plain\r\n\r\n"},
  };
  for (const Case& c : cases) {
    QuenPOST post;
    post.SetCharset("UTF-8");
    if (c.isFile) post.AddFile(c.name, W(odd));
    else post.AddField(c.name, "v");
    const PostPart part = post.GetParts().at(0);
    const std::string header(part.GetHeaderBytes(), static_cast<size_t>(part.GetHeaderByteCount()));
    EXPECT_EQ(header, "----------QUENDAL\r\n" + c.disposition) << U(c.name);
    if (c.isFile) {
      EXPECT_EQ(U(post.GetFile(0)), odd);  // the path itself is kept for reading
    }
  }
}
