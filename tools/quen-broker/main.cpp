// quensvc: the reference file-service broker. See docs/quen-broker.md.
#include <cstring>
#include <iostream>
#include <string>

#include "QuenBroker.h"
#include "os/RuntimeDir.h"
#include "os/TerminationSignal.h"
#include "platform/BrokerProtocol.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;

const char* const kHelp =
    "Usage: quensvc START-ARGUMENT\n"
    "       quensvc --help\n"
    "\n"
    "The file-service broker of the Quendal download module. It creates folders\n"
    "and writes files on the module's behalf. The module starts it (beside its own\n"
    "executable) with the one start argument both sides know; any other argument\n"
    "is refused.\n"
    "\n"
    "While it runs it holds the lock RUNTIME/Quendal File Service Broker-UNIQUE2.lock,\n"
    "owns the shared-memory block /7777777 (10485760 bytes) and listens on the\n"
    "AF_UNIX SOCK_SEQPACKET socket RUNTIME/QFSB2 (both mode 0600), one connection at\n"
    "a time. RUNTIME is $XDG_RUNTIME_DIR, or /tmp/quendal-UID when that is unset.\n"
    "\n"
    "Commands: 3 create folder, 4 open file, 5 write data, 6 close file.\n"
    "SIGTERM, SIGINT or SIGHUP end it cleanly (socket and block removed); so does\n"
    "removing its socket file.\n"
    "\n"
    "Exit status: 0 ended on request, 1 could not start (another broker runs, or\n"
    "the runtime folder, block or socket is unusable), 2 wrong arguments.\n";

bool Stop() { return TerminationRequested(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kHelp;
    return kExitOk;
  }
  if (argc != 2 || std::strcmp(argv[1], BrokerProtocol::kStartArgument) != 0) {
    std::cerr << "quensvc: started without its start argument (see quensvc --help)\n";
    return kExitUsage;
  }
  CatchTerminationSignals();
  QuenBroker broker;
  if (!broker.Start(RuntimeDir())) {
    std::cerr << "quensvc: " << broker.ErrorText() << "\n";
    return kExitCannotStart;
  }
  broker.Run(Stop);
  broker.Stop();
  return kExitOk;
}
