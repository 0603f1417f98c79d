// A scripted HTTP peer on 127.0.0.1 for the client tests: it accepts one
// connection (plain or TLS), runs the test's script on it, and lets the
// script accept further connections such as reachability probes.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class PeerConnection {
public:
  PeerConnection(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}
  // Reads up to and including the blank line that ends a head ("" on EOF).
  std::string ReadHead();
  std::string ReadExactly(std::size_t n);
  // Reads until the client closes.
  std::string ReadAll();
  void Send(const std::string& bytes);
  // Sends in pieces of `piece` bytes, one write each.
  void SendInPieces(const std::string& bytes, std::size_t piece);
  // Ends the connection with a reset instead of an orderly close.
  void Reset();
  int Fd() const { return m_fd; }
  // The server name the TLS client sent (SNI); empty for none or plain.
  std::string ServerName() const;

private:
  int Read(char* buf, int n);
  int m_fd;
  SSL* m_ssl;
  std::string m_pending;
};

class LoopbackPeer {
public:
  using Script = std::function<void(LoopbackPeer&, PeerConnection&)>;

  // Which loopback address the peer listens on.
  enum class Family { V4, V6 };

  // Plain peer.
  explicit LoopbackPeer(Script script, Family family = Family::V4);
  // TLS peer presenting the certificate chain and key in PEM files.
  // maxVersion limits the protocol (e.g. TLS1_1_VERSION); 0 for none.
  LoopbackPeer(Script script, const std::string& certFile, const std::string& keyFile,
               int maxVersion = 0, Family family = Family::V4);
  ~LoopbackPeer();

  int Port() const { return m_port; }
  std::string Url(const std::string& pathAndQuery, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const;

  // Waits for the script to end.
  void Join();
  // Accepts the next connection on the listener and closes it; false when
  // none came within the safety limit.
  bool AcceptAndClose();
  void CloseListener();
  // Whether the TLS handshake of the first connection completed.
  bool HandshakeDone() const { return m_handshakeDone; }

private:
  void Start(Script script, Family family);
  int AcceptOne();

  int m_listener = -1;
  int m_port = 0;
  SSL_CTX* m_ctx = nullptr;
  std::atomic<bool> m_handshakeDone{false};
  std::thread m_thread;
};
