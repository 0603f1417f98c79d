// The broker's presence: the broker holds it for its whole life, and a
// client tests it without waiting to learn whether a broker runs.
// Windows: a named mutex; POSIX: an exclusive flock on a lock file.
#pragma once
#include <cstdint>
#include <string>

class BrokerPresence {
public:
  BrokerPresence() = default;
  // Releases what this object holds.
  ~BrokerPresence();
  BrokerPresence(const BrokerPresence&) = delete;
  BrokerPresence& operator=(const BrokerPresence&) = delete;

  // The broker: takes the presence `name` (BrokerNames::Presence()) without
  // waiting. True when this object holds it; false when another holds it or
  // it cannot be made. POSIX: the lock file is created with mode 0600 and a
  // symbolic link is refused.
  bool TryAcquire(const std::string& name);
  bool IsHeld() const { return m_presence != kNone; }
  // Gives up the presence and the data-block claim.
  void Release();

  enum class Probe {
    Absent,   // nobody holds it (never created here, or its holder ended)
    Held,     // a broker holds it
    Unknown,  // it exists but cannot be tested
  };
  // The client: tests `name` without waiting; never creates anything.
  static Probe Test(const std::string& name);

  // The data block's name is one per machine, while on POSIX the presence
  // is one per endpoint folder: the broker also claims the block, so a
  // broker of another folder leaves it alone. On Windows the presence is
  // machine-wide already and these do nothing (never held elsewhere, the
  // claim always succeeds).
  static bool DataBlockHeldElsewhere(const std::string& blockName);
  // After creating the block; held until Release.
  bool ClaimDataBlock(const std::string& blockName);

private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t m_presence = kNone;  // descriptor or handle
  std::intptr_t m_block = kNone;
};
