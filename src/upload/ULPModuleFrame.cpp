/*
 * Turns job text into upload records and rows, and serves them to the upload worker and to the
 * reports. OnJobText stamps each file with a fresh index, its job number, a held flag and any
 * refusal, and keeps every job's settings and post data in m_jobs, while m_settings and m_postData
 * keep only the last job's. The worker's calls each take the list lock and look records up by
 * index, since the worker holds only copies. The report overrides read the per-job URL and agent,
 * and cast the records back to UploadFileRecord.
 */
#include "upload/ULPModuleFrame.h"

#include <algorithm>

#include <wx/icon.h>
#include <wx/sizer.h>

#include "hostlink/TransferRowText.h"
#include "net/QuenPOSTBase.h"
#include "net/UrlOrigin.h"
#include "os/files/LinkTarget.h"
#include "os/files/NetworkPath.h"
#include "ui/QuenListCtrl.h"
#include "upload/ULPModuleThread.h"
#include "upload/UploadJob.h"
#include "window/ReportSender.h"
#include "window/TrayImages.h"

ULPModuleFrame::ULPModuleFrame()
    : ModuleWindow(Product::Upload) {
  SetIcon(TrayImages::Idle());
}

// ShutdownWorker runs in the destructor body, before m_records and m_jobs are destroyed.
ULPModuleFrame::~ULPModuleFrame() { ShutdownWorker(); }

void ULPModuleFrame::SetupWindow(const wxString& language) {
  SetupShared(language);
  m_startButton->Enable();
  m_pauseButton->Enable();
  m_panel->Layout();
  // 450 x 340 (scaled with the screen) unless the theme's controls need more.
  const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
  // At 96 DPI with a fitting size of 470 x 300, this gives 470 x 340, and equal minimum and
  // maximum hints then fix the window at that size.
  const wxSize size(std::max(FromDIP(450), needed.x), std::max(FromDIP(340), needed.y));
  SetSizeHints(size, size);
  SetSize(size);
  Layout();
}

// List lock held (the core's job intake).
void ULPModuleFrame::OnJobText(const wxString& text) {
  UploadJob job;
  // Text that fails to parse leaves settings, jobs and rows untouched.
  if (!job.Parse(text)) return;
  m_settings = job.settings;
  const std::int32_t jobNumber = TakeNextJob();
  // Keyed by job number, so files of earlier jobs keep their own settings and post data after
  // m_settings is overwritten by a later job.
  m_jobs[jobNumber] = JobSettings{job.settings, job.postData};
  ApplyProgramTitle(m_settings.programTitle);
  SetCloseMode(m_settings.closeMode);
  // Files arriving while work is under way are marked held, and NextFile skips held records.
  const bool held = IsWorkUnderWay();
  for (UploadFileRecord& record : job.files) {
    record.index = TakeNextIndex();
    record.job = jobNumber;
    record.held = held;
    // Only http and https, whatever the case of the scheme.
    if (!UrlOrigin::IsWebUrl(QuenPOSTBase::ResolveUrl(record.action, record.url)))
      record.refusal = "ID_VELA_STR_REFUSED_SCHEME";
    // Opening a share would hand the user's credentials to its server.
    else if (NetworkPath::IsNetwork(record.path)) record.refusal = "ID_VELA_STR_REFUSED_NETWORK_PATH";
    // A refused file is failed at once; AddFileRow gets the refusal key for its row.
    if (record.refusal) record.status = STATUS_FAILED;
    AddFileRow(UploadJob::DisplayName(record.path), record.size, record.index, record.refusal);
    // What leaves the machine: the whole path, a link as where it leads.
    if (!record.refusal) GetFileList()->SetRowTip(record.index, LinkTarget::Of(record.path));
    m_records.push_back(record);
  }
  m_postData = job.postData;
}

UploadJobSettings ULPModuleFrame::GetSettings() {
  wxMutexLocker lock(GetListMutex());
  return m_settings;
}

std::vector<UploadFileRecord> ULPModuleFrame::GetRecords() {
  wxMutexLocker lock(GetListMutex());
  return m_records;
}

// Linear search by index. The pointer is into m_records, so it stays valid only until the vector
// grows or is erased; every caller here holds the list lock.
UploadFileRecord* ULPModuleFrame::FindUploadRecord(std::int32_t index) {
  for (UploadFileRecord& record : m_records)
    if (record.index == index) return &record;
  return nullptr;
}

// --- Worker operations --------------------------------------------------------

// In list order, as ▲ and ▼ left it: the order the user sees is the order
// the files go. The rows only change under the list lock.
bool ULPModuleFrame::NextFile(UploadFileRecord& record, const std::set<std::int32_t>& settled) {
  wxMutexLocker lock(GetListMutex());
  const QuenListCtrl* list = GetFileList();
  for (int row = 0; row < list->GetRowCount(); ++row) {
    const std::int32_t index = list->GetItemData(row);
    if (settled.count(index)) continue;
    const UploadFileRecord* candidate = FindUploadRecord(index);
    // Skips indices the worker has already taken, records erased meanwhile, finished records and
    // held ones. With rows showing indices 5, 2 and 7, where 5 is settled and 2 is done, the
    // worker gets 7.
    if (!candidate || !candidate->IsUnfinished() || candidate->held) continue;
    record = *candidate;
    // Only the copy is reset and relabelled; the record in m_records keeps its result and status.
    record.result = UploadFileResult();
    // Only a stopped worker leaves a file shown as moving.
    if (record.status == STATUS_TRANSFERRING) record.status = STATUS_STOPPED;
    return true;
  }
  return false;
}

void ULPModuleFrame::SetServerName(const UploadFileRecord& record, const wxString& name) {
  wxMutexLocker lock(GetListMutex());
  if (UploadFileRecord* found = FindUploadRecord(record.index)) found->serverName = name;
}

void ULPModuleFrame::SetResult(const UploadFileRecord& record, const UploadFileResult& result) {
  wxMutexLocker lock(GetListMutex());
  if (UploadFileRecord* found = FindUploadRecord(record.index)) found->result = result;
}

const ULPModuleFrame::JobSettings* ULPModuleFrame::FindJob(std::int32_t job) const {
  const auto found = m_jobs.find(job);
  return found != m_jobs.end() ? &found->second : nullptr;
}

std::vector<std::pair<wxString, wxString>> ULPModuleFrame::GetPostData() {
  wxMutexLocker lock(GetListMutex());
  return m_postData;
}

std::vector<std::pair<wxString, wxString>> ULPModuleFrame::GetPostData(std::int32_t job) {
  wxMutexLocker lock(GetListMutex());
  std::vector<std::pair<wxString, wxString>> copy;
  if (const JobSettings* found = FindJob(job))
    for (const auto& field : found->postData) copy.emplace_back(field.first.Clone(), field.second.Clone());
  return copy;
}

UploadRequestSettings ULPModuleFrame::GetRequestSettings(std::int32_t job) {
  wxMutexLocker lock(GetListMutex());
  UploadRequestSettings settings;
  if (const JobSettings* found = FindJob(job)) {
    settings.resume = found->settings.resume;
    settings.userAgent = found->settings.userAgent.Clone();
  }
  // An unknown job yields default request settings.
  return settings;
}

TransferWorker* ULPModuleFrame::CreateWorker() {
  // Piece and buffer sizes and the lanes hold for the worker's life.
  auto* worker = new ULPModuleThread(this, *this, m_settings.pieceSize, m_settings.fileBufferSize);
  worker->SetConcurrentFiles(m_settings.concurrentFiles);
  return worker;
}

wxString ULPModuleFrame::CurrentFileName(const TransferRowText& row) const {
  return UploadJob::DisplayName(row.fullPath);
}

// --- Reports -------------------------------------------------------------------

wxString ULPModuleFrame::ReportUrl(std::int32_t job) const {
  const JobSettings* found = FindJob(job);
  return found ? found->settings.completeUrl : wxString();
}

wxString ULPModuleFrame::UserAgent(std::int32_t job) const {
  const JobSettings* found = FindJob(job);
  return found ? found->settings.userAgent : wxString();
}

wxString ULPModuleFrame::OriginUrl(const TransferRecord& record) const {
  // The only records handed out come from m_records, which holds only UploadFileRecord, so the
  // downcast matches.
  return static_cast<const UploadFileRecord&>(record).url;
}

void ULPModuleFrame::RecordCharsetAndCookie(const TransferRecord& record, wxString& charset,
                                            wxString& cookie) const {
  const auto& file = static_cast<const UploadFileRecord&>(record);
  charset = file.charset;
  cookie = file.cookie;
}

bool ULPModuleFrame::AddFileReportFields(const TransferRecord& base, ReportRequest& request) {
  const auto& record = static_cast<const UploadFileRecord&>(base);
  const auto digits = [](std::int64_t v) { return wxString::Format("%lld", static_cast<long long>(v)); };
  request.Add("_quenul_filename", UploadJob::DisplayName(record.path));
  request.Add("_quenul_filesize", digits(record.size));
  request.Add("_quenul_folder", record.targetPath);
  request.Add("_quenul_sendbytes", digits(record.done));
  // The status goes as its numeric code, for example 3004 for STATUS_DONE.
  request.Add("_quenul_status", wxString::Format("%d", static_cast<int>(record.status)));
  // The result texts in their order, each under "_quenul_" + its tag.
  for (std::size_t i = 0; i < UploadFileResult::kTags.size(); ++i)
    request.Add(wxString("_quenul_") + (i == 0 ? "file_code" : UploadFileResult::kTags[i]),
                record.result.texts[i]);
  // The first result text goes out as _quenul_file_code whatever its own tag is; each later text
  // goes under _quenul_ plus its tag.
  return true;
}
