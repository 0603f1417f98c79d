// quensvc: the reference file-service broker. See docs/quen-broker.md.
#include <cstring>
#include <iostream>
#include <string>

#include "QuenBroker.h"
#include "os/shared/BrokerNames.h"
#include "os/processes/TerminationSignal.h"
#include "platform/BrokerProtocol.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: quensvc START-ARGUMENT\n"
    "       quensvc --help\n"
    "\n"
    "The file-service broker of the Quendal download module. It creates folders\n"
    "and writes files on the module's behalf. The module starts it with the one\n"
    "start argument both sides know; any other argument is refused.\n"
    "\n";

const char* const kCommands =
    "Commands: 3 create folder, 4 open file, 5 write data, 6 close file.\n"
    "SIGTERM, SIGINT or SIGHUP end it cleanly (pipe and block removed); so does\n"
    "removing its socket file, where the pipe is one.\n"
    "\n"
    "Exit status: 0 ended on request, 1 could not start (another broker runs, or\n"
    "the runtime folder, block or pipe is unusable), 2 wrong arguments.\n";

// The names are this system's (on Linux below RUNTIME: $XDG_RUNTIME_DIR, or
// /tmp/quendal-UID when that is unset).
void PrintHelp() {
  std::cout << kUsage << "While it runs it holds the presence " << BrokerNames::Presence()
            << ",\nowns the data block " << BrokerNames::DataBlock()
            << " (10485760 bytes, for this user only) and\nlistens on the message pipe "
            << BrokerNames::Pipe() << ", one connection at a time.\n\n"
            << kCommands;
}

bool Stop() { return TerminationRequested(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return kExitOk;
  }
  if (argc != 2 || std::strcmp(argv[1], BrokerProtocol::kStartArgument) != 0) {
    std::cerr << "quensvc: started without its start argument (see quensvc --help)\n";
    return kExitUsage;
  }
  CatchTerminationSignals();
  QuenBroker broker;
  if (!broker.Start()) {
    std::cerr << "quensvc: " << broker.ErrorText() << "\n";
    return kExitCannotStart;
  }
  broker.Run(Stop);
  broker.Stop();
  return kExitOk;
}
