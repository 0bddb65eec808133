/*
 * Walks the count through 1, 2, 1, 0, then shows that a surplus end leaves 0, so the next start
 * gives 1.
 */
#include <gtest/gtest.h>

#include "Codexa.h"

TEST(Codexa, StartsNestAndEndsNeverGoBelowZero)
{
    EXPECT_EQ(CxEncoderStartup(), 1);
    EXPECT_EQ(CxEncoderStartup(), 2);
    EXPECT_EQ(CxEncoderShutdown(), 1);
    EXPECT_EQ(CxEncoderShutdown(), 0);
    EXPECT_EQ(CxEncoderShutdown(), 0);
    EXPECT_EQ(CxEncoderStartup(), 1);
    EXPECT_EQ(CxEncoderShutdown(), 0);
}
