#include "window/TransferWorker.h"

#include <chrono>

#include "hostlink/TransferEvent.h"
#include "net/HttpConnection.h"

TransferWorker::TransferWorker(wxEvtHandler* window)
    : wxThread(wxTHREAD_JOINABLE), m_window(window) {}

TransferWorker::~TransferWorker() = default;

std::int64_t TransferWorker::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TransferWorker::RequestCancel() {
  m_cancel = true;
  m_networkQuestion.Release();
  ReleaseQuestions();
  AbortExchange();
}

void TransferWorker::RequestStop() {
  m_stop = true;
  m_networkQuestion.Release();
  ReleaseQuestions();
  AbortExchange();
}

void TransferWorker::AbortExchange() {
  std::lock_guard<std::mutex> lock(m_exchangeLock);
  if (m_exchange) m_exchange->Abort();
}

TransferWorker::ExchangeGuard::ExchangeGuard(TransferWorker& worker, HttpConnection& connection)
    : m_worker(worker) {
  std::lock_guard<std::mutex> lock(worker.m_exchangeLock);
  worker.m_exchange = &connection;
  if (worker.ShouldEnd()) connection.Abort();
}

TransferWorker::ExchangeGuard::~ExchangeGuard() {
  std::lock_guard<std::mutex> lock(m_worker.m_exchangeLock);
  m_worker.m_exchange = nullptr;
}

WorkerAnswer TransferWorker::AskNetworkError() {
  return m_networkQuestion.Ask(m_window, MakeTransferEvent(EVT_TRANSFER_NETWORK_ERROR));
}

void TransferWorker::PostRow(const TransferRowText& row, bool withFileName, int sequence) {
  PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_ROW, sequence, row.Write(withFileName)));
}

TransferRowText TransferWorker::RowOf(const TransferRecord& record, const wxString& url,
                                     const wxString& fullPath, std::int64_t elapsedMs,
                                     const wxString& rate) {
  TransferRowText row;
  row.speed = rate;
  row.totalTimeMs = elapsedMs;
  row.url = url;
  row.fullPath = fullPath;
  row.fileSize = record.size;
  row.sendSize = record.done;
  row.dataIndex = record.index;
  row.status = record.status;
  return row;
}

void TransferWorker::PostReport(std::int32_t index, const wxString& action) {
  PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_REPORT, index, action));
}

void TransferWorker::PostAllDone() {
  PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_ALL_DONE, m_generation));
}
