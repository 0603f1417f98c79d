// The upload worker: takes the window's files in list order, asks the
// server what it holds of each (getFileInfo), then sends the rest in pieces
// (attachFile), one request per piece, and tells the window through events.
// With several lanes, each lane moves a file of its own; a file's pieces
// still go one after another, each once the server took the one before.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include <wx/string.h>

#include "upload/UploadFileRecord.h"
#include "upload/UploadWorkerHost.h"
#include "window/TransferWorker.h"

class QuenPOSTBase;
class QuenPOST;
class HttpConnection;

// What UploadFile ends with.
enum UploadResult : int {
  UPLOAD_REFUSED = 0,         // no usable or no accepting answer to a piece
  UPLOAD_DONE = 1000,         // every byte sent and the last piece accepted
  UPLOAD_SEND_FAILED = 1001,  // the exchange broke: ask the user
  UPLOAD_STOPPED = 1003,      // cancel or stop seen
  UPLOAD_FILE_FAILED = 1004,  // missing, unreadable, or not the size the job gives
  // A kept connection the server had closed failed before any answer: the
  // server is asked again where the file stands, and the piece goes anew.
  UPLOAD_KEPT_CLOSED = 1005,
};

class ULPModuleThread : public TransferWorker {
public:
  // Answers of the server, by lower-case tag name.
  using AnswerTable = std::map<wxString, wxString>;
  enum class AnswerKind { FileInfo, Upload };

  // A server that refuses the same piece this many times in a row fails the
  // file, and the next one goes; an accepted piece starts the count again.
  static constexpr int kMaxAttempts = 3;
  // A job's buffer size beyond this would only cost memory.
  static constexpr std::int32_t kMaxBufferSize = 16 * 1024 * 1024;
  // File bytes go out in spans of this size whatever the job's buffer size:
  // between spans the stop flag is looked at and progress is counted.
  static constexpr std::int64_t kSendStep = 256 * 1024;

  // Piece and buffer sizes below 1 take the defaults. The buffer size is
  // the job's setting as read; it no longer bounds reads and sends (the
  // system moves file bytes, see kSendStep), so memory stays the same for any job.
  ULPModuleThread(wxEvtHandler* window, UploadWorkerHost& host, std::int32_t pieceSize,
                  std::int32_t bufferSize);

  std::int32_t GetPieceSize() const { return m_pieceSize; }
  std::int32_t GetBufferSize() const { return m_bufferSize; }

  // The text between the first "<name>" and the first "</name>"; when that
  // closing tag comes first, all the text after the opening one. False when
  // either tag is absent. Letter case counts.
  static bool ExtractTag(const wxString& text, const wxString& name, wxString& value);
  // FileInfo: empties the table, then needs file_offset, file_name and
  // file_path (what was found before a missing one stays). Upload: needs
  // code, then keeps whichever of the other upload tags are there.
  static bool ParseAnswer(const wxString& text, AnswerKind kind, AnswerTable& table);
  // The table's value for the name in lower case; empty when absent.
  static wxString Lookup(const AnswerTable& table, const wxString& name);
  // The body length of a request whose file part carries piece bytes.
  static std::int64_t PieceContentLength(const QuenPOSTBase& post, std::int64_t piece);

protected:
  ExitCode Entry() override;

private:
  // What one lane knows of the file it moves.
  struct Lane {
    int index = 0;
    AnswerTable answers;
    // Set when UploadFile had a piece accepted since it began.
    bool pieceAccepted = false;
    // Its next exchanges open new connections.
    bool newConnection = false;
  };

  // Takes files until none is left or a stop ends the lane.
  void RunLane(int laneIndex);
  // One file until it is done, failed or given up; false when a stop ended it.
  bool UploadOne(Lane& lane, UploadFileRecord& record);
  // A missing, unreadable or resized file can never be sent: it fails
  // before the server hears of it. A directory goes to the server.
  static bool CanBeSent(const UploadFileRecord& record);
  // The record's cookie for a request to requestUrl: empty unless that URL
  // has the origin of the page the cookie came with.
  static wxString CookieFor(const UploadFileRecord& record, const wxString& requestUrl);
  bool RequestFileInfo(Lane& lane, UploadFileRecord& record);
  // After an answer that is no success: a 307 or 308 that may be followed
  // points post at its Location (true); anything else, or a refused
  // redirect, is the exchange's failure.
  bool FollowPostRedirect(HttpConnection& http, QuenPOST& post, int& hops);
  int UploadFile(Lane& lane, UploadFileRecord& record, bool resume);
  // Marks the file failed and tells the window.
  int FailFile(UploadFileRecord& record);
  // The file stopped part-way resumes at the next start.
  void EndStopped(UploadFileRecord& record);
  // The one place a file's status changes: the record takes it and the
  // window is told with a row.
  void Settle(UploadFileRecord& record, std::int32_t status, std::int64_t elapsedMs = 0,
              const wxString& rate = wxString());

  UploadWorkerHost& m_host;
  const std::int32_t m_pieceSize;
  const std::int32_t m_bufferSize;
  std::int64_t m_startMs = 0;
  // Files finished or in a lane's hands: no lane takes them again.
  std::mutex m_takeLock;
  std::set<std::int32_t> m_taken;
  // A lane was stopped with its file unfinished: the work goes on later.
  std::atomic<bool> m_workLeft{false};
};
