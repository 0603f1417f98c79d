#include "os/files/NetworkDriveTable.h"

namespace NetworkDriveTable {

std::vector<Entry> Connected() { return {}; }

}  // namespace NetworkDriveTable
