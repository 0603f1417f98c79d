// The host's whole side of the link to the module of one product, for every
// program that plays the host: the channel table made before the launch, the
// version request and launch parameters, the launch, the wait for the
// status, the wake-up connection, the jobs, and the end.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostlink/ChannelNumbers.h"
#include "hostlink/HostChannels.h"
#include "hostlink/JobFeed.h"

class ChildProcess;
class WakeConnection;

class ModuleHost {
public:
  struct Status {
    bool signalled = false;
    std::string text;
    // The port block, read when the status ends in "Running"; else empty.
    std::string port;
    bool running = false;
  };

  explicit ModuleHost(Product product);
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  // The launch parameters of the parameter block, as JSON. Our hosts run at
  // medium integrity: they ask for the medium label on Windows.
  static std::string LaunchParameters(const std::string& product, const std::string& language);

  // Creates the channel table (HostChannels::Create; on Windows with the
  // medium label, which nothing at low integrity opens) and writes the
  // version request and the parameter text; an absent one leaves its block
  // empty.
  // False with Error(), and LinkInUse() when a module of this product runs
  // for another host (its blocks are left as they are).
  bool Prepare(const std::optional<std::string>& version, const std::optional<std::string>& params);
  bool LinkInUse() const { return m_channels.InUse(); }

  // Starts the module with `args`; `prepare` may set its environment and
  // output first. Null with Error() when it cannot start.
  ChildProcess* Launch(const std::string& program, const std::vector<std::string>& args,
                       const std::function<void(ChildProcess&)>& prepare = {});
  // The newest module that still runs, or null.
  ChildProcess* NewestRunning();
  const std::vector<std::unique_ptr<ChildProcess>>& Modules() const { return m_modules; }

  // Waits up to timeoutMs for the status signal, and no longer once no
  // module runs (a signal given just before the end still counts).
  Status WaitStatus(int timeoutMs);
  static bool IsRunningStatus(const std::string& status);

  // A new connection to the published port; the previous one goes to
  // `previous` when given, else is closed. The port, or 0 with Error().
  int Connect(std::unique_ptr<WakeConnection>* previous = nullptr);
  WakeConnection* Connection() { return m_connection.get(); }
  // Makes `connection` the current one; the current one is closed.
  void Adopt(std::unique_ptr<WakeConnection> connection);
  void Disconnect();

  // Feeds one job, connecting first when wake bytes are to be sent and no
  // connection is open.
  JobFeed::Result SendJob(const std::u16string& job, const JobFeed::Options& options);

  // Ends every module that still runs: a termination request, after
  // graceMs a kill. The modules it had to end.
  std::vector<ChildProcess*> EndRunning(int graceMs);
  // Closes the connection and removes the table's names (see
  // HostChannels::Unlink: never while a module or another host uses them).
  void RemoveNames();

  HostChannels& Channels() { return m_channels; }
  const std::string& Error() const { return m_error; }

private:
  HostChannels m_channels;
  std::vector<std::unique_ptr<ChildProcess>> m_modules;
  std::unique_ptr<WakeConnection> m_connection;
  std::string m_error;
};
