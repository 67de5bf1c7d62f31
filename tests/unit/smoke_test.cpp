/*
 * Shows that the test program builds and runs.
 */
#include "support/vector3.h"

#include <gtest/gtest.h>

// This length is exactly 1, so no tolerance.
TEST(Smoke, Builds) { EXPECT_EQ(UnitZ.magnitude(), 1.0); }
