// Where a window's workers post their events. They are kept here, apart
// from the window's own queue, and handed to the window one at a time from
// its main loop, in posting order. A window that stops a worker applies
// what that worker had posted at once (Deliver), so a restarted worker or
// a quit's cancel report sees every row, report and end that came before
// the stop; a window that goes away drops them (Drop).
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include <wx/event.h>

class WorkerMailbox : public wxEvtHandler {
public:
  // `window` handles the events; it outlives the mailbox.
  explicit WorkerMailbox(wxEvtHandler* window);
  ~WorkerMailbox() override;
  WorkerMailbox(const WorkerMailbox&) = delete;
  WorkerMailbox& operator=(const WorkerMailbox&) = delete;

  // Any thread: keeps the event (taking ownership) and asks the window's
  // main loop to hand it over.
  void QueueEvent(wxEvent* event) override;
  void AddPendingEvent(const wxEvent& event) override { QueueEvent(event.Clone()); }

  // GUI thread: hands every kept event to the window now, in order. A
  // handler that runs a modal loop may hand over later ones itself; each
  // event is handled once.
  void Deliver();
  // GUI thread: forgets what is kept (the window is going away).
  void Drop();

  std::size_t Queued() const;
  // Kept events of one type, for tests that wait until a worker has
  // posted something.
  std::size_t Queued(wxEventType type) const;

private:
  // Hands the oldest event over; false when none was kept.
  bool DeliverOne();

  wxEvtHandler* m_window;
  // Wake-ups queued on the window find the mailbox through this, and
  // nothing once it has gone.
  std::shared_ptr<WorkerMailbox*> m_self;
  mutable std::mutex m_lock;
  std::deque<std::unique_ptr<wxEvent>> m_events;
};
