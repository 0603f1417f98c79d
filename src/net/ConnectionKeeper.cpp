#include "net/ConnectionKeeper.h"

#include <chrono>
#include <vector>

#include "net/HttpConnection.h"

ConnectionKeeper::ConnectionKeeper() = default;

ConnectionKeeper::~ConnectionKeeper() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ending = true;
  }
  m_changed.notify_all();
  if (m_sweeper.joinable()) m_sweeper.join();
  Clear();
}

std::int64_t ConnectionKeeper::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ConnectionKeeper::Clear() {
  std::deque<Idle> closing;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    closing.swap(m_idle);
  }
}

std::size_t ConnectionKeeper::IdleCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_idle.size();
}

std::unique_ptr<HttpConnection> ConnectionKeeper::Take(const std::string& key) {
  // Connections are closed outside the lock: a TLS close writes.
  std::vector<std::unique_ptr<HttpConnection>> closing;
  std::unique_ptr<HttpConnection> found;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::int64_t now = NowMs();
    // Newest first: the one least likely to be closing.
    for (auto it = m_idle.end(); it != m_idle.begin();) {
      --it;
      if (now - it->sinceMs > kIdleLimitMs || !it->connection->IsIdleUsable()) {
        closing.push_back(std::move(it->connection));
        it = m_idle.erase(it);
        continue;
      }
      if (!found && it->key == key) {
        found = std::move(it->connection);
        it = m_idle.erase(it);
      }
    }
  }
  return found;
}

void ConnectionKeeper::GiveBack(const std::string& key, std::unique_ptr<HttpConnection> connection) {
  if (!connection || !connection->CanBeKept()) return;
  std::unique_ptr<HttpConnection> oldest;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_idle.size() >= kMaxIdle) {
    oldest = std::move(m_idle.front().connection);
    m_idle.pop_front();
  }
  m_idle.push_back(Idle{key, std::move(connection), NowMs()});
  if (!m_sweeper.joinable()) m_sweeper = std::thread([this] { Sweep(); });
  m_changed.notify_all();
}

void ConnectionKeeper::Sweep() {
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_ending) {
    if (m_idle.empty()) {
      m_changed.wait(lock);
      continue;
    }
    // The oldest is due first: every connection has the same limit.
    const std::int64_t due = m_idle.front().sinceMs + kIdleLimitMs;
    const std::int64_t now = NowMs();
    if (now < due) {
      m_changed.wait_for(lock, std::chrono::milliseconds(due - now));
      continue;
    }
    std::vector<std::unique_ptr<HttpConnection>> closing;
    while (!m_idle.empty() && now >= m_idle.front().sinceMs + kIdleLimitMs) {
      closing.push_back(std::move(m_idle.front().connection));
      m_idle.pop_front();
    }
    // Closed outside the lock: a TLS close writes.
    lock.unlock();
    closing.clear();
    lock.lock();
  }
}

void ConnectionKeeper::DropServer(const std::string& key) {
  std::vector<std::unique_ptr<HttpConnection>> closing;
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto it = m_idle.begin(); it != m_idle.end();) {
    if (it->key == key) {
      closing.push_back(std::move(it->connection));
      it = m_idle.erase(it);
    } else {
      ++it;
    }
  }
}

ConnectionKeeper::Lease::Lease(ConnectionKeeper& keeper, const wxString& url, Reuse reuse)
    : m_keeper(keeper), m_key(HttpConnection::ServerKey(url)), m_url(url),
      m_connection(reuse == Reuse::Allowed ? keeper.Take(m_key) : nullptr) {
  if (m_connection) m_connection->PrepareReuse(url);
  else m_connection.reset(new HttpConnection);
}

ConnectionKeeper::Lease::~Lease() { m_keeper.GiveBack(m_key, std::move(m_connection)); }

bool ConnectionKeeper::Lease::Open(bool waitReady) {
  if (m_connection->IsReused()) return true;
  return m_connection->Connect(m_url, waitReady);
}

bool ConnectionKeeper::Lease::FailedIdle() {
  if (!m_connection->IsReused() || m_connection->AnswerStarted() || m_connection->IsAborted())
    return false;
  m_keeper.DropServer(m_key);
  return true;
}

bool ConnectionKeeper::Lease::FailedUnread() {
  if (!m_connection->EndedBeforeRequestEnd()) return false;
  return FailedIdle();
}
