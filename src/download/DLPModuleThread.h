// The download worker: takes the window's waiting files in list order (one
// per lane, several lanes at once when the job asks), decides about files
// that exist already, fetches each with one GET per attempt (a byte range
// when it continues a file), writes it directly or through the file-service
// broker, and tells the window with transfer events.
//
// A file is marked done only when its whole body arrived as the response
// framed it and, when the job names a size, the file then holds that many
// bytes; bytes are added to a partial file only when the server confirmed
// the offset they belong at, and an answer that fails before its first
// byte leaves the local file as it was.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include <wx/string.h>

#include "download/DownloadFileRecord.h"
#include "download/DownloadJobSettings.h"
#include "download/DownloadWorkerHost.h"
#include "hostlink/WorkerQuestion.h"
#include "os/files/WritableFile.h"
#include "platform/BrokerClient.h"
#include "platform/NetworkDrives.h"
#include "window/TransferWorker.h"

class HttpConnection;
class wxEvtHandler;

// Result of one attempt at one file.
enum DownloadResult : int {
  DOWNLOAD_DONE = 1000,
  DOWNLOAD_FAILED = 1001,     // broker, connection, status, framing, local file
  DOWNLOAD_STOPPED = 1002,    // the window is going away
  DOWNLOAD_CANCELLED = 1003,  // Pause, Remove or closing
  // The server's whole answer is shorter than the job's file (or a range of
  // a file of another size): failed without the network question, since a
  // retry would get the same answer.
  DOWNLOAD_INCOMPLETE = 1004,
};

class DLPModuleThread : public TransferWorker {
public:
  // useBroker: write every folder and file through the file-service broker
  // (the window passes IsVistaOrLater()).
  // A download whose job names no size stops, failed, before the disk of
  // its folder has less than this left (as the disk stood at its start).
  static constexpr std::int64_t kKeepFreeBytes = 64LL * 1024 * 1024;

  DLPModuleThread(wxEvtHandler* window, DownloadWorkerHost& host, bool useBroker);
  ~DLPModuleThread() override;

  // GUI thread: the window has applied the row posted with this sequence
  // (the row event's number), and every row posted before it. A lane that
  // waits at the gate waits for the latest row posted when it came: an
  // older one applied late would let it read a status changed since, and
  // take a finished file again.
  void RowApplied(int sequence);
  // GUI thread: the existing-file answer; false when nothing waits for it.
  bool AnswerFileExists(int code, const wxString& path) { return m_existsQuestion.Answer(code, path); }
  const WorkerQuestion& GetExistsQuestion() const { return m_existsQuestion; }

  // Before Run: another broker client than the process-wide one (tests).
  void SetBrokerClient(BrokerClient* broker) { m_broker = broker; }

  // A job name as a path below the save folder, "/" separated, without "."
  // elements. False when the name would reach outside the folder (an
  // absolute path, a drive prefix, or nothing left but separators and
  // "."), holds an element that starts with a dot (".." included) or one
  // that Windows reads as a device, a stream or another name
  // (PortableFileName).
  static bool RelativeSavePath(const wxString& name, wxString& relative);
  // The save path of a job name in folder: false as above, or when the
  // path lies where the system starts programs (StartupLocations).
  static bool BuildSavePath(const wxString& folder, const wxString& name, wxString& path);
  // The URL as the request carries it: in the file's charset, with bytes
  // that are not ASCII percent-encoded (unchanged when that charset's bytes
  // are the UTF-8 the connection sends anyway).
  static wxString RequestUrl(const wxString& url, const wxString& charset);

protected:
  ExitCode Entry() override;
  // A stop or cancel also opens the row gate's wait.
  void ReleaseQuestions() override;

private:
  // The file one lane moves and what it writes to.
  struct Lane {
    int index = 0;
    DownloadJobSettings settings;
    WritableFile file;
    // Bound to the broker connection that opened it: a lane's file of a
    // connection another lane has replaced since is written no more.
    BrokerClient::File brokerFile;
    wxString brokerPath;
    std::int64_t fileOffset = 0;
    // This lane counts among the broker connection's users.
    bool brokerHeld = false;
    // The claim of the file the lane moves now, which the open goes through.
    TargetClaim* claim = nullptr;
  };
  // How a lane ended.
  enum class LaneEnd { OutOfFiles, StoppedBetweenFiles, StoppedInFile };

  LaneEnd RunLane(int laneIndex);
  // One file taken: false when a stop ended the lane with the file left.
  bool DownloadOne(Lane& lane, DownloadFileRecord& record);
  // The first waiting or stopped file in list order that no lane holds,
  // now held by the caller; false when none is left.
  bool TakeFile(DownloadFileRecord& record);
  void ReleaseFile(std::int32_t index);
  // Waits until the window applied the last row; false when told to end.
  bool WaitForGate();
  // A stop or cancel between two files: the work has ended when no file is
  // left, and its end is posted as at any end.
  void EndBetweenFiles();
  // One attempt. ownsFile becomes true once the local file holds our bytes
  // (resumed or opened for writing by this attempt).
  int Download(Lane& lane, DownloadFileRecord& record, bool resume, bool& ownsFile);
  // The end of a failed attempt: 1001, or the stop/cancel that caused it.
  int Failed(Lane& lane, DownloadFileRecord& record, bool ownsFile);
  // The end of a file that is whole on disk: 3004, reported by the caller.
  int Done(Lane& lane, DownloadFileRecord& record);
  // The end of an answer that cannot make the whole file: 3003, bytes as
  // they are.
  int Incomplete(Lane& lane, DownloadFileRecord& record);
  // The end of a sizeless body that would leave the disk nearly full:
  // failed as incomplete, the row saying why.
  int TooLarge(Lane& lane, DownloadFileRecord& record);
  // The local file now holds the record's bytes: the window keeps its path.
  void Own(DownloadFileRecord& record, bool& ownsFile);
  void PostFileRow(DownloadFileRecord& record, std::int32_t status, const wxString& rate,
                   std::int64_t elapsedMs);

  // The broker connection is one for all lanes: the last lane to let go
  // of it disconnects.
  bool OpenBroker(Lane& lane);
  void CloseBroker(Lane& lane);
  void CreateFolders(const wxString& filePath);
  bool OpenTarget(Lane& lane, const wxString& path, std::int64_t offset);
  bool OpenTargetNow(Lane& lane, const wxString& path, std::int64_t offset);
  bool WriteTarget(Lane& lane, const void* data, std::size_t count);
  bool CloseTarget(Lane& lane);

  DownloadWorkerHost& m_host;
  const bool m_useBroker;
  BrokerClient* m_broker = nullptr;
  std::mutex m_brokerUse;
  int m_brokerUsers = 0;  // guarded by m_brokerUse
  NetworkDriveList m_networkDrives;
  std::int64_t m_jobStartMs = 0;
  // Rows posted and not yet applied by the window, by sequence.
  std::set<int> m_unappliedRows;  // guarded by m_gateLock
  std::mutex m_gateLock;
  std::condition_variable m_gateOpened;
  // Our last posted status of each file, and the files in a lane's hands.
  std::mutex m_takeLock;
  PostedStatuses m_posted;          // guarded by m_takeLock
  std::set<std::int32_t> m_inFlight;  // guarded by m_takeLock
  WorkerQuestion m_existsQuestion{EXISTING_CLOSED};
};
