#include "hostlink/WorkerQuestion.h"

#include <atomic>

#include "hostlink/TransferEvent.h"

namespace {
// Tickets are unique in the process, so a question of an old worker never
// matches one of its successor.
std::atomic<int> g_nextTicket{1};
}  // namespace

WorkerQuestion::WorkerQuestion(int stoppedCode) : m_stoppedCode(stoppedCode) {}

WorkerAnswer WorkerQuestion::Ask(wxEvtHandler* window, wxCommandEvent event) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_released) return WorkerAnswer{m_stoppedCode, wxString(), true};
    m_pending = true;
    m_answered = false;
    m_ticket = g_nextTicket.fetch_add(1);
    event.SetInt(m_ticket);
    // Posted under the lock: a Release() either comes first (nothing is
    // posted) or finds the question pending and wakes it.
    PostTransferEvent(window, event);
  }
  m_semaphore.Wait();
  std::lock_guard<std::mutex> guard(m_lock);
  m_pending = false;
  m_answered = false;
  m_ticket = 0;
  WorkerAnswer answer = m_answer;
  answer.text = m_answer.text.Clone();  // the window may reuse its buffer
  m_answer = WorkerAnswer();
  return answer;
}

bool WorkerQuestion::Answer(int code, const wxString& text) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pending || m_answered) return false;
    m_answer = WorkerAnswer{code, text.Clone(), false};
    m_answered = true;
  }
  m_semaphore.Post();
  return true;
}

void WorkerQuestion::Release() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    if (m_pending && !m_answered) {
      m_answer = WorkerAnswer{m_stoppedCode, wxString(), true};
      m_answered = true;
      wake = true;
    }
  }
  if (wake) m_semaphore.Post();
}

bool WorkerQuestion::IsWaitingFor(const wxCommandEvent& event) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pending && !m_answered && m_ticket != 0 && event.GetInt() == m_ticket;
}

bool WorkerQuestion::IsWaiting() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pending && !m_answered;
}

bool WorkerQuestion::IsReleased() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_released;
}
