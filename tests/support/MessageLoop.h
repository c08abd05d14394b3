#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// JUCE's message loop step; the plug-in is built without modal loops, so
// MessageManager::runDispatchLoopUntil is not there to call.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace testsupport
{

// Upper bound for anything a test waits for; only reached when the code under test hangs.
constexpr juce::uint32 kGenerousWaitMs = 10000;

// Serves the message loop on the test thread (the message thread) until done() holds.
inline bool serveMessagesUntil(const std::function<bool()>& done)
{
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + kGenerousWaitMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// Serves what the message queue holds now, within a bounded number of turns.
inline void serveQueuedMessages()
{
    constexpr int kMostTurns = 100;
    for (int turn = 0; turn < kMostTurns; ++turn)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            return;
}

} // namespace testsupport
