/*
 * Checks that a small-integer trace keeps 16 bits: 40000 reads back as -25536.
 */
#include "qelTypes.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Smoke, TraceHoldsSamples) {
    TTrace t(3, 1, dtSmallInt);
    t.Put(0, 40000);
    EXPECT_EQ(t.Get(0), -25536);
}
