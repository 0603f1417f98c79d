// Channel numbers private to one test process, removed again at the end.
#pragma once
#include <string>
#include <vector>
#include <wx/utils.h>

#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"

class TestChannels {
public:
  // Numbers far from the product's, unique per process and per block of 100.
  static int Number(int offset) {
    return 800000000 + static_cast<int>(wxGetProcessId() % 100000) * 100 + offset;
  }
  int Take(int offset) {
    const int n = Number(offset);
    m_taken.push_back(n);
    return n;
  }
  ~TestChannels() {
    for (int n : m_taken) {
      NamedSharedMemory::Unlink(std::to_string(n));
      NamedEvent::Unlink("QUENDAL_MUTEX_" + std::to_string(n));
    }
  }

private:
  std::vector<int> m_taken;
};
