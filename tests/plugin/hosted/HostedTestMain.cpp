// The hosted plug-in tests run as a host does: X prepared for editors, then JUCE.

#include "TestHostSession.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testhost::prepareForEditors();
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
