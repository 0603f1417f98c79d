// Text answers from PHP's built-in server, which frames its dynamic pages
// by the close alone (no length, no chunks): every page must read whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/HttpConnection.h"
#include "os/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// `php -S` on a free loopback port serving the pages written into its folder.
class PhpServer : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/quen-php-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    m_dir = templ;
    Page("info.php",
         "<?php\n"
         "header('Content-Type: text/plain; charset=UTF-8');\n"
         "echo '<file_name>' . $_POST['_filename'] . '</file_name><file_offset>0</file_offset>';\n"
         "echo str_repeat('0123456789', 30000), 'END';\n");
    Page("euckr.php", "<?php echo \"<code>\\xc7\\xd1\\xb1\\xdb</code>\";\n");
    Page("nothing.php", "<?php http_response_code(204);\n");
    Page("huge.php", "<?php echo str_repeat('a', " + std::to_string(HttpConnection::kMaxTextBodyBytes + 1) + ");\n");
    m_port = FreePort();
    m_php.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Discard);
    ASSERT_TRUE(m_php.Start("php", {"-n", "-S", "127.0.0.1:" + std::to_string(m_port), "-t", m_dir}))
        << "php is needed (scripts/setup installs php8.2-cli): " << m_php.ErrorText();
    // Safety limit only: the server answers once it listens.
    for (int i = 0; i < 200 && !HttpConnection::ProbeServer("127.0.0.1", m_port); ++i) {
      ASSERT_TRUE(m_php.IsRunning()) << "php -S ended: " << m_php.StatusText();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void TearDown() override {
    m_php.Terminate();
    m_php.Wait(10000);
    if (!m_dir.empty()) fs::remove_all(m_dir);
  }
  void Page(const std::string& name, const std::string& text) {
    std::ofstream(m_dir + "/" + name, std::ios::binary) << text;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

  std::string m_dir;
  int m_port = 0;
  ChildProcess m_php;
};

}  // namespace

TEST_F(PhpServer, PagesFramedByTheCloseReadWhole) {
  struct Case {
    std::string page;
    bool post;
    std::string charset;
    int status;
    std::string text;
  };
  const std::string info = "<file_name>a b.txt</file_name><file_offset>0</file_offset>" +
                           [] {
                             std::string s;
                             for (int i = 0; i < 30000; ++i) s += "0123456789";
                             return s;
                           }() +
                           "END";
  const std::vector<Case> cases = {
      {"/info.php", true, "UTF-8", 200, info},
      {"/euckr.php", false, "EUC-KR", 200, "<code>\xed\x95\x9c\xea\xb8\x80</code>"},
      {"/nothing.php", false, "UTF-8", 204, ""},
      // Over the limit of a text answer: refused, as one with a length is.
      {"/huge.php", false, "UTF-8", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(Url(c.page))));
    const std::string form = "_filename=a+b.txt";
    if (c.post) {
      http.SetHeader("Content-Type", "application/x-www-form-urlencoded");
      http.SetHeader("Content-Length", wxString::Format("%zu", form.size()));
    }
    ASSERT_EQ(http.SendRequestHead(!c.post), 0);
    if (c.post) {
      ASSERT_EQ(http.Send(form.data(), static_cast<int>(form.size())), 0);
    }
    ASSERT_TRUE(http.ReadFinalResponse());
    EXPECT_EQ(http.GetStatus(), c.status);
    // What makes these pages the case at hand: the server sends no framing.
    EXPECT_EQ(U(http.GetHeader("Content-Length")), "");
    EXPECT_EQ(U(http.GetHeader("Transfer-Encoding")), "");
    const std::string got = U(http.ReadBody(W(c.charset)));
    EXPECT_TRUE(got == c.text) << got.size() << " bytes: " << got.substr(0, 60) << " / expected "
                               << c.text.size() << " bytes: " << c.text.substr(0, 60);
  }
}
