#include "window/TransferWorker.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "hostlink/TransferEvent.h"
#include "net/HttpConnection.h"
#include "platform/Formatting.h"
#include "window/ProgressMeter.h"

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
  ReleaseTargetWaits();
  AbortExchange();
}

void TransferWorker::RequestStop() {
  m_stop = true;
  m_networkQuestion.Release();
  ReleaseQuestions();
  ReleaseTargetWaits();
  AbortExchange();
}

void TransferWorker::ReleaseTargetWaits() {
  // Taken and dropped so a waiter between its check and its wait sees the flag.
  { std::lock_guard<std::mutex> lock(m_targetLock); }
  m_targetFreed.notify_all();
}

bool TransferWorker::TargetClaim::Claim(const wxString& key) {
  Release();
  TransferWorker& w = m_worker;
  std::unique_lock<std::mutex> lock(w.m_targetLock);
  w.m_targetFreed.wait(lock, [&] { return !w.m_targets.count(key) || w.ShouldEnd(); });
  if (w.ShouldEnd()) return false;
  m_key = key;
  w.m_targets.insert(m_key);
  m_held = true;
  return true;
}

bool TransferWorker::TargetClaim::OpenHeld(const wxString& path, const std::function<bool()>& open) {
  ReleaseFile();
  TransferWorker& w = m_worker;
  for (;;) {
    // The file is looked at outside the lock: on a network drive that may
    // take a while, and a stop takes the lock.
    FileIdentity there;
    if (FileIdentity::Of(path, there)) {
      std::unique_lock<std::mutex> lock(w.m_targetLock);
      w.m_targetFreed.wait(lock, [&] { return !w.m_files.count(there) || w.ShouldEnd(); });
    }
    if (w.ShouldEnd()) return false;
    std::lock_guard<std::mutex> opening(w.m_openLock);
    // Another lane may have opened it between the look and the turn.
    if (FileIdentity::Of(path, there)) {
      std::lock_guard<std::mutex> lock(w.m_targetLock);
      if (w.m_files.count(there)) continue;
    }
    if (!open()) return false;
    FileIdentity opened;
    // A system that cannot tell has only the key to go by.
    if (!FileIdentity::Of(path, opened)) return true;
    std::lock_guard<std::mutex> lock(w.m_targetLock);
    // Only a file replaced under its path since the look gets here.
    if (w.m_files.count(opened)) return false;
    w.m_files.insert(opened);
    m_file = opened;
    m_fileHeld = true;
    return true;
  }
}

void TransferWorker::TargetClaim::ReleaseFile() {
  if (!m_fileHeld) return;
  {
    std::lock_guard<std::mutex> lock(m_worker.m_targetLock);
    m_worker.m_files.erase(m_file);
    m_fileHeld = false;
  }
  m_worker.m_targetFreed.notify_all();
}

void TransferWorker::TargetClaim::Release() {
  ReleaseFile();
  if (!m_held) return;
  {
    std::lock_guard<std::mutex> lock(m_worker.m_targetLock);
    m_worker.m_targets.erase(m_key);
    m_held = false;
  }
  m_worker.m_targetFreed.notify_all();
}

void TransferWorker::SetConcurrentFiles(int count) {
  m_concurrentFiles = std::min(std::max(count, 1), kMaxConcurrentFiles);
}

void TransferWorker::AbortExchange() {
  std::lock_guard<std::mutex> lock(m_exchangeLock);
  for (HttpConnection* exchange : m_exchanges) exchange->Abort();
}

TransferWorker::ExchangeGuard::ExchangeGuard(TransferWorker& worker, HttpConnection& connection)
    : m_worker(worker), m_connection(connection) {
  std::lock_guard<std::mutex> lock(worker.m_exchangeLock);
  worker.m_exchanges.insert(&connection);
  if (worker.ShouldEnd()) connection.Abort();
}

TransferWorker::ExchangeGuard::~ExchangeGuard() {
  std::lock_guard<std::mutex> lock(m_worker.m_exchangeLock);
  m_worker.m_exchanges.erase(m_worker.m_exchanges.find(&m_connection));
}

WorkerAnswer TransferWorker::AskNetworkError() {
  return AskInTurn(m_networkQuestion, MakeTransferEvent(EVT_TRANSFER_NETWORK_ERROR));
}

WorkerAnswer TransferWorker::AskInTurn(WorkerQuestion& question, const wxCommandEvent& event) {
  // A stop releases the open question; every lane queued behind it then
  // gets its stopped answer at once.
  ++m_queuedQuestions;
  std::lock_guard<std::mutex> turn(m_questionTurn);
  --m_queuedQuestions;
  return question.Ask(m_window, event);
}

void TransferWorker::RunLanes(const std::function<void(int lane)>& lane) {
  std::vector<std::thread> others;
  for (int i = 1; i < m_concurrentFiles; ++i) {
    // A thread the system refuses is a lane fewer, not a failed start.
    try {
      others.emplace_back(lane, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  lane(0);
  for (std::thread& other : others) other.join();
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

wxString TransferWorker::SummedRate(int lane, const wxString& ownRate, float bytesPerSecond,
                                   std::int64_t nowMs) {
  if (m_concurrentFiles == 1) return ownRate;
  std::lock_guard<std::mutex> lock(m_rateLock);
  m_laneRates.resize(static_cast<std::size_t>(m_concurrentFiles));
  LaneRate& mine = m_laneRates[static_cast<std::size_t>(lane)];
  // Back from a stall: the rate before it is no current rate.
  if (mine.moving && nowMs - mine.lastRowMs > ProgressMeter::kRatePeriodMs) mine.bytesPerSecond = 0.0f;
  mine.lastRowMs = nowMs;
  // Between two rates a lane keeps its last one.
  if (!ownRate.empty()) mine.bytesPerSecond = bytesPerSecond;
  else if (!mine.moving) mine.bytesPerSecond = 0.0f;
  mine.moving = true;
  if (ownRate.empty()) return ownRate;
  float sum = 0.0f;
  for (const LaneRate& rate : m_laneRates)
    if (rate.moving && nowMs - rate.lastRowMs <= ProgressMeter::kRatePeriodMs) sum += rate.bytesPerSecond;
  return FormatRate(sum);
}

void TransferWorker::ClearLaneRate(int lane) {
  std::lock_guard<std::mutex> lock(m_rateLock);
  if (static_cast<std::size_t>(lane) < m_laneRates.size())
    m_laneRates[static_cast<std::size_t>(lane)] = LaneRate();
}

void TransferWorker::PostReport(std::int32_t index, const wxString& action) {
  PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_REPORT, index, action));
}

void TransferWorker::PostAllDone() {
  PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_ALL_DONE, m_generation));
}
