// The upload window: its layout and size, its records, job settings and
// post-data list, and the worker operations; what it shares with the
// download window comes from ModuleWindowCore.
#pragma once
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "upload/ULPModuleFrameBase.h"
#include "upload/UploadFileRecord.h"
#include "upload/UploadJobSettings.h"
#include "upload/UploadWorkerHost.h"
#include "window/ModuleWindow.h"

class ULPModuleFrame : public ModuleWindow<ULPModuleFrameBase>, public UploadWorkerHost {
public:
  ULPModuleFrame();
  ~ULPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);

  // A copy of the settings of the last job.
  UploadJobSettings GetSettings();
  // Copies of the records, in job order.
  std::vector<UploadFileRecord> GetRecords();

  // Worker operations; each takes the list lock.
  bool NextFile(UploadFileRecord& record, const std::set<std::int32_t>& settled) override;
  void SetServerName(const UploadFileRecord& record, const wxString& name) override;
  void SetResult(const UploadFileRecord& record, const UploadFileResult& result) override;
  std::vector<std::pair<wxString, wxString>> GetPostData(std::int32_t job) override;
  UploadRequestSettings GetRequestSettings(std::int32_t job) override;
  // The last job's extra form fields.
  std::vector<std::pair<wxString, wxString>> GetPostData();

protected:

  void OnJobText(const wxString& text) override;
  std::size_t GetRecordCount() const override { return m_records.size(); }
  TransferRecord& GetRecordAt(std::size_t i) override { return m_records[i]; }
  void EraseRecordAt(std::size_t i) override { m_records.erase(m_records.begin() + i); }
  TransferWorker* CreateWorker() override;
  wxString CurrentFileName(const TransferRowText& row) const override;
  wxString ReportPrefix() const override { return "_quenul_"; }
  wxString ReportUrl(std::int32_t job) const override;
  wxString UserAgent(std::int32_t job) const override;
  wxString OriginUrl(const TransferRecord& record) const override;
  void RecordCharsetAndCookie(const TransferRecord& record, wxString& charset, wxString& cookie) const override;
  bool AddFileReportFields(const TransferRecord& record, ReportRequest& request) override;

private:
  UploadFileRecord* FindUploadRecord(std::int32_t index);

  std::vector<UploadFileRecord> m_records;
  // What one job gave its files.
  struct JobSettings {
    UploadJobSettings settings;
    std::vector<std::pair<wxString, wxString>> postData;
  };
  // The last job's, for what the window itself shows and does.
  UploadJobSettings m_settings;
  std::vector<std::pair<wxString, wxString>> m_postData;
  std::map<std::int32_t, JobSettings> m_jobs;
  const JobSettings* FindJob(std::int32_t job) const;
};
