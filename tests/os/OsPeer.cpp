// The other process of the named-object tests.
//   write NAME SIZE TEXT          put TEXT and a NUL at the start of the block
//   expect NAME SIZE TEXT         exit 0 when the block holds TEXT, else 2
//   signal EVENT COUNT            signal COUNT times
//   wait EVENT TIMEOUT_MS         exit 0 when signalled, 3 on time-out
//   echo NAME SIZE IN OUT         wait for IN, answer "echo:" + text, signal OUT
//   args ARG...                   print each argument in brackets to stdout
//   env NAME                      print the variable's value, exit 4 when unset
//   exit CODE                     write "bye" to stderr and exit with CODE
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"

namespace {

constexpr int kLimitMs = 30000;  // only so that a broken test cannot hang

std::string ReadText(const NamedSharedMemory& block) {
  const char* data = static_cast<const char*>(block.Data());
  return std::string(data, strnlen(data, block.Size()));
}

bool WriteText(NamedSharedMemory& block, const std::string& text) {
  if (text.size() + 1 > block.Size()) return false;
  std::memcpy(block.Data(), text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if ((cmd == "write" || cmd == "expect") && argc == 5) {
    NamedSharedMemory block(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (!block.IsValid()) return 1;
    if (cmd == "write") return WriteText(block, argv[4]) ? 0 : 1;
    return ReadText(block) == argv[4] ? 0 : 2;
  }
  if (cmd == "signal" && argc == 4) {
    NamedEvent event(argv[2]);
    if (!event.IsValid()) return 1;
    for (int i = std::atoi(argv[3]); i > 0; --i) event.Signal();
    return 0;
  }
  if (cmd == "wait" && argc == 4) {
    NamedEvent event(argv[2]);
    if (!event.IsValid()) return 1;
    return event.Wait(std::atoi(argv[3])) ? 0 : 3;
  }
  if (cmd == "echo" && argc == 6) {
    NamedSharedMemory block(argv[2], std::strtoul(argv[3], nullptr, 10));
    NamedEvent in(argv[4]);
    NamedEvent out(argv[5]);
    if (!block.IsValid() || !in.IsValid() || !out.IsValid()) return 1;
    if (!in.Wait(kLimitMs)) return 3;
    if (!WriteText(block, "echo:" + ReadText(block))) return 1;
    out.Signal();
    return 0;
  }
  if (cmd == "args") {
    for (int i = 2; i < argc; ++i) std::cout << '[' << argv[i] << "]\n";
    return 0;
  }
  if (cmd == "env" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    if (!value) return 4;
    std::cout << value;
    return 0;
  }
  if (cmd == "exit" && argc == 3) {
    std::cerr << "bye";
    std::cerr.flush();
    return std::atoi(argv[2]);
  }
  std::cerr << "os_peer: bad arguments\n";
  return 64;
}
