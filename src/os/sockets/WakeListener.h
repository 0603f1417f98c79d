// The module's wake-up listener: a TCP listener on 127.0.0.1 that holds its
// port alone, and the one connection it holds: the first one, until its
// peer closes it. Nothing blocks; the owner polls it on its own thread.
// POSIX: SO_REUSEADDR, so a port left in TIME_WAIT is taken again; a port
// that another socket listens on still refuses the bind. Windows:
// SO_EXCLUSIVEADDRUSE and never SO_REUSEADDR, which there would let a second
// socket bind a port that is already listening, and a later one take ours.
#pragma once
#include <cstdint>
#include <string>

class WakeListener {
public:
  WakeListener() = default;
  // Closes the connection and the listener.
  ~WakeListener();
  WakeListener(const WakeListener&) = delete;
  WakeListener& operator=(const WakeListener&) = delete;

  // Listens on 127.0.0.1:port. False when the port is held elsewhere or the
  // system refuses; the listener is then closed.
  bool Listen(int port);
  bool IsListening() const { return m_listener != kNone; }
  // Takes every connection that is waiting. While the held connection is
  // open (its close not yet seen by ReadWaiting) each is closed at once;
  // otherwise the first one becomes the held connection and any after it
  // is closed. True when one was taken to be held.
  bool AcceptWaiting();
  bool HasConnection() const { return m_connection != kNone; }
  // Appends to `bytes` what has arrived on the held connection. Once the
  // peer has closed, the connection stays held but gives nothing more.
  void ReadWaiting(std::string& bytes);
  // Closes the held connection, if any.
  void DropConnection();

private:
  // A socket of the system (a Winsock SOCKET fits), or kNone.
  using Socket = std::intptr_t;
  static constexpr Socket kNone = -1;
  enum class Received { Bytes, NothingYet, Closed };

  // The system's part (WakeListenerPosix.cpp, WakeListenerWin32.cpp): a
  // non-blocking listener with the port option above, or kNone; one
  // waiting connection, non-blocking, or kNone; one receive; the close.
  static Socket OpenListener(int port);
  static Socket AcceptOne(Socket listener);
  static Received ReceiveSome(Socket connection, std::string& bytes);
  static void CloseSocket(Socket& socket);

  Socket m_listener = kNone;
  Socket m_connection = kNone;
  bool m_peerClosed = false;
};
