// quen-host: plays the host's part of the transfer module's link, step by
// step from the command line, for integrators, tests and demonstrations.
#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "HostScript.h"
#include "HostSession.h"
#include "os/processes/ProgramArguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  HostScript script;
  std::string error;
  bool help = false;
  if (!script.Parse(args, error, help)) {
    std::cerr << "quen-host: " << error << "\nTry quen-host --help." << std::endl;
    return 2;
  }
  if (help) {
    std::cout << HostScript::HelpText();
    return 0;
  }
  // wx gives the sockets and the executable's path; no GUI is opened here.
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    std::cerr << "quen-host: cannot initialise wxWidgets" << std::endl;
    return 1;
  }
  HostSession session(script);
  return session.Run();
}
