/*
 * Keeps worker events in a locked deque and hands them to the window one per CallAfter wake-up.
 * Each wake-up reaches the mailbox through a weak pointer to m_self, so one that runs after
 * destruction does nothing. Deliver empties the queue at once, and later wake-ups then find it
 * empty.
 */
#include "window/WorkerMailbox.h"

#include <utility>

WorkerMailbox::WorkerMailbox(wxEvtHandler* window)
    : m_window(window), m_self(std::make_shared<WorkerMailbox*>(this)) {}

WorkerMailbox::~WorkerMailbox() { m_self.reset(); }

void WorkerMailbox::QueueEvent(wxEvent* event) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.emplace_back(event);
  }
  // One wake-up per event; one that finds the mailbox empty (a stop has
  // delivered its event already) does nothing.
  std::weak_ptr<WorkerMailbox*> self = m_self;
  m_window->CallAfter([self] {
    if (auto alive = self.lock()) (*alive)->DeliverOne();
  });
}

bool WorkerMailbox::DeliverOne() {
  std::unique_ptr<wxEvent> event;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_events.empty()) return false;
    event = std::move(m_events.front());
    m_events.pop_front();
  }
  // Handled after the lock is released, so a handler whose modal loop delivers further events does
  // not lock m_lock twice.
  m_window->ProcessEvent(*event);
  return true;
}

void WorkerMailbox::Deliver() {
  while (DeliverOne()) {
  }
}

void WorkerMailbox::Drop() {
  std::deque<std::unique_ptr<wxEvent>> dropped;
  std::lock_guard<std::mutex> lock(m_lock);
  dropped.swap(m_events);
}

std::size_t WorkerMailbox::Queued() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events.size();
}

std::size_t WorkerMailbox::Queued(wxEventType type) const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::size_t n = 0;
  for (const auto& event : m_events)
    if (event->GetEventType() == type) ++n;
  return n;
}
