// One module (upload or download) that the bridge starts and feeds, as the
// host: on the host side of the link (hostlink/ModuleHost).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "hostlink/ChannelNumbers.h"

class ChildProcess;
class ModuleHost;

class BridgeModule {
public:
  enum class Start {
    Started,  // the module reports "Running"
    Busy,     // it ended at once: another module of this product runs
    Failed,
  };
  // The version the bridge asks of the module, as hosts of this release do.
  static constexpr const char* kVersionRequest = "1.0.0.13";
  static constexpr int kStartLimitMs = 30000;

  BridgeModule(Product product, std::string program);
  ~BridgeModule();

  Start Launch(const std::string& language, std::string* detail);
  // `title`: the window title the job sets, empty for the product's own.
  bool SendJob(const std::string& utf8, const std::string& title, std::string* detail);
  bool Running();
  // True once a started module has ended; *exit gets its exit status
  // unless a signal ended it.
  bool Ended(std::optional<int>* exit);
  // A host's quit: where the module's windows are the system's (Windows)
  // its main window is asked to close, as hosts do there; elsewhere it gets
  // SIGTERM. Its window goes at once; the process lives on until its
  // reports are sent, and is never killed for taking its time.
  void Quit();
  // Removes the link's names once the module has ended.
  void Release();

private:
  Product m_product;
  std::string m_program;
  std::unique_ptr<ModuleHost> m_host;
  ChildProcess* m_child = nullptr;
  std::string m_title;
};
