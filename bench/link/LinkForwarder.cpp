#include "LinkForwarder.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr std::size_t kMaxPacket = 65536;   // a tun device's largest frame
constexpr int kReadsPerWake = 64;           // then the other direction gets a turn
constexpr std::size_t kSpareBuffers = 4096;

std::chrono::nanoseconds SendTime(std::size_t bytes, std::uint64_t rateBits) {
  if (rateBits == 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes * 8ull * 1000000000ull / rateBits));
}

}  // namespace

LinkForwarder::LinkForwarder(const LinkSettings& settings, int tunA, int tunB) : m_settings(settings) {
  m_dirs[0].from = tunA;
  m_dirs[0].to = tunB;
  m_dirs[1].from = tunB;
  m_dirs[1].to = tunA;
}

LinkForwarder::~LinkForwarder() {
  for (int fd : {m_epoll, m_timer, m_signals})
    if (fd >= 0) close(fd);
}

bool LinkForwarder::Fail(const std::string& what) {
  m_why = what + ": " + std::strerror(errno);
  return false;
}

std::vector<std::uint8_t> LinkForwarder::Buffer() {
  if (m_spare.empty()) return {};
  std::vector<std::uint8_t> b = std::move(m_spare.back());
  m_spare.pop_back();
  return b;
}

void LinkForwarder::Accept(Direction& d, std::vector<std::uint8_t>&& bytes, Clock::time_point now) {
  const Clock::time_point start = d.sentAt > now ? d.sentAt : now;
  if (m_settings.rateBitsPerSecond != 0) {
    // What still waits for the rate limit, in bytes.
    const auto waiting = std::chrono::duration_cast<std::chrono::nanoseconds>(start - now).count();
    const std::uint64_t backlog = static_cast<std::uint64_t>(waiting) * m_settings.rateBitsPerSecond / 8 / 1000000000ull;
    if (backlog + bytes.size() > m_settings.queueBytes) {
      ++d.counts.dropped;
      if (m_spare.size() < kSpareBuffers) m_spare.push_back(std::move(bytes));
      return;
    }
  }
  d.sentAt = start + SendTime(bytes.size(), m_settings.rateBitsPerSecond);
  d.inFlight.push_back(Packet{d.sentAt + m_settings.delay, std::move(bytes)});
}

bool LinkForwarder::ReadAll(Direction& d) {
  static std::uint8_t scratch[kMaxPacket];
  for (int i = 0; i < kReadsPerWake; ++i) {
    const ssize_t n = read(d.from, scratch, sizeof scratch);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return true;
      return Fail("read from tun");
    }
    if (n == 0) return true;
    std::vector<std::uint8_t> bytes = Buffer();
    bytes.assign(scratch, scratch + n);
    Accept(d, std::move(bytes), Clock::now());
  }
  return true;
}

void LinkForwarder::Deliver(Direction& d, Clock::time_point now) {
  while (!d.inFlight.empty() && d.inFlight.front().due <= now) {
    Packet& p = d.inFlight.front();
    // A tun write hands the packet to the other side's stack; it does not
    // block, and a refused packet is a loss like any other.
    if (write(d.to, p.bytes.data(), p.bytes.size()) == static_cast<ssize_t>(p.bytes.size())) {
      ++d.counts.packets;
      d.counts.bytes += p.bytes.size();
    } else {
      ++d.counts.dropped;
    }
    if (m_spare.size() < kSpareBuffers) m_spare.push_back(std::move(p.bytes));
    d.inFlight.pop_front();
  }
}

bool LinkForwarder::ArmTimer() {
  Clock::time_point next = Clock::time_point::max();
  for (const Direction& d : m_dirs)
    if (!d.inFlight.empty() && d.inFlight.front().due < next) next = d.inFlight.front().due;
  itimerspec due{};
  if (next != Clock::time_point::max()) {
    // steady_clock counts CLOCK_MONOTONIC here, the timer's clock.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
    due.it_value.tv_sec = ns / 1000000000;
    due.it_value.tv_nsec = ns % 1000000000;
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) due.it_value.tv_nsec = 1;
  }
  if (timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &due, nullptr) != 0) return Fail("timerfd_settime");
  return true;
}

bool LinkForwarder::Run() {
  m_epoll = epoll_create1(EPOLL_CLOEXEC);
  if (m_epoll < 0) return Fail("epoll_create1");
  m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (m_timer < 0) return Fail("timerfd_create");
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  m_signals = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (m_signals < 0) return Fail("signalfd");
  for (int fd : {m_dirs[0].from, m_dirs[1].from, m_timer, m_signals}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) return Fail("epoll_ctl");
  }
  epoll_event events[4];
  for (;;) {
    const int n = epoll_wait(m_epoll, events, 4, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("epoll_wait");
    }
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == m_signals) return true;
      if (fd == m_timer) {
        std::uint64_t expirations;
        if (read(m_timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN) return Fail("read timerfd");
      }
      for (Direction& d : m_dirs)
        if (fd == d.from && !ReadAll(d)) return false;
    }
    const Clock::time_point now = Clock::now();
    for (Direction& d : m_dirs) Deliver(d, now);
    if (!ArmTimer()) return false;
  }
}
