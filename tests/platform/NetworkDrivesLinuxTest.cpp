// Linux has no drive letters and writes downloads directly.
#include <gtest/gtest.h>

#include "platform/IsVistaOrLater.h"
#include "platform/NetworkDrives.h"

namespace {

TEST(NetworkDrives, LinuxListIsEmptiedAndStaysEmpty) {
  NetworkDriveList list = {{"Z:", "\\\\server\\share"}};
  ListNetworkDrives(list);
  EXPECT_TRUE(list.empty());
}

TEST(SystemVersion, LinuxWritesDownloadsDirectly) { EXPECT_FALSE(IsVistaOrLater()); }

}  // namespace
