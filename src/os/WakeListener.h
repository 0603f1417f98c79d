// The module's wake-up listener: a TCP listener on 127.0.0.1 that holds its
// port alone, and the one connection it accepted last. Nothing blocks; the
// owner polls it on its own thread.
// POSIX: SO_REUSEADDR, so a port left in TIME_WAIT is taken again; a port
// that another socket listens on still refuses the bind. Windows:
// SO_EXCLUSIVEADDRUSE and never SO_REUSEADDR, which there would let a second
// socket bind a port that is already listening, and a later one take ours.
#pragma once
#include <memory>
#include <string>

class WakeListener {
public:
  WakeListener();
  // Closes the connection and the listener.
  ~WakeListener();
  WakeListener(const WakeListener&) = delete;
  WakeListener& operator=(const WakeListener&) = delete;

  // Listens on 127.0.0.1:port. False when the port is held elsewhere or the
  // system refuses; the listener is then closed.
  bool Listen(int port);
  bool IsListening() const;
  // Takes every connection that is waiting; the last one replaces the held
  // connection, whose socket is closed. True when one was taken.
  bool AcceptWaiting();
  bool HasConnection() const;
  // Appends to `bytes` what has arrived on the held connection. Once the
  // peer has closed, the connection stays held but gives nothing more.
  void ReadWaiting(std::string& bytes);
  // Closes the held connection, if any.
  void DropConnection();

  struct Sockets;

private:
  std::unique_ptr<Sockets> m_sockets;
};
