#include "hostlink/ModuleHost.h"

#include <chrono>

#include "hostlink/WakeConnection.h"
#include "json/JsonWriter.h"
#include "os/processes/ChildProcess.h"
#include "os/security/LinkObjectLabel.h"

namespace {
using Clock = std::chrono::steady_clock;
// How often the wait for the status looks whether the module still runs.
constexpr int kStatusSliceMs = 50;
}  // namespace

ModuleHost::ModuleHost(Product product) : m_channels(product) {}

ModuleHost::~ModuleHost() = default;

std::string ModuleHost::LaunchParameters(const std::string& product, const std::string& language) {
  return JsonWriter::WriteObject(
      {{"product", product}, {"language", language}, {kParamObjectLabel, kObjectLabelMedium}});
}

bool ModuleHost::Prepare(const std::optional<std::string>& version, const std::optional<std::string>& params) {
  LinkObjectLabel::Set(LinkObjectLabel::Level::Medium);
  if (!m_channels.Create()) {
    m_error = m_channels.Error();
    return false;
  }
  if (version) m_channels.WriteUtf8(m_channels.Version(), *version);
  if (params) m_channels.WriteUtf8(m_channels.Params(), *params);
  return true;
}

ChildProcess* ModuleHost::Launch(const std::string& program, const std::vector<std::string>& args,
                                 const std::function<void(ChildProcess&)>& prepare) {
  auto child = std::make_unique<ChildProcess>();
  if (prepare) prepare(*child);
  if (!child->Start(program, args)) {
    m_error = "cannot start the module: " + child->ErrorText();
    return nullptr;
  }
  m_modules.push_back(std::move(child));
  return m_modules.back().get();
}

ChildProcess* ModuleHost::NewestRunning() {
  for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
    if ((*it)->IsRunning()) return it->get();
  return nullptr;
}

bool ModuleHost::IsRunningStatus(const std::string& status) {
  const std::string running = "Running";
  return status.size() >= running.size() &&
         status.compare(status.size() - running.size(), running.size(), running) == 0;
}

ModuleHost::Status ModuleHost::WaitStatus(int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Status s;
  for (;;) {
    if (m_channels.WaitStatus(kStatusSliceMs)) {
      s.signalled = true;
      break;
    }
    // A module that has ended signals nothing more; a signal it gave just
    // before ending is still pending.
    if (!NewestRunning() || Clock::now() >= end) {
      s.signalled = m_channels.WaitStatus(0);
      break;
    }
  }
  s.text = m_channels.ReadUtf8(m_channels.Status());
  s.running = IsRunningStatus(s.text);
  if (s.running) s.port = m_channels.ReadUtf8(m_channels.Port());
  return s;
}

int ModuleHost::Connect(std::unique_ptr<WakeConnection>* previous) {
  const std::string text = m_channels.ReadUtf8(m_channels.Port());
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || port > 65535) {
      port = 0;
      break;
    }
    port = port * 10 + (c - '0');
  }
  if (port <= 0 || port > 65535) {
    m_error = "the port block holds no port: \"" + text + "\"";
    return 0;
  }
  auto next = std::make_unique<WakeConnection>();
  if (!next->Connect(port)) {
    m_error = next->Error();
    return 0;
  }
  if (previous) *previous = std::move(m_connection);
  m_connection = std::move(next);
  return port;
}

void ModuleHost::Disconnect() { m_connection.reset(); }

void ModuleHost::Adopt(std::unique_ptr<WakeConnection> connection) { m_connection = std::move(connection); }

JobFeed::Result ModuleHost::SendJob(const std::u16string& job, const JobFeed::Options& options) {
  if (!job.empty() && options.wakes > 0 && !(m_connection && m_connection->IsConnected()) && Connect() == 0) {
    JobFeed::Result r;
    r.error = m_error;
    return r;
  }
  return JobFeed::Send(m_channels, m_connection.get(), job, options);
}

std::vector<ChildProcess*> ModuleHost::EndRunning(int graceMs) {
  std::vector<ChildProcess*> ended;
  for (auto& m : m_modules) {
    if (!m->IsRunning()) continue;
    m->Terminate();
    if (!m->Wait(graceMs)) {
      m->Kill();
      m->Wait(-1);
    }
    ended.push_back(m.get());
  }
  return ended;
}

void ModuleHost::RemoveNames() {
  m_connection.reset();
  m_channels.Unlink();
}
