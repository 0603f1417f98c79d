// quen-link: two tun devices joined as one link with a delay, a rate and a
// bounded queue (LinkForwarder). Prints "ready" once both devices exist;
// whoever started it then moves one into another network namespace and
// gives both their addresses. SIGINT or SIGTERM ends it; the devices go with
// it. Counts per direction go to stderr at the end.

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LinkForwarder.h"

namespace {

// Without a --queue-bytes, one round trip's worth at the link's rate, but
// never less than this: a queue shorter than a few dozen full packets drops
// the bursts of a single connection's slow start.
constexpr std::uint64_t kMinQueueBytes = 64 * 1024;

int OpenTun(const std::string& name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Usage() {
  std::fprintf(stderr,
               "usage: quen-link --dev-a NAME --dev-b NAME --delay-ms MS --rate-mbit MBIT [--queue-bytes N]\n"
               "  --delay-ms     one-way delay, each direction (may be fractional)\n"
               "  --rate-mbit    link rate in Mbit/s, each direction; 0: no limit\n"
               "  --queue-bytes  bytes that may wait for the rate limit before packets drop;\n"
               "                 default rate x round trip (2 x delay), at least %llu\n",
               static_cast<unsigned long long>(kMinQueueBytes));
}

}  // namespace

int main(int argc, char** argv) {
  std::string devA = "qlink0", devB = "qlink1";
  double delayMs = -1, rateMbit = -1, queueBytes = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--dev-a") devA = v;
    else if (a == "--dev-b") devB = v;
    else if (a == "--delay-ms") delayMs = std::atof(v);
    else if (a == "--rate-mbit") rateMbit = std::atof(v);
    else if (a == "--queue-bytes") queueBytes = std::atof(v);
    else {
      Usage();
      return 2;
    }
  }
  if (delayMs < 0 || rateMbit < 0) {
    Usage();
    return 2;
  }
  LinkSettings s;
  s.delay = std::chrono::microseconds(static_cast<std::int64_t>(delayMs * 1000));
  s.rateBitsPerSecond = static_cast<std::uint64_t>(rateMbit * 1e6);
  if (queueBytes >= 0) {
    s.queueBytes = static_cast<std::uint64_t>(queueBytes);
  } else {
    const std::uint64_t bdp = static_cast<std::uint64_t>(rateMbit * 1e6 / 8 * 2 * delayMs / 1000);
    s.queueBytes = bdp > kMinQueueBytes ? bdp : kMinQueueBytes;
  }

  // Stops are read from a signalfd in the loop.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, nullptr);

  const int a = OpenTun(devA);
  const int b = a < 0 ? -1 : OpenTun(devB);
  if (a < 0 || b < 0) {
    std::fprintf(stderr, "quen-link: cannot make tun device %s: %s\n", (a < 0 ? devA : devB).c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::printf("ready %s %s delay %.3f ms rate %.1f Mbit/s queue %llu bytes\n", devA.c_str(), devB.c_str(), delayMs,
              rateMbit, static_cast<unsigned long long>(s.queueBytes));
  std::fflush(stdout);

  LinkForwarder link(s, a, b);
  const bool ok = link.Run();
  for (const auto& [name, c] : {std::pair{devA + " -> " + devB, link.AtoB()}, std::pair{devB + " -> " + devA, link.BtoA()}})
    std::fprintf(stderr, "quen-link: %s: %llu packets, %llu bytes, %llu dropped\n", name.c_str(),
                 static_cast<unsigned long long>(c.packets), static_cast<unsigned long long>(c.bytes),
                 static_cast<unsigned long long>(c.dropped));
  close(a);
  close(b);
  if (!ok) {
    std::fprintf(stderr, "quen-link: %s\n", link.why().c_str());
    return 1;
  }
  return 0;
}
