#include "hostlink/JobIntake.h"

#include "hostlink/HostLink.h"
#include "hostlink/SharedMemoryChannel.h"

namespace {
const std::u16string kComplete = u"Complete";
}  // namespace

JobIntake::JobIntake(SharedMemoryChannel& lengthChannel, SharedMemoryChannel& jobChannel, int idleLimitMs)
    : m_length(lengthChannel), m_job(jobChannel), m_idleLimit(idleLimitMs) {}

void JobIntake::Begin(Clock::time_point now) {
  m_expected = ParseLeadingInteger(m_length.ReadText());
  m_result.clear();
  m_seen.clear();
  m_deadline = now + m_idleLimit;
  m_running = true;
}

bool JobIntake::Step(Clock::time_point now) {
  if (!m_running) return true;
  const std::u16string chunk = m_job.ReadUnits();
  if (chunk.empty() || chunk == kComplete) {
    m_seen.clear();
  } else if (chunk != m_seen) {
    m_seen = chunk;
  } else {
    // At least one chunk is taken, whatever the length said.
    if (m_expected > 0) m_expected -= static_cast<long long>(chunk.size());
    m_result += chunk;
    m_seen.clear();
    m_job.WriteText("Complete");
    m_deadline = now + m_idleLimit;
    if (m_expected <= 0) {
      m_job.WriteText(wxString());
      m_running = false;
      return true;
    }
    return false;
  }
  if (now < m_deadline) return false;
  // Given up on: what arrived until now is kept.
  m_job.WriteText(wxString());
  m_running = false;
  return true;
}

wxString JobIntake::Text() const { return SharedMemoryChannel::FromUtf16(m_result); }
