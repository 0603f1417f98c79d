// A scripted peer on 127.0.0.1 for the Windows tests, over Winsock: it
// accepts one connection (plain, or TLS with a context the test made) and
// runs the test's script on it in a thread of its own.
#pragma once
#include <winsock2.h>

#include <functional>
#include <string>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class WinsockLink {
public:
  WinsockLink(SOCKET s, SSL* ssl) : m_socket(s), m_ssl(ssl) {}
  // Up to and including the blank line that ends a head ("" on EOF).
  std::string ReadHead();
  // Reads until the client closes or fails.
  std::string ReadAll();
  bool Send(const std::string& bytes);
  SOCKET Socket() const { return m_socket; }

private:
  int Read(char* buf, int n);
  SOCKET m_socket;
  SSL* m_ssl;
  std::string m_pending;
};

class WinsockPeer {
public:
  using Script = std::function<void(WinsockLink&)>;

  // tls: a server context (the peer takes no ownership); null for plain.
  explicit WinsockPeer(Script script, SSL_CTX* tls = nullptr);
  ~WinsockPeer();
  WinsockPeer(const WinsockPeer&) = delete;
  WinsockPeer& operator=(const WinsockPeer&) = delete;

  int Port() const { return m_port; }
  std::string Url(const std::string& path, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const;
  void Join();

private:
  SOCKET m_listener = INVALID_SOCKET;
  int m_port = 0;
  std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int ClosedLoopbackPort();
