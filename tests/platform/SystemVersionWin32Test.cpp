#include <gtest/gtest.h>

#include "platform/IsVistaOrLater.h"

// Wine reports a Windows after Vista: downloads go through the broker.
TEST(SystemVersion, WindowsAfterXpWritesThroughTheBroker) { EXPECT_TRUE(IsVistaOrLater()); }
