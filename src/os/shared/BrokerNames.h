// The names under which the file-service broker's objects are found on
// this system. Both the broker and its client take them from here.
#pragma once
#include <cstdint>
#include <string>

namespace BrokerNames {

// Windows gives each interactive session a broker of its own, so that one
// of another session (another user switched to it) neither serves nor
// blocks this one: the presence, pipe and data block names end with the
// session's suffix. Sessions 0 and 1 (the console before Vista, the first
// user after: one user at the machine, the common case) keep the names as
// written below; session N adds "-N". POSIX: always empty, each user has an
// endpoint folder of its own.
std::string SessionSuffix(std::uint32_t session);
// The session this process runs in (POSIX: 0).
std::uint32_t OwnSession();

// The presence the broker holds for its life. Windows: the mutex
// "Global\Quendal File Service Broker-UNIQUE2" and the suffix; POSIX: the lock file
// "Quendal File Service Broker-UNIQUE2.lock" in the endpoint folder.
// Empty when the endpoint folder is unusable.
std::string Presence();
// The broker's message pipe. Windows: "\\.\pipe\QFSB2" and the suffix; POSIX: the
// socket "QFSB2" in the endpoint folder. Empty when that is unusable.
std::string Pipe();
// The data block the broker creates and the client opens. Windows:
// "Global\7777777" and the suffix; POSIX: "7777777" (the shared-memory object /7777777).
std::string DataBlock();
// The broker program. Windows: quensvc.exe in the system directory of the
// module's own bitness (SysWOW64 for a 32-bit module on 64-bit Windows);
// POSIX: quensvc beside our own executable. Empty when unknown.
std::string Program();

}  // namespace BrokerNames
