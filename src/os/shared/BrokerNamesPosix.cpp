#include "os/shared/BrokerNames.h"

#include "os/shared/EndpointFolder.h"
#include "os/files/ExecutablePath.h"

namespace {

std::string InEndpointFolder(const char* name) {
  std::string folder;
  if (!FindEndpointFolder(folder) || folder.empty()) return std::string();
  return folder + "/" + name;
}

}  // namespace

namespace BrokerNames {

std::string SessionSuffix(std::uint32_t) { return std::string(); }

std::uint32_t OwnSession() { return 0; }

std::string Presence() { return InEndpointFolder("Quendal File Service Broker-UNIQUE2.lock"); }

std::string Pipe() { return InEndpointFolder("QFSB2"); }

std::string DataBlock() { return "7777777"; }

std::string Program() {
  const std::string dir = ExecutableDir();
  if (dir.empty()) return std::string();
  return (dir == "/" ? std::string() : dir) + "/quensvc";
}

}  // namespace BrokerNames
