#pragma once
// Joins two tun devices as one slow, distant link: every packet read from one
// device is written to the other after the one-way delay, behind a queue
// drained at the link's rate. The queue holds a bounded number of bytes and
// drops what does not fit, as a router's would, so TCP sees real round
// trips, slow start and loss.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct LinkSettings {
  std::chrono::microseconds delay{0};  // one way
  std::uint64_t rateBitsPerSecond = 0;  // 0: no rate limit
  std::uint64_t queueBytes = 0;         // bytes waiting for the rate limit
};

class LinkForwarder {
 public:
  using Clock = std::chrono::steady_clock;

  struct Counts {
    std::uint64_t packets = 0, bytes = 0, dropped = 0;
  };

  LinkForwarder(const LinkSettings& settings, int tunA, int tunB);
  ~LinkForwarder();
  LinkForwarder(const LinkForwarder&) = delete;
  LinkForwarder& operator=(const LinkForwarder&) = delete;

  // Runs until SIGINT or SIGTERM (blocked by the caller and delivered here).
  // False with why() when the loop cannot run.
  bool Run();
  const std::string& why() const { return m_why; }
  const Counts& AtoB() const { return m_dirs[0].counts; }
  const Counts& BtoA() const { return m_dirs[1].counts; }

 private:
  struct Packet {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };
  struct Direction {
    int from = -1, to = -1;
    // When the rate limit finishes sending the last accepted packet.
    Clock::time_point sentAt{};
    std::deque<Packet> inFlight;  // due times rise: one delay for all
    Counts counts;
  };

  void Accept(Direction& d, std::vector<std::uint8_t>&& bytes, Clock::time_point now);
  bool ReadAll(Direction& d);
  void Deliver(Direction& d, Clock::time_point now);
  bool ArmTimer();
  std::vector<std::uint8_t> Buffer();
  bool Fail(const std::string& what);

  LinkSettings m_settings;
  Direction m_dirs[2];
  std::vector<std::vector<std::uint8_t>> m_spare;
  int m_epoll = -1, m_timer = -1, m_signals = -1;
  std::string m_why;
};
