// Runs a quen-host script against the real module: the channel table, the
// module processes, the wake-up connection and the desktop.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AccessibleDriver.h"
#include "DesktopDriver.h"
#include "HostChannels.h"
#include "HostScript.h"
#include "HostTurn.h"
#include "WakeConnection.h"

class ChildProcess;

class HostSession {
public:
  explicit HostSession(const HostScript& script);
  ~HostSession();

  // Runs every step; 0 when all succeeded, 1 when one failed.
  int Run();

  // Escapes control characters and the backslash for one output line.
  static std::string Escape(const std::string& text);
  // Chunk sizes for a job: at most `chunk` units, no split surrogate pair,
  // no chunk that reads "Complete".
  static std::vector<std::size_t> SplitChunks(const std::u16string& job, std::size_t chunk);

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
  bool WaitJobChannel(const std::u16string& a, const std::u16string& b, std::u16string& seen);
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
  HostChannels m_channels;
  DesktopDriver m_desktop;
  AccessibleDriver m_controls;
  std::vector<std::unique_ptr<ChildProcess>> m_modules;
  ChildProcess* m_lastEnded = nullptr;
  std::unique_ptr<WakeConnection> m_connection;
  std::unique_ptr<WakeConnection> m_old;
  PortHolder m_ports;
  std::size_t m_chunk;
  std::string m_announce;
  bool m_hasAnnounce = false;
  int m_wakes = 1;
  std::chrono::steady_clock::time_point m_launchTime;
};
