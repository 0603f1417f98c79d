#include "HostTurn.h"

#include <chrono>
#include <thread>

#include <wx/defs.h>
#include <wx/snglinst.h>
#include <wx/string.h>

#include "os/shared/EndpointFolder.h"

HostTurn::HostTurn() = default;

HostTurn::~HostTurn() = default;

bool HostTurn::Take(int timeoutMs, void (*waiting)()) {
  if (m_checker) return true;
  // Where the system needs a folder for the checker's lock; none on Windows.
  std::string dir;
  if (!FindEndpointFolder(dir)) {
    m_error = "no private runtime folder for the lock";
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool told = false;
  for (;;) {
    auto checker = std::make_unique<wxSingleInstanceChecker>();
    if (checker->Create("quen-host.lock", wxString::FromUTF8(dir)) && !checker->IsAnotherRunning()) {
      m_checker = std::move(checker);
      return true;
    }
    if (!told && waiting) waiting();
    told = true;
    if (std::chrono::steady_clock::now() >= end) {
      m_error = "another quen-host run kept the lock";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
