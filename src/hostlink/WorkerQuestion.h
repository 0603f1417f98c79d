// One question a worker thread asks its window, with the answer handshake:
// the worker posts the question event and blocks on a counting semaphore
// until the window stores an answer and posts the semaphore.
//
// Stopping: a window stops a worker by setting the worker's stop flag and
// then waiting for its thread to end. While it waits the GUI thread handles
// no events, so a worker blocked on a question would never be answered and
// both would wait forever. Therefore the worker's stop operation must call
// Release() on each of its questions before the window waits:
//   - a worker blocked in Ask() wakes at once with the question's stopped
//     answer (1017 for a network error, 5101 "closed" for an existing file);
//   - every later Ask() returns that answer at once and posts nothing.
// Release() is final; a stopped worker is never restarted, a new one is made.
// The answer says `stopped`, so a worker can end as for a stop instead of
// treating the answer as the user's choice.
//
// Stale questions: a question event may still sit in the window's queue
// when its worker is released or gone. Before it shows a dialog the window
// asks IsWaitingFor(event) on the current worker's question; Answer() is
// dropped when nothing is pending, so a stale answer never reaches a later
// question.
//
// Data the event points to (the file-exists record) is valid only while the
// worker waits. A modal dialog runs the event loop, and a Pause or close in
// it releases and ends the worker; so the window copies what it needs
// before it shows the dialog, and checks IsWaitingFor() again before it
// answers.
#pragma once
#include <mutex>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

struct WorkerAnswer {
  int code = 0;
  wxString text;         // the new path of a "save as" answer
  bool stopped = false;  // released by a stop, not answered by the window
};

class WorkerQuestion {
public:
  explicit WorkerQuestion(int stoppedCode);
  WorkerQuestion(const WorkerQuestion&) = delete;
  WorkerQuestion& operator=(const WorkerQuestion&) = delete;

  // Worker thread: posts the event to the window and waits without time
  // limit for Answer() or Release(). The event is stamped with a ticket in
  // its integer field, which IsWaitingFor() reads back.
  WorkerAnswer Ask(wxEvtHandler* window, wxCommandEvent event);

  // GUI thread: stores the answer and wakes the worker. Returns false (and
  // changes nothing) when no question is pending.
  bool Answer(int code, const wxString& text = wxString());

  // Any thread: ends the pending wait and every later one with the stopped
  // answer.
  void Release();

  // True while the worker waits for the answer to this very event.
  bool IsWaitingFor(const wxCommandEvent& event) const;
  bool IsWaiting() const;
  bool IsReleased() const;

private:
  const int m_stoppedCode;
  mutable std::mutex m_lock;
  wxSemaphore m_semaphore{0};
  bool m_pending = false;   // an Ask() is between posting and waking
  bool m_answered = false;  // the pending Ask() has its answer
  bool m_released = false;
  int m_ticket = 0;         // ticket of the pending question
  WorkerAnswer m_answer;
};
