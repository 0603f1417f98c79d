// Helpers of the Windows network tests.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <wx/string.h>

#include "os/sockets/ActiveSocket.h"

using Clock = std::chrono::steady_clock;

inline wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

inline std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
  return s;
}

// Holds a peer's script until the test lets it go.
struct Gate {
  std::atomic<bool> open{false};
  void Hold() const {
    const auto start = Clock::now();
    while (!open && Clock::now() - start < std::chrono::seconds(60)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

class ScopedCertFile {
public:
  explicit ScopedCertFile(const std::string& path) {
    const char* old = std::getenv("SSL_CERT_FILE");
    if (old) m_old = old;
    m_had = old != nullptr;
    Set(path.c_str());
  }
  ~ScopedCertFile() { Set(m_had ? m_old.c_str() : nullptr); }

  // The process environment and the C runtime's copy alike.
  static void Set(const char* value) {
    ::SetEnvironmentVariableA("SSL_CERT_FILE", value);
    _putenv_s("SSL_CERT_FILE", value ? value : "");
  }

private:
  std::string m_old;
  bool m_had = false;
};

inline std::string ReceiveUntil(CActiveSocket& s, std::size_t n) {
  std::string got;
  while (got.size() < n) {
    const int r = s.Receive(65536);
    if (r <= 0) break;
    got.append(reinterpret_cast<const char*>(s.GetData()), static_cast<std::size_t>(r));
  }
  return got;
}

