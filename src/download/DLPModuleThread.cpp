#include "download/DLPModuleThread.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "download/ContentRange.h"
#include "download/DownloadWorkerHost.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "net/Charset.h"
#include "net/HttpConnection.h"
#include "net/Redirect.h"
#include "net/UrlOrigin.h"
#include "os/files/FileIdentity.h"
#include "os/files/FreeSpace.h"
#include "os/files/PortableFileName.h"
#include "os/files/StartupLocations.h"
#include "os/files/SystemPath.h"
#include "platform/BrokerClient.h"
#include "platform/BrokerProtocol.h"
#include "ui/TransferRow.h"
#include "window/ProgressMeter.h"

namespace {

const char kAccept[] =
    "image/jpeg, application/x-ms-application, image/gif, application/xaml+xml, image/pjpeg, "
    "application/x-ms-xbap, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";
const char kCompleteAction[] = "_quendl_complete";
constexpr int kBrokerConnectAttempts = 3;
constexpr int kBrokerConnectPauseMs = 500;
constexpr int kPartialContent = 206;
constexpr int kRangeNotSatisfiable = 416;

// The process-wide broker client outlives every worker: the stop test a
// worker gives it goes when that worker's body ends.
class BrokerStopTest {
public:
  BrokerStopTest(BrokerClient* broker, std::function<bool()> test) : m_broker(broker) {
    if (m_broker) m_broker->SetStopTest(std::move(test));
  }
  ~BrokerStopTest() {
    if (m_broker) m_broker->SetStopTest(nullptr);
  }
  BrokerStopTest(const BrokerStopTest&) = delete;
  BrokerStopTest& operator=(const BrokerStopTest&) = delete;

private:
  BrokerClient* m_broker;
};

std::int64_t LocalFileSize(const wxString& path) {
  if (!SystemPath::IsFile(path)) return 0;
  const wxULongLong size = wxFileName::GetSize(SystemPath::Of(path));
  return size == wxInvalidSize ? 0 : static_cast<std::int64_t>(size.GetValue());
}

}  // namespace

DLPModuleThread::DLPModuleThread(wxEvtHandler* window, DownloadWorkerHost& host, bool useBroker)
    : TransferWorker(window), m_host(host), m_useBroker(useBroker) {}

DLPModuleThread::~DLPModuleThread() = default;

bool DLPModuleThread::RelativeSavePath(const wxString& name, wxString& relative) {
  wxString n = name;
  // The system reads a path only up to a NUL: "..\0x" would name the parent.
  if (n.find(wxUniChar(0)) != wxString::npos) return false;
  n.Replace("\\", "/");
  if (n.empty() || n[0] == '/') return false;
  wxString out;
  wxStringTokenizer parts(n, "/", wxTOKEN_STRTOK);
  while (parts.HasMoreTokens()) {
    const wxString part = parts.GetNextToken();
    if (part == ".") continue;
    // "..", and every hidden name: dot-files and dot-folders hold what
    // programs and shells read at their start (.config/autostart, .bashrc).
    if (part.StartsWith(".")) return false;
    // Windows would write a device, a stream ("C:x" names a drive) or a file
    // of another name; refused on every system alike.
    if (!PortableFileName::IsPortable(part)) return false;
    if (!out.empty()) out += "/";
    out += part;
  }
  if (out.empty()) return false;
  relative = out;
  return true;
}

bool DLPModuleThread::BuildSavePath(const wxString& folder, const wxString& name, wxString& path) {
  wxString relative;
  if (!RelativeSavePath(name, relative)) return false;
  wxString base = folder;
  while (base.length() > 1 && base.EndsWith("/")) base.RemoveLast();
  const wxString whole = base.EndsWith("/") ? base + relative : base + "/" + relative;
  // Whatever the folder, nothing lands where the system starts programs.
  if (StartupLocations::Holds(whole)) return false;
  path = whole;
  return true;
}

wxString DLPModuleThread::RequestUrl(const wxString& url, const wxString& charset) {
  const std::unique_ptr<wxMBConv> conv = Charset::ForName(charset);
  bool ok = false;
  const std::string bytes = Charset::ToBytes(url, *conv, &ok);
  if (!ok) return url;
  const wxScopedCharBuffer utf8 = url.utf8_str();
  if (bytes == std::string(utf8.data(), utf8.length())) return url;
  // The connection sends text as UTF-8; other bytes survive only escaped,
  // and a server reads %XX back as the very byte.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x80) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return wxString::FromAscii(out.c_str());
}

void DLPModuleThread::RowApplied(int sequence) {
  {
    std::lock_guard<std::mutex> lock(m_gateLock);
    if (sequence == 0 || !m_unappliedRows.count(sequence)) return;
    // Rows are applied in the order they were posted.
    m_unappliedRows.erase(m_unappliedRows.begin(), m_unappliedRows.upper_bound(sequence));
  }
  m_gateOpened.notify_all();
}

void DLPModuleThread::ReleaseQuestions() {
  m_existsQuestion.Release();
  // Taken and dropped so a waiter between its check and its wait sees it.
  { std::lock_guard<std::mutex> lock(m_gateLock); }
  m_gateOpened.notify_all();
}

bool DLPModuleThread::WaitForGate() {
  std::unique_lock<std::mutex> lock(m_gateLock);
  // Rows other lanes post meanwhile are about files they hold.
  const int awaited = m_unappliedRows.empty() ? 0 : *m_unappliedRows.rbegin();
  m_gateOpened.wait(lock, [&] { return awaited == 0 || !m_unappliedRows.count(awaited) || ShouldEnd(); });
  return !ShouldEnd();
}

void DLPModuleThread::EndBetweenFiles() {
  // The window's rows may lag behind ours; our own statuses say what is left.
  DownloadFileRecord record;
  if (!m_host.NextFile(record, m_posted)) PostAllDone();
}

void DLPModuleThread::PostFileRow(DownloadFileRecord& record, std::int32_t status, const wxString& rate,
                                  std::int64_t elapsedMs) {
  record.status = status;
  {
    std::lock_guard<std::mutex> lock(m_takeLock);
    m_posted[record.index] = status;
  }
  TransferRowText row = RowOf(record, record.url, record.savePath, elapsedMs, rate);
  row.fileName = record.name;
  // Process-wide, so a row of an earlier worker never passes for one of ours.
  static std::atomic<int> lastSequence{0};
  // Numbered and posted under the lock, so the rows go out in number order.
  std::lock_guard<std::mutex> lock(m_gateLock);
  int sequence = ++lastSequence;
  if (sequence == 0) sequence = ++lastSequence;
  m_unappliedRows.insert(sequence);
  PostRow(row, /*withFileName=*/true, sequence);
}

bool DLPModuleThread::TakeFile(DownloadFileRecord& record) {
  std::lock_guard<std::mutex> lock(m_takeLock);
  // The other lanes' files read as moving while this one chooses.
  PostedStatuses hidden;
  for (std::int32_t index : m_inFlight) {
    const auto found = m_posted.find(index);
    hidden[index] = found == m_posted.end() ? -1 : found->second;
    m_posted[index] = STATUS_TRANSFERRING;
  }
  const bool found = m_host.NextFile(record, m_posted);
  for (const auto& entry : hidden) {
    if (entry.second < 0) m_posted.erase(entry.first);
    else m_posted[entry.first] = entry.second;
  }
  if (found) m_inFlight.insert(record.index);
  return found;
}

void DLPModuleThread::ReleaseFile(std::int32_t index) {
  std::lock_guard<std::mutex> lock(m_takeLock);
  m_inFlight.erase(index);
}

wxThread::ExitCode DLPModuleThread::Entry() {
  m_jobStartMs = NowMs();
  if (m_useBroker) {
    ListNetworkDrives(m_networkDrives);
    if (!m_broker) m_broker = &BrokerClient::Get();
  }
  const BrokerStopTest stopTest(m_useBroker ? m_broker : nullptr, [this] { return ShouldEnd(); });
  std::mutex endLock;
  bool betweenFiles = false, inFile = false;
  RunLanes([&](int lane) {
    const LaneEnd end = RunLane(lane);
    std::lock_guard<std::mutex> hold(endLock);
    betweenFiles = betweenFiles || end == LaneEnd::StoppedBetweenFiles;
    inFile = inFile || end == LaneEnd::StoppedInFile;
  });
  // A file left part-way: the work goes on later.
  if (inFile) return nullptr;
  if (betweenFiles) {
    EndBetweenFiles();
    return nullptr;
  }
  PostAllDone();
  return nullptr;
}

DLPModuleThread::LaneEnd DLPModuleThread::RunLane(int laneIndex) {
  Lane lane;
  lane.index = laneIndex;
  for (;;) {
    if (!WaitForGate()) return LaneEnd::StoppedBetweenFiles;
    DownloadFileRecord record;
    if (!TakeFile(record)) return LaneEnd::OutOfFiles;
    const bool settled = !ShouldEnd() && DownloadOne(lane, record);
    ClearLaneRate(laneIndex);
    ReleaseFile(record.index);
    if (!settled) return LaneEnd::StoppedInFile;
  }
}

bool DLPModuleThread::DownloadOne(Lane& lane, DownloadFileRecord& record) {
  lane.settings = m_host.GetJobSettingsForWorker(record.job);
  // Another lane writing the same path goes first; this file is then
  // decided as if it came after it.
  TargetClaim claim(*this);
  std::int32_t startStatus = record.status;
  bool resume = false;
  if (startStatus == STATUS_STOPPED && record.savePathChosen && !record.savePath.empty()) {
    // A "save as" file continues where its bytes went, whatever the folder.
    if (!claim.Claim(FileIdentity::CanonicalPath(record.savePath))) return false;
    resume = true;
  } else {
    // Never a request in clear for a file the job named otherwise.
    if (!UrlOrigin::IsWebUrl(record.url)) {
      m_host.MarkRefused(record.index, "ID_VELA_STR_REFUSED_SCHEME");
      PostFileRow(record, STATUS_FAILED, wxString(), 0);
      return true;
    }
    // Built from the folder of this start: a changed folder is where the
    // file goes now.
    wxString path;
    if (!BuildSavePath(m_host.GetSaveFolderForWorker(), record.name, path)) {
      // Nothing outside the save folder is ever created or written.
      m_host.MarkRefused(record.index, "ID_VELA_STR_REFUSED_NAME");
      PostFileRow(record, STATUS_FAILED, wxString(), 0);
      return true;
    }
    // Our bytes are in another folder: a file here is not ours to continue.
    if (startStatus == STATUS_STOPPED && !record.savePath.empty() && record.savePath != path)
      startStatus = STATUS_WAITING;
    record.savePath = path;
    record.savePathChosen = false;
    if (!claim.Claim(FileIdentity::CanonicalPath(path))) return false;
    if (startStatus == STATUS_STOPPED) {
      resume = true;
    } else if (SystemPath::IsFile(path)) {
      std::int32_t choice = m_host.GetExistingFileOptionForWorker();
      if (choice == EXISTING_ASK) {
        wxCommandEvent question = MakeTransferEvent(EVT_TRANSFER_FILE_EXISTS);
        SetTransferRecord(question, &record);
        const WorkerAnswer answer = AskInTurn(m_existsQuestion, question);
        if (answer.stopped) return false;
        choice = answer.code;
        if (choice == EXISTING_SAVE_AS) {
          if (answer.text.empty()) {
            choice = EXISTING_SKIP;
          } else {
            record.savePath = answer.text;
            record.savePathChosen = true;
            if (!claim.Claim(FileIdentity::CanonicalPath(record.savePath))) return false;
          }
        }
      }
      if (choice == EXISTING_SKIP || choice == EXISTING_CLOSED) {
        PostFileRow(record, STATUS_SKIPPED, wxString(), 0);
        return true;
      }
      resume = choice == EXISTING_RESUME;
    }
  }

  lane.claim = &claim;
  bool ownsFile = false;
  if (resume) Own(record, ownsFile);
  const int result = Download(lane, record, resume, ownsFile);
  if (result == DOWNLOAD_INCOMPLETE) return true;
  if (result == DOWNLOAD_DONE) {
    PostReport(record.index, kCompleteAction);
    return true;
  }
  if (result != DOWNLOAD_FAILED) return false;
  // Its file moves no bytes while the question is open.
  ClearLaneRate(lane.index);
  const WorkerAnswer answer = AskNetworkError();
  if (answer.stopped) {
    // Released by a Pause or close: a file that holds our bytes resumes.
    if (IsCancelRequested() && !IsStopRequested() && ownsFile)
      PostFileRow(record, STATUS_STOPPED, wxString(), 0);
    return false;
  }
  // A retry continues only bytes of our own; a file that was never
  // opened is decided again, so an unrelated file is never appended to.
  std::int32_t status = STATUS_FAILED;
  if (answer.code != ANSWER_GIVE_UP) status = ownsFile ? STATUS_STOPPED : startStatus;
  PostFileRow(record, status, wxString(), 0);
  return true;
}

void DLPModuleThread::Own(DownloadFileRecord& record, bool& ownsFile) {
  ownsFile = true;
  m_host.KeepSavePath(record.index, record.savePath, record.savePathChosen);
}

int DLPModuleThread::Failed(Lane& lane, DownloadFileRecord& record, bool ownsFile) {
  CloseTarget(lane);
  CloseBroker(lane);
  if (IsStopRequested()) return DOWNLOAD_STOPPED;
  if (IsCancelRequested()) {
    if (ownsFile) PostFileRow(record, STATUS_STOPPED, wxString(), 0);
    return DOWNLOAD_CANCELLED;
  }
  return DOWNLOAD_FAILED;
}

int DLPModuleThread::Done(Lane& lane, DownloadFileRecord& record) {
  CloseBroker(lane);
  PostFileRow(record, STATUS_DONE, wxString(), 0);
  return DOWNLOAD_DONE;
}

int DLPModuleThread::TooLarge(Lane& lane, DownloadFileRecord& record) {
  m_host.MarkRefused(record.index, "ID_VELA_STR_REFUSED_TOO_LARGE");
  return Incomplete(lane, record);
}

int DLPModuleThread::Incomplete(Lane& lane, DownloadFileRecord& record) {
  CloseTarget(lane);
  CloseBroker(lane);
  PostFileRow(record, STATUS_FAILED, wxString(), 0);
  return DOWNLOAD_INCOMPLETE;
}

int DLPModuleThread::Download(Lane& lane, DownloadFileRecord& record, bool resume, bool& ownsFile) {
  if (m_useBroker && !OpenBroker(lane)) return Failed(lane, record, ownsFile);
  const wxString& path = record.savePath;
  CreateFolders(path);
  if (ShouldEnd()) return Failed(lane, record, ownsFile);

  std::int64_t present = 0;
  if (resume) {
    present = LocalFileSize(path);
    record.done = present;
    // Complete on disk already; without a known size only the server can tell.
    if (record.size > 0 && present >= record.size) return Done(lane, record);
  } else {
    record.done = 0;
  }

  // Each attempt starts from the job's URL: a redirect's target (a signed
  // link) may have expired since.
  const wxString url = RequestUrl(record.url, record.charset);
  wxString target = url;
  int hops = 0;
  // Declared after its connection, the guard goes first.
  std::optional<ConnectionKeeper::Lease> lease;
  std::optional<ExchangeGuard> guard;
  bool success = false;
  for (int attempt = 0;; ++attempt) {
    guard.reset();
    lease.emplace(Keeper(), target, ConnectionKeeper::ForAttempt(attempt));
    guard.emplace(*this, **lease);
    if (!lease->Open(/*waitReady=*/true)) return Failed(lane, record, ownsFile);
    HttpConnection& http = **lease;
    http.SetHeader("Accept", kAccept);
    http.SetHeader("User-Agent", lane.settings.userAgent);
    // The job's cookie belongs to the job URL's server alone.
    if (!record.cookie.empty() && Redirect::SameOrigin(target, url)) http.SetHeader("Cookie", record.cookie);
    http.SetHeader("Cache-Control", "no-cache");
    if (lane.settings.useFileSizeQuery) http.SetFileSize(present);
    if (resume) http.SetHeader("Range", wxString::Format("bytes=%lld-", static_cast<long long>(present)));
    success = http.SendRequestHead(/*isGet=*/true) == 0 && http.ReadFinalResponse();
    if (!success && !ShouldEnd() && Redirect::IsFollowed(http.GetStatus(), /*isGet=*/true)) {
      wxString refusal;
      const wxString next = Redirect::Next(target, http.GetHeader("Location"), ++hops, refusal);
      if (next.empty()) {
        // Not a network failure: asking again would only meet it again.
        wxLogMessage("%s: refused %s", record.name, refusal);
        return Incomplete(lane, record);
      }
      target = next;
      // The new server's first request: a kept connection may serve it.
      attempt = -1;
      continue;
    }
    // A kept connection the server had closed: once more on a new one.
    if (success || attempt > 0 || ShouldEnd() || !lease->FailedIdle()) break;
  }
  HttpConnection& http = **lease;
  if (!success) {
    // Nothing lies past the bytes we hold: the file is whole when the size
    // the server names is what we hold (and what the job says). Any other
    // refusal is a failed attempt.
    std::int64_t total = -1;
    if (resume && http.GetStatus() == kRangeNotSatisfiable && !ShouldEnd() &&
        ParseUnsatisfiedRange(http.GetHeader("Content-Range"), total) && total == present &&
        (record.size <= 0 || total == record.size))
      return Done(lane, record);
    return Failed(lane, record, ownsFile);
  }

  // Where the body belongs: a 206 must start at the byte asked for; any
  // other success carries the whole file, which then starts afresh.
  std::int64_t offset = 0;
  std::int64_t rangeLength = -1;
  if (http.GetStatus() == kPartialContent) {
    std::int64_t first = 0, last = 0, total = 0;
    if (!ParseContentRange(http.GetHeader("Content-Range"), first, last, total) || first != present)
      return Failed(lane, record, ownsFile);
    // A range of a file of another size cannot finish this one (nor belong
    // after the bytes it holds).
    if (record.size > 0 && total != record.size) return Incomplete(lane, record);
    offset = first;
    rangeLength = last - first + 1;
  }

  // How the body ends: by its length, by its last chunk, or (HTTP/1.1
  // without either) by the connection's close, which counts only when
  // exactly the bytes still missing came.
  using Framing = HttpConnection::Framing;
  const Framing framing = http.GetFraming();
  std::int64_t remaining = 0;
  if (framing == Framing::Length) {
    if (!ParseDecimal(http.GetHeader("Content-Length"), remaining)) return Failed(lane, record, ownsFile);
    if (rangeLength >= 0 && remaining != rangeLength) return Failed(lane, record, ownsFile);
    // Known short before a byte: whatever the file holds stays.
    if (record.size > 0 && offset + remaining < record.size) return Incomplete(lane, record);
  } else if (framing == Framing::Close && record.size > 0) {
    remaining = rangeLength >= 0 ? rangeLength : record.size;
  } else if (framing != Framing::Chunked) {
    // Without a size nothing tells a whole body from a cut one; a coding
    // never asked for hands over bytes that are not the file's.
    return Failed(lane, record, ownsFile);
  }

  // A job that names no size gets at most the disk's free room less a
  // reserve: a server that never ends its body cannot fill the disk.
  std::int64_t ceiling = -1;
  if (record.size <= 0) {
    const std::int64_t room = FreeSpace::Of(wxFileName(path).GetPath());
    if (room >= 0) ceiling = std::max<std::int64_t>(0, room - kKeepFreeBytes);
  }
  auto pastCeiling = [&](std::int64_t bytes) { return ceiling >= 0 && bytes > ceiling; };
  if (framing == Framing::Length && pastCeiling(remaining)) return TooLarge(lane, record);

  // The file is opened with the first byte that arrives, so an answer that
  // fails before any leaves the local file as it was.
  bool opened = false;
  auto openTarget = [&] {
    if (opened) return true;
    if (!OpenTarget(lane, path, offset)) return false;
    opened = true;
    record.done = offset;
    Own(record, ownsFile);
    return true;
  };

  const std::int64_t block =
      std::min<std::int64_t>(lane.settings.blockSize > 0 ? lane.settings.blockSize : DownloadJobSettings::kDefaultBlockSize,
                             static_cast<std::int64_t>(BrokerProtocol::kDataBlockSize));
  std::vector<char> buffer;
  ProgressMeter meter(NowMs());
  bool firstChunk = true;
  std::int64_t chunkLeft = 0;
  std::int64_t bodyBytes = 0;
  // Every byte of the body is here; what may follow (the last chunk, the
  // close) adds none. A stop that comes now leaves a whole file, not a stopped one.
  auto lastByteIn = [&] {
    if (framing == Framing::Chunked) {
      if (chunkLeft != 0) return false;
      if (rangeLength >= 0) return bodyBytes == rangeLength;
      return record.size > 0 && offset + bodyBytes == record.size;
    }
    return remaining == 0;
  };
  for (;;) {
    if (ShouldEnd()) {
      if (!lastByteIn()) return Failed(lane, record, ownsFile);
      break;
    }
    std::int64_t want = 0;
    if (framing == Framing::Chunked) {
      if (chunkLeft == 0) {
        const int size = http.ReadChunkSize(firstChunk);
        firstChunk = false;
        // An unreadable size line or a connection that ends is no last chunk.
        if (size < 0) return Failed(lane, record, ownsFile);
        if (size == 0) break;
        // A range's body never holds more than the range.
        if (rangeLength >= 0 && bodyBytes + size > rangeLength) return Failed(lane, record, ownsFile);
        chunkLeft = size;
      }
      want = std::min(chunkLeft, block);
    } else if (remaining == 0) {
      if (framing == Framing::Close) {
        // The close must come now: one more byte and the body is not the file.
        char extra = 0;
        if (http.ReceiveSome(&extra, 1) != 0) return Failed(lane, record, ownsFile);
      } else {
        http.SetBodyRead();
      }
      break;
    } else {
      want = std::min(remaining, block);
    }
    buffer.resize(static_cast<std::size_t>(want));
    int got = 0;
    if (framing == Framing::Close) {
      // 0: closed before the last byte, a cut like any other.
      got = http.ReceiveSome(buffer.data(), static_cast<int>(want));
    } else if (http.Receive(buffer.data(), static_cast<int>(want)) == 0) {
      got = http.GetLastCount();
    }
    if (got > 0 && pastCeiling(bodyBytes + got)) return TooLarge(lane, record);
    if (got <= 0 || !openTarget() || !WriteTarget(lane, buffer.data(), static_cast<std::size_t>(got)))
      return Failed(lane, record, ownsFile);
    record.done += got;
    bodyBytes += got;
    if (framing == Framing::Chunked) chunkLeft -= got;
    else remaining -= got;
    meter.Add(got);
    const std::int64_t now = NowMs();
    wxString rate;
    if (meter.Tick(now, rate))
      PostFileRow(record, STATUS_TRANSFERRING, SummedRate(lane.index, rate, meter.LastRate(), now),
                  now - m_jobStartMs);
  }
  // A whole body short of the job's size is not the file; with no size the
  // body's own framing decides, and a range's body is the whole range.
  if (record.size > 0 && offset + bodyBytes < record.size) return Incomplete(lane, record);
  if (rangeLength >= 0 && bodyBytes != rangeLength) return Failed(lane, record, ownsFile);
  if (!openTarget()) return Failed(lane, record, ownsFile);
  if (!CloseTarget(lane)) return Failed(lane, record, ownsFile);
  return Done(lane, record);
}

bool DLPModuleThread::OpenBroker(Lane& lane) {
  std::lock_guard<std::mutex> hold(m_brokerUse);
  BrokerClient& b = *m_broker;
  if (!b.IsBrokerRunning() && !b.LaunchBroker()) return false;
  if (!b.IsConnected() && !b.Connect(kBrokerConnectAttempts, kBrokerConnectPauseMs)) {
    b.Disconnect();
    return false;
  }
  lane.brokerHeld = true;
  ++m_brokerUsers;
  return true;
}

void DLPModuleThread::CloseBroker(Lane& lane) {
  if (!m_useBroker || !m_broker) return;
  std::lock_guard<std::mutex> hold(m_brokerUse);
  if (lane.brokerHeld) {
    lane.brokerHeld = false;
    --m_brokerUsers;
  }
  if (m_brokerUsers == 0) m_broker->Disconnect();
}

void DLPModuleThread::CreateFolders(const wxString& filePath) {
  const wxString folder = wxFileName(filePath).GetPath();
  if (folder.empty() || SystemPath::IsFolder(folder)) return;
  // Each level from the top, in the system's own form: /a, /a/b or Z:\a,
  // Z:\a\b. Failures show when the file is opened.
  const wxFileName whole = wxFileName::DirName(folder);
  wxFileName level = whole;
  while (level.GetDirCount() > 0) level.RemoveLastDir();
  for (const wxString& dir : whole.GetDirs()) {
    level.AppendDir(dir);
    const wxString prefix = level.GetPath();
    if (SystemPath::IsFolder(prefix)) continue;
    if (!m_useBroker) {
      SystemPath::MakeFolder(prefix);
      continue;
    }
    const wxString networkPath = ToNetworkPath(prefix, m_networkDrives);
    m_broker->CreateFolder(&networkPath);
  }
}

bool DLPModuleThread::OpenTarget(Lane& lane, const wxString& path, std::int64_t offset) {
  lane.fileOffset = offset;
  // Held by the file's identity too: another spelling of a path another
  // lane writes waits for it instead of writing between its bytes.
  return lane.claim->OpenHeld(path, [&] { return OpenTargetNow(lane, path, offset); });
}

bool DLPModuleThread::OpenTargetNow(Lane& lane, const wxString& path, std::int64_t offset) {
  if (!m_useBroker) {
    // Only a file on disk: a FIFO would hold the worker, a device swallow
    // the bytes of a file then marked done.
    const std::string bytes(path.utf8_str());
    if (!lane.file.Open(bytes, offset > 0 ? WritableFile::Mode::OpenExisting : WritableFile::Mode::CreateOrOpen))
      return false;
    // Appending is right only when the file still ends where the range starts.
    if (offset > 0) return lane.file.Length() == offset;
    return lane.file.Truncate(0);
  }
  lane.brokerPath = ToNetworkPath(path, m_networkDrives);
  const int code = m_broker->OpenFile(&lane.brokerPath,
                                      offset > 0 ? BrokerClient::kOpenExisting : BrokerClient::kCreateAlways,
                                      offset, 0, lane.brokerFile);
  if (code != BrokerClient::kSuccess || !lane.brokerFile.IsOpen()) {
    lane.brokerFile = BrokerClient::File();
    return false;
  }
  return true;
}

bool DLPModuleThread::WriteTarget(Lane& lane, const void* data, std::size_t count) {
  if (!m_useBroker) {
    if (!lane.file.WriteAt(lane.fileOffset, data, count)) return false;
    lane.fileOffset += static_cast<std::int64_t>(count);
    return true;
  }
  const int code = m_broker->WriteData(lane.brokerFile, data, static_cast<std::uint32_t>(count), lane.fileOffset);
  if (code != BrokerClient::kSuccess) return false;
  lane.fileOffset += static_cast<std::int64_t>(count);
  return true;
}

bool DLPModuleThread::CloseTarget(Lane& lane) {
  if (!m_useBroker) return lane.file.Close();
  if (!lane.brokerFile.IsOpen()) return true;
  const int code = m_broker->CloseFile(lane.brokerFile, &lane.brokerPath);
  lane.brokerFile = BrokerClient::File();
  return code == BrokerClient::kSuccess;
}
