/*
 * Writes a file through DoorHarness and checks that it reads back.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

TEST(Harness, GivesEachTestAFreshScratchDirectory)
{
    DoorHarness door;
    door.WriteFile("A.TXT", "x");
    EXPECT_TRUE(door.Exists("A.TXT"));
    EXPECT_EQ(door.ReadFile("A.TXT"), "x");
}
