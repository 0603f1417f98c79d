// Windows: the broker's names are the system's own; the test prefix of
// Wine has no other broker, so there is nothing to set aside.
#pragma once

class BrokerSandbox {
public:
  bool Ready() const { return true; }
};
