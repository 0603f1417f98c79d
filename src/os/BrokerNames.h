// The names under which the file-service broker's objects are found on
// this system. Both the broker and its client take them from here.
#pragma once
#include <string>

namespace BrokerNames {

// The presence the broker holds for its life. Windows: the mutex
// "Global\Quendal File Service Broker-UNIQUE2"; POSIX: the lock file
// "Quendal File Service Broker-UNIQUE2.lock" in the endpoint folder.
// Empty when the endpoint folder is unusable.
std::string Presence();
// The broker's message pipe. Windows: "\\.\pipe\QFSB2"; POSIX: the
// socket "QFSB2" in the endpoint folder. Empty when that is unusable.
std::string Pipe();
// The data block the broker creates and the client opens. Windows:
// "Global\7777777"; POSIX: "7777777" (the shared-memory object /7777777).
std::string DataBlock();
// The broker program. Windows: quensvc.exe in the system directory of the
// module's own bitness (SysWOW64 for a 32-bit module on 64-bit Windows);
// POSIX: quensvc beside our own executable. Empty when unknown.
std::string Program();

}  // namespace BrokerNames
