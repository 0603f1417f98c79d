#include "net/ConnectionKeeper.h"

#include <chrono>
#include <vector>

#include "net/HttpConnection.h"

ConnectionKeeper::ConnectionKeeper() = default;

ConnectionKeeper::~ConnectionKeeper() { Clear(); }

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

ConnectionKeeper::Lease::Lease(ConnectionKeeper& keeper, const wxString& url)
    : m_keeper(keeper), m_key(HttpConnection::ServerKey(url)), m_url(url),
      m_connection(keeper.Take(m_key)) {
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
