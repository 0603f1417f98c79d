// The version of the running system, where it matters: Windows Vista and
// later know integrity labels and take downloads through the file-service
// broker.
#pragma once

// True on Windows when the major version is above 5 (Vista is 6.0); false
// when the version cannot be read, and always false on POSIX systems.
bool SystemIsVistaOrLater();
