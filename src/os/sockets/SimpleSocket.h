// The small socket kit over IPv4 TCP sockets (POSIX sockets, or Winsock 2 on
// Windows): the base class holds the handle and the operations every socket
// needs. On Windows the handle is a SOCKET kept in the int (kernel handles
// fit in 32 bits), and the receive and send time-outs are whole milliseconds.
// A Windows receive waits for readability and gives up by itself at its
// time-out: after SO_RCVTIMEO fires there, the socket is in an
// indeterminate state and may have lost bytes, so that option is never set.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ReadOnlyFile;

class CSimpleSocket {
public:
  enum CSocketType { SocketTypeInvalid, SocketTypeTcp };

  enum CSocketError {
    SocketSuccess = 0,
    SocketError = -1,
    SocketInvalidSocket,
    SocketInvalidAddress,
    SocketInvalidPort,
    SocketConnectionRefused,
    SocketTimedout,
    SocketEwouldblock,
    SocketNotconnected,
    SocketEinprogress,
    SocketInterrupted,
    SocketConnectionAborted,
    SocketProtocolError,
    SocketFirewallError,
    SocketInvalidSocketBuffer,
    SocketConnectionReset,
    SocketAddressInUse,
    SocketInvalidPointer,
    SocketEunknown
  };

  explicit CSimpleSocket(CSocketType type = SocketTypeTcp);
  virtual ~CSimpleSocket();
  CSimpleSocket(const CSimpleSocket&) = delete;
  CSimpleSocket& operator=(const CSimpleSocket&) = delete;

  // Creates the socket handle; false when the system refuses.
  bool Initialize();
  bool IsSocketValid() const { return m_socket >= 0; }
  int GetSocketDescriptor() const { return m_socket; }
  bool Close();
  // Any thread: ends a blocked connect, send or receive at once and makes
  // every later one fail. Final for this socket object.
  void Abort();
  bool IsAborted() const { return m_aborted.load(); }

  // True when the socket becomes readable or writable with no pending error;
  // an Abort ends the wait.
  bool Select(std::int32_t timeoutSec, std::int32_t timeoutUsec);
  // Nothing to read and no error, without waiting: an idle connection the
  // peer has not closed (a close, a reset or stray bytes make it readable).
  bool IsQuiet() const;
  // The peer has closed or reset the connection, without waiting; bytes it
  // sent before its close may still wait to be read. Windows cannot see a
  // close behind bytes not yet read, and answers false then.
  bool IsEndedByPeer() const;

  // How long a Receive on a blocking socket waits for the first byte;
  // 0 waits for as long as it takes (an Abort still ends it).
  bool SetReceiveTimeout(std::int32_t seconds, std::int32_t microseconds = 0);
  bool SetSendTimeout(std::int32_t seconds, std::int32_t microseconds = 0);
  bool SetNonblocking();
  bool IsNonblocking() const { return m_nonblocking; }

  // One recv of up to maxBytes into the kit's buffer: count, 0 when the peer
  // closed, -1 on error (see GetSocketError). A receive time-out gives -1
  // with SocketEwouldblock, and the socket stays usable for a next Receive.
  std::int32_t Receive(std::int32_t maxBytes);
  const std::uint8_t* GetData() const { return m_buffer.data(); }
  std::int32_t GetBytesReceived() const { return m_bytesReceived; }

  // One send of the bytes (retried while interrupted): count or -1.
  std::int32_t Send(const std::uint8_t* data, std::size_t length);

  // One send of up to count bytes of the file from offset, handed to the
  // system without passing through the process (retried while
  // interrupted): the count sent, 0 when the file ends at offset, -1 on error.
  // Windows reads at most 64 KiB of the span into a buffer and sends that.
  std::int64_t SendFile(const ReadOnlyFile& file, std::int64_t offset, std::size_t count);

  CSocketError GetSocketError() const { return m_error; }

  // Server address (dotted IPv4) and port remembered by an open.
  const std::string& GetServerAddr() const { return m_serverAddr; }
  std::uint16_t GetServerPort() const { return m_serverPort; }

protected:
  void TranslateError(int code);

  int m_socket = -1;
  CSocketType m_type;
  bool m_nonblocking = false;
  CSocketError m_error = SocketSuccess;
  std::vector<std::uint8_t> m_buffer;
  std::int32_t m_bytesReceived = 0;
  std::string m_serverAddr;
  std::uint16_t m_serverPort = 0;
  std::int32_t m_connectTimeoutSec = 1;
  // Windows: the receive time-out the kit waits out itself; 0 is none.
  std::int64_t m_receiveLimitMs = 0;
  // Guards the descriptor between Close and an Abort from another thread.
  std::mutex m_closeLock;
  std::atomic<bool> m_aborted{false};
};
