// Linux: a private endpoint folder per test ($XDG_RUNTIME_DIR), so the
// test's broker objects never meet a real broker's.
#pragma once
#include <string>

#include "../PlatformTestUtil.h"

class BrokerSandbox {
public:
  bool Ready() const { return !m_temp.Path().empty(); }
  const std::string& Folder() const { return m_temp.Path(); }

private:
  TempDir m_temp;
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_temp.Path().c_str()};
};
