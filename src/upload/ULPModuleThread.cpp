#include "upload/ULPModuleThread.h"

#include <algorithm>
#include <vector>

#include <wx/file.h>
#include <wx/log.h>

#include "hostlink/HostLink.h"
#include "hostlink/JobValue.h"
#include "net/HttpConnection.h"
#include "net/QuenPOST.h"
#include "net/Redirect.h"
#include "net/UrlOrigin.h"
#include "os/files/NetworkPath.h"
#include "os/files/ReadOnlyFile.h"
#include "os/files/SystemPath.h"
#include "upload/UploadJob.h"
#include "upload/UploadJobSettings.h"
#include "window/ProgressMeter.h"

namespace {
const char* const kCompleteAction = "_quenul_complete";
const char* const kAcceptedCode = "0000";
const char* const kDefaultCharset = "Default";

// Tags an attachFile answer may carry besides "code"; the result tags make
// the per-file report.
const char* const kUploadTags[] = {"file_offset",     "message_type",      "user_msg",
                                   "error_msg",       "file_progress",     "file_session",
                                   "file_index",      "file_origfilename", "file_savefilename",
                                   "file_filesize",   "file_folder",       "file_clientpath",
                                   "file_savepath"};
const char* const kFileInfoTags[] = {"file_offset", "file_name", "file_path"};

wxString Digits(std::int64_t value) { return wxString::Format("%lld", static_cast<long long>(value)); }

// Sends bytes; nothing to send is no failure.
bool SendBytes(HttpConnection& http, const char* data, std::size_t length) {
  if (length == 0) return true;
  return http.Send(data, static_cast<int>(length)) == 0;
}

// The job's extra fields, which both requests carry after their own.
void AddPostData(QuenPOST& post, const std::vector<std::pair<wxString, wxString>>& postData) {
  for (const auto& pair : postData) post.AddField(pair.first, pair.second);
}
}  // namespace

ULPModuleThread::ULPModuleThread(wxEvtHandler* window, UploadWorkerHost& host,
                                 std::int32_t pieceSize, std::int32_t bufferSize)
    : TransferWorker(window), m_host(host),
      m_pieceSize(pieceSize > 0 ? pieceSize : UploadJobSettings::kDefaultPieceSize),
      m_bufferSize(bufferSize > 0 ? std::min(bufferSize, kMaxBufferSize)
                                  : UploadJobSettings::kDefaultFileBufferSize) {}

// --- Answers -------------------------------------------------------------------

bool ULPModuleThread::ExtractTag(const wxString& text, const wxString& name, wxString& value) {
  const wxString opening = "<" + name + ">";
  const wxString closing = "</" + name + ">";
  const std::size_t a = text.find(opening);
  const std::size_t b = text.find(closing);
  if (a == wxString::npos || b == wxString::npos) return false;
  const std::size_t start = a + opening.length();
  value = b >= start ? text.substr(start, b - start) : text.substr(start);
  return true;
}

wxString ULPModuleThread::Lookup(const AnswerTable& table, const wxString& name) {
  const auto found = table.find(name.Lower());
  return found == table.end() ? wxString() : found->second;
}

bool ULPModuleThread::ParseAnswer(const wxString& text, AnswerKind kind, AnswerTable& table) {
  wxString value;
  if (kind == AnswerKind::FileInfo) {
    table.clear();
    for (const char* tag : kFileInfoTags) {
      if (!ExtractTag(text, tag, value)) return false;
      table[wxString(tag).Lower()] = value;
    }
    return true;
  }
  if (!ExtractTag(text, "code", value)) return false;
  table["code"] = value;
  for (const char* tag : kUploadTags)
    if (ExtractTag(text, tag, value)) table[wxString(tag).Lower()] = value;
  return true;
}

std::int64_t ULPModuleThread::PieceContentLength(const QuenPOSTBase& post, std::int64_t piece) {
  std::int64_t total = 0;
  for (const PostPart& part : post.Parts()) {
    total += part.GetHeaderByteCount();
    total += part.IsFile() ? piece : static_cast<std::int64_t>(part.GetValueBytes().size());
    total += 2;
  }
  if (!post.Parts().empty()) total += static_cast<std::int64_t>(post.GetClosingBoundaryBytes().size());
  return total;
}

// --- Thread body -----------------------------------------------------------------

wxThread::ExitCode ULPModuleThread::Entry() {
  m_startMs = NowMs();
  RunLanes([this](int lane) { RunLane(lane); });
  // Every lane out of files: the work has ended, even when a stop came just
  // after the last one, and the final report is due.
  if (!m_workLeft) PostAllDone();
  return 0;
}

void ULPModuleThread::RunLane(int laneIndex) {
  Lane lane;
  lane.index = laneIndex;
  for (;;) {
    UploadFileRecord record;
    {
      std::lock_guard<std::mutex> hold(m_takeLock);
      if (!m_host.NextFile(record, m_taken)) break;
      m_taken.insert(record.index);
    }
    // Files of one name for one server folder go one after another; names
    // that differ only in letter case are one file on some servers.
    TargetClaim claim(*this);
    const bool settled = !ShouldEnd() &&
                         claim.Claim((record.action + "\n" + record.targetPath + "\n" +
                                      UploadJob::DisplayName(record.path))
                                         .Lower()) &&
                         UploadOne(lane, record);
    ClearLaneRate(laneIndex);
    // Stopped part-way, or before the file began: it is left, so the work
    // goes on later.
    if (!settled) {
      m_workLeft = true;
      break;
    }
  }
}

bool ULPModuleThread::CanBeSent(const UploadFileRecord& record) {
  // Never a request in clear for a file the job named otherwise.
  if (!UrlOrigin::IsWebUrl(QuenPOSTBase::ResolveUrl(record.action, record.url))) return false;
  // Not even looked at: a share's server would get the user's credentials.
  if (NetworkPath::IsNetwork(record.path)) return false;
  wxLogNull quiet;
  if (SystemPath::IsFolder(record.path)) return true;
  // Only a regular file: a FIFO or a device would block or never end.
  if (!SystemPath::IsFile(record.path)) return false;
  wxFile file;
  return file.Open(SystemPath::Of(record.path), wxFile::read) && file.Length() == record.size;
}

bool ULPModuleThread::UploadOne(Lane& lane, UploadFileRecord& record) {
  if (!CanBeSent(record)) {
    FailFile(record);
    return true;
  }
  // Refusals of the piece now due.
  int refusals = 0;
  // One piece is sent again after a kept connection failed, without asking
  // the user; a second failure counts like any other.
  bool keptClosedRetried = false;
  for (;;) {
    const bool answered = RequestFileInfo(lane, record);
    if (ShouldEnd()) {
      EndStopped(record);
      return false;
    }
    int result = UPLOAD_SEND_FAILED;
    if (answered) {
      if (SystemPath::IsFolder(record.path)) {
        Settle(record, STATUS_DONE);
        return true;
      }
      const std::int64_t offset = JobInt64(Lookup(lane.answers, "file_offset"));
      result = UploadFile(lane, record, record.status == STATUS_STOPPED || offset > 0);
      if (lane.pieceAccepted) {
        refusals = 0;
        keptClosedRetried = false;
      }
    }
    lane.newConnection = false;
    if (result == UPLOAD_KEPT_CLOSED) {
      if (!keptClosedRetried && !ShouldEnd()) {
        keptClosedRetried = true;
        // The once-more attempt (getFileInfo, then the piece) never takes a
        // kept connection.
        lane.newConnection = true;
        // Continues where the server says, under the same server name.
        Settle(record, STATUS_STOPPED);
        continue;
      }
      result = UPLOAD_SEND_FAILED;
    }
    switch (result) {
      case UPLOAD_DONE:
        PostReport(record.index, kCompleteAction);
        return true;
      case UPLOAD_FILE_FAILED:
        return true;
      case UPLOAD_STOPPED:
        EndStopped(record);
        return false;
      case UPLOAD_SEND_FAILED: {
        if (ShouldEnd()) {
          EndStopped(record);
          return false;
        }
        // Its file moves no bytes while the question is open.
        ClearLaneRate(lane.index);
        const WorkerAnswer answer = AskNetworkError();
        if (answer.stopped) {
          EndStopped(record);
          return false;
        }
        if (answer.code == ANSWER_GIVE_UP) {
          FailFile(record);
          return true;
        }
        // Asked again at once; the server tells where to go on.
        Settle(record, STATUS_STOPPED);
        break;
      }
      default:
        if (ShouldEnd()) {
          EndStopped(record);
          return false;
        }
        if (++refusals >= kMaxAttempts) {
          FailFile(record);
          return true;
        }
        // Asked again at once, as after a retry.
        Settle(record, STATUS_STOPPED);
        break;
    }
  }
}

int ULPModuleThread::FailFile(UploadFileRecord& record) {
  Settle(record, STATUS_FAILED);
  return UPLOAD_FILE_FAILED;
}

void ULPModuleThread::EndStopped(UploadFileRecord& record) {
  // A window that is going away reads nothing more.
  if (IsStopRequested()) return;
  Settle(record, STATUS_STOPPED);
}

void ULPModuleThread::Settle(UploadFileRecord& record, std::int32_t status, std::int64_t elapsedMs,
                             const wxString& rate) {
  record.status = status;
  PostRow(RowOf(record, record.url, record.path, elapsedMs, rate), /*withFileName=*/false);
}

// --- Redirects -------------------------------------------------------------------

wxString ULPModuleThread::CookieFor(const UploadFileRecord& record, const wxString& requestUrl) {
  // The cookie came with the page: an action on another site never gets it.
  return UrlOrigin::Same(record.url, requestUrl) ? record.cookie : wxString();
}

bool ULPModuleThread::FollowPostRedirect(HttpConnection& http, QuenPOST& post, int& hops) {
  if (ShouldEnd() || !Redirect::IsFollowed(http.GetStatus(), /*isGet=*/false)) return false;
  wxString refusal;
  const wxString next = Redirect::Next(post.GetURL(), http.GetHeader("Location"), ++hops, refusal);
  if (next.empty()) {
    wxLogMessage("upload: refused %s", refusal);
    return false;
  }
  post.SetURL(next, wxString());
  return true;
}

// --- getFileInfo -----------------------------------------------------------------

bool ULPModuleThread::RequestFileInfo(Lane& lane, UploadFileRecord& record) {
  // One file never takes another's server name from an old answer.
  lane.answers.clear();
  const UploadRequestSettings settings = m_host.GetRequestSettings(record.job);
  const wxString fileName = UploadJob::DisplayName(record.path);

  QuenPOST post;
  post.SetURL(record.action, record.url);
  if (record.charset != kDefaultCharset) post.SetCharset(record.charset);
  post.AddField("_action", "getFileInfo");
  post.AddField("_filename", fileName);
  post.AddField("_filesize", Digits(record.size));
  post.AddField("_folder", record.targetPath);
  if (settings.resume) post.AddField("_newname", fileName);
  else if (record.status == STATUS_STOPPED && !record.serverName.empty())
    post.AddField("_newname", record.serverName);
  AddPostData(post, m_host.GetPostData(record.job));

  bool ok = false;
  int hops = 0;
  for (int attempt = 0;; ++attempt) {
    ConnectionKeeper::Lease http(Keeper(), post.GetURL(),
                                 lane.newConnection ? ConnectionKeeper::Reuse::Never
                                                    : ConnectionKeeper::ForAttempt(attempt));
    ExchangeGuard guard(*this, *http);
    if (!http.Open(true)) return false;
    post.SetPostHeaders(*http, post.GetBoundary(), CookieFor(record, post.GetURL()), settings.userAgent,
                        post.GetContentLength());
    bool sent = http->SendRequestHead(false) == 0;
    for (const PostPart& part : post.Parts()) {
      if (!sent) break;
      sent = SendBytes(*http, part.GetHeaderBytes(), static_cast<std::size_t>(part.GetHeaderByteCount()));
      post.SetFieldIndex(part.GetFieldIndex());
      sent = sent && SendBytes(*http, part.GetValueBytes().data(), part.GetValueBytes().size()) &&
             SendBytes(*http, "\r\n", 2);
    }
    const std::string closing = post.GetClosingBoundaryBytes();
    sent = sent && SendBytes(*http, closing.data(), closing.size());
    if (sent && http->IsResponseOk())
      ok = ParseAnswer(http->ReadBody(record.charset), AnswerKind::FileInfo, lane.answers);
    else if (sent && FollowPostRedirect(*http, post, hops)) {
      attempt = -1;
      continue;
    }
    // A kept connection the server had closed: once more on a new one.
    if (ok || attempt > 0 || ShouldEnd() || !http.FailedIdle()) break;
  }
  if (record.serverName.empty()) {
    const wxString name = Lookup(lane.answers, "file_name");
    if (!name.empty()) {
      m_host.SetServerName(record, name);
      record.serverName = name;
    }
  }
  return ok;
}

// --- attachFile ------------------------------------------------------------------

int ULPModuleThread::UploadFile(Lane& lane, UploadFileRecord& record, bool resume) {
  lane.pieceAccepted = false;
  // A file that cannot be read in full is never sent with made-up bytes.
  wxLogNull quiet;
  if (!SystemPath::IsFile(record.path)) return FailFile(record);
  ReadOnlyFile file;
  if (!file.Open(record.path) || file.Length() != record.size) return FailFile(record);

  const wxString serverFileName = Lookup(lane.answers, "file_name");
  std::int64_t offset = 0;
  if (resume) {
    offset = JobInt64(Lookup(lane.answers, "file_offset"));
    // More than the file holds, or less than nothing, is not the head of this file.
    if (offset < 0 || offset > record.size) return FailFile(record);
  }
  std::int64_t remaining = record.size - offset;
  record.done = offset;

  const UploadRequestSettings settings = m_host.GetRequestSettings(record.job);
  QuenPOST post;
  if (record.charset != kDefaultCharset) post.SetCharset(record.charset);
  post.SetURL(record.action, record.url);
  post.AddField("_action", "attachFile");
  post.AddField("_filename", serverFileName);
  post.AddField("_filesize", Digits(record.size));
  post.AddField("_folder", record.targetPath);
  post.AddFile("_file", record.path);
  AddPostData(post, m_host.GetPostData(record.job));
  const std::string closing = post.GetClosingBoundaryBytes();

  ProgressMeter meter(NowMs());
  int hops = 0;
  for (;;) {
    const std::int64_t piece = std::max<std::int64_t>(0, std::min<std::int64_t>(remaining, m_pieceSize));
    ConnectionKeeper::Lease lease(Keeper(), post.GetURL(),
                                  lane.newConnection ? ConnectionKeeper::Reuse::Never
                                                     : ConnectionKeeper::Reuse::Allowed);
    HttpConnection& http = *lease;
    ExchangeGuard guard(*this, http);
    if (!lease.Open(true)) return UPLOAD_SEND_FAILED;
    // Before any answer on a kept connection, the server may have closed it
    // idle: whether the piece went in, only getFileInfo tells.
    auto sendFailed = [&] { return lease.FailedIdle() && !ShouldEnd() ? UPLOAD_KEPT_CLOSED : UPLOAD_SEND_FAILED; };
    post.SetPostHeaders(http, post.GetBoundary(), CookieFor(record, post.GetURL()), settings.userAgent,
                        Digits(PieceContentLength(post, piece)));
    // The bytes around the file's go out in one send before and one after
    // them: the head with the parts up to the file's header, then the rest.
    std::string pending;
    if (!http.BuildRequestHead(false, pending)) return UPLOAD_SEND_FAILED;

    std::int64_t pieceSent = 0;
    for (const PostPart& part : post.Parts()) {
      pending.append(part.GetHeaderBytes(), static_cast<std::size_t>(part.GetHeaderByteCount()));
      if (part.IsFile()) {
        if (!SendBytes(http, pending.data(), pending.size())) return sendFailed();
        pending.clear();
        for (;;) {
          if (ShouldEnd()) return UPLOAD_STOPPED;
          const std::int64_t n = std::min<std::int64_t>(piece - pieceSent, kSendStep);
          if (n <= 0) break;
          switch (http.SendFileSpan(file, offset + pieceSent, n)) {
            case FileSpanResult::Sent: break;
            case FileSpanResult::SendFailed: return sendFailed();
            // The file shrank under us: what the server got is cut, not padded.
            case FileSpanResult::FileFailed: return FailFile(record);
          }
          pieceSent += n;
          record.done += n;
          meter.Add(n);
          wxString rate;
          const std::int64_t now = NowMs();
          if (meter.Tick(now, rate)) {
            Settle(record, STATUS_TRANSFERRING, now - m_startMs,
                   SummedRate(lane.index, rate, meter.LastRate(), now));
          }
        }
      } else {
        post.SetFieldIndex(part.GetFieldIndex());
        pending += part.GetValueBytes();
      }
      pending += "\r\n";
    }
    pending += closing;
    if (!SendBytes(http, pending.data(), pending.size())) return sendFailed();
    offset += pieceSent;
    remaining -= pieceSent;

    // A piece without an accepting answer may not have arrived whole: the
    // next getFileInfo tells what the server holds.
    if (!http.IsResponseOk()) {
      if (!FollowPostRedirect(http, post, hops)) return sendFailed();
      // The same piece, whole, to where the server sent it.
      offset -= pieceSent;
      remaining += pieceSent;
      record.done -= pieceSent;
      continue;
    }
    const wxString answer = http.ReadBody(record.charset);
    if (!ParseAnswer(answer, AnswerKind::Upload, lane.answers))
      return UPLOAD_REFUSED;
    if (Lookup(lane.answers, "code") != kAcceptedCode) {
      lane.answers["file_name"] = serverFileName;
      return UPLOAD_REFUSED;
    }
    // An accepted piece whose answer names another size than the bytes sent
    // so far: the server's copy is not the head of this file (bytes lost or
    // stored twice), and no later piece can mend it.
    wxString heldText;
    if (ExtractTag(answer, "file_offset", heldText) && JobInt64(heldText) != offset)
      return FailFile(record);
    UploadFileResult result;
    for (int i = 0; i < UploadFileResult::kFieldCount; ++i)
      result.texts[static_cast<std::size_t>(i)] = Lookup(lane.answers, UploadFileResult::kTags[static_cast<std::size_t>(i)]);
    m_host.SetResult(record, result);
    record.result = result;
    lane.pieceAccepted = true;
    lane.newConnection = false;
    if (remaining <= 0) {
      Settle(record, STATUS_DONE);
      return UPLOAD_DONE;
    }
  }
}
