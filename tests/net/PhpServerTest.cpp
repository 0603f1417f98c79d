// Text answers from PHP's built-in server, which frames its dynamic pages
// by the close alone (no length, no chunks): every page must read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhpServer.h"
#include "net/HttpConnection.h"

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// The pages of the test, served by php -S.
class PhpPages : public ::testing::Test {
protected:
  void SetUp() override {
    php.Page("info.php",
             "<?php\n"
             "header('Content-Type: text/plain; charset=UTF-8');\n"
             "echo '<file_name>' . $_POST['_filename'] . '</file_name><file_offset>0</file_offset>';\n"
             "echo str_repeat('0123456789', 30000), 'END';\n");
    php.Page("euckr.php", "<?php echo \"<code>\\xc7\\xd1\\xb1\\xdb</code>\";\n");
    php.Page("nothing.php", "<?php http_response_code(204);\n");
    php.Page("huge.php",
             "<?php echo str_repeat('a', " + std::to_string(HttpConnection::kMaxTextBodyBytes + 1) + ");\n");
    ASSERT_TRUE(php.Start()) << php.Error();
  }
  std::string Url(const std::string& path) const { return php.Url(path); }

  PhpServer php;
};

}  // namespace

TEST_F(PhpPages, FramedByTheCloseReadWhole) {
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
