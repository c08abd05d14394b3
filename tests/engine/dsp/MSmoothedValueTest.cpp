/*
 * Tests the ramp that smooths parameter changes. A new target is reached after exactly the ramp
 * length of steps, 441 by default. Repeating the current target does not restart the ramp, a
 * length of zero jumps at once, and setting a new length ends any ramp at its target.
 */
#include "engine/dsp/MSmoothedValue.h"

#include <gtest/gtest.h>

TEST(MSmoothedValue, ReachesANewTargetAfterExactlyTheRampLength)
{
    MSmoothedValue value(0.0f, 0.0f);
    value.setTarget(1.0f);
    // Steps 1 to 440 stay below the target and step 441 lands on it exactly.
    for (int i = 1; i < 441; ++i)
        ASSERT_LT(value.next(), 1.0f) << i;
    EXPECT_EQ(value.next(), 1.0f);
    EXPECT_EQ(value.next(), 1.0f);
    EXPECT_EQ(value.getCurrent(), 1.0f);
}

TEST(MSmoothedValue, TheSameTargetDoesNotRestartTheRamp)
{
    MSmoothedValue value(0.0f, 0.0f);
    value.setTarget(1.0f);
    for (int i = 0; i < 100; ++i)
        value.next();
    value.setTarget(1.0f);
    // 441 steps less the 100 already taken leaves 341.
    EXPECT_EQ(value.getRemainingSteps(), 341);
}

TEST(MSmoothedValue, ARampLengthOfZeroJumps)
{
    MSmoothedValue value(0.25f, 0.25f, 0);
    value.setTarget(0.75f);
    EXPECT_EQ(value.getCurrent(), 0.75f);
    EXPECT_EQ(value.next(), 0.75f);
}

TEST(MSmoothedValue, SettingTheRampLengthEndsTheRampAtItsTarget)
{
    MSmoothedValue value(0.0f, 1.0f);
    value.setTarget(0.5f);
    value.next();
    value.setRampLength(480);
    EXPECT_EQ(value.getCurrent(), 0.5f);
    EXPECT_EQ(value.getRemainingSteps(), 0);
    value.setTarget(1.5f);
    int steps = 1;
    while (value.next() != 1.5f)
        ++steps;
    EXPECT_EQ(steps, 480);
}
