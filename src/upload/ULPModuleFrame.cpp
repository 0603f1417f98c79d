#include "upload/ULPModuleFrame.h"

#include <algorithm>

#include <wx/icon.h>
#include <wx/sizer.h>

#include "hostlink/TransferRowText.h"
#include "window/ReportSender.h"
#include "window/TrayImages.h"

ULPModuleFrame::ULPModuleFrame()
    : ULPModuleFrameBase(nullptr),
      ModuleWindowCore(this, Product::Upload) {
  SetIcon(TrayImages::Idle());
}

ULPModuleFrame::~ULPModuleFrame() { ShutdownWorker(); }

void ULPModuleFrame::SetupWindow(const wxString& language) {
  SetupShared(language);
  m_startButton->Enable();
  m_pauseButton->Enable();
  m_panel->Layout();
  // 450 x 340 unless the theme's controls need more.
  const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
  const wxSize size(std::max(450, needed.x), std::max(340, needed.y));
  SetSizeHints(size, size);
  SetSize(size);
  Layout();
}

TransferWorker* ULPModuleFrame::CreateWorker() { return nullptr; }

wxString ULPModuleFrame::CurrentFileName(const TransferRowText& row) const {
  return row.fullPath.AfterLast('/').AfterLast('\\');
}

void ULPModuleFrame::FirstRecordCharsetAndCookie(wxString& charset, wxString& cookie) {
  charset = m_records.front().charset;
  cookie = m_records.front().cookie;
}

bool ULPModuleFrame::AddFileReportFields(const TransferRecord&, ReportRequest&) { return false; }
