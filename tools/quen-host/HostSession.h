// Runs a quen-host script against the real module: the host's side of the
// link (hostlink/ModuleHost) step by step, and the desktop.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AccessibleDriver.h"
#include "DesktopDriver.h"
#include "HostScript.h"
#include "HostTurn.h"
#include "PortHolder.h"
#include "hostlink/ModuleHost.h"
#include "hostlink/WakeConnection.h"

class ChildProcess;

class HostSession {
public:
  explicit HostSession(const HostScript& script);
  ~HostSession();

  // Runs every step; 0 when all succeeded, 1 when one failed.
  int Run();

  // Escapes control characters and the backslash for one output line.
  static std::string Escape(const std::string& text);

private:
  bool TakeTurn();
  bool Prepare();
  bool RunStep(const HostStep& step);
  void Finish();

  bool Launch(const std::vector<std::string>& args);
  bool WaitStatus(int timeoutMs);
  bool Connect();
  bool EnsureConnected();
  bool FeedJob(const std::u16string& job);
  bool WaitExit(int timeoutMs);
  bool CloseModule(const std::string& window);
  bool RunAccessibilityStep(const HostStep& step);
  ChildProcess* NewestRunning();
  std::string MainWindowRegex() const;
  int ModulePid();

  bool Fail(const std::string& message);
  void Print(const std::string& key, const std::string& value);

  HostScript m_script;
  HostTurn m_turn;
  ModuleHost m_host;
  HostChannels& m_channels;
  DesktopDriver m_desktop;
  AccessibleDriver m_controls;
  ChildProcess* m_lastEnded = nullptr;
  std::unique_ptr<WakeConnection> m_old;
  PortHolder m_ports;
  std::size_t m_chunk;
  std::string m_announce;
  bool m_hasAnnounce = false;
  int m_wakes = 1;
  std::chrono::steady_clock::time_point m_launchTime;
};
