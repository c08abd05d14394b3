/*
 * Posts functions to the JUCE message thread through a shared open flag and recursive mutex that
 * outlive the gate; each queued call checks the flag under the mutex, so closing silences queued
 * calls.
 */
#include "CMessageThreadGate.h"

#include <juce_events/juce_events.h>

CMessageThreadGate::~CMessageThreadGate()
{
    close();
}

bool CMessageThreadGate::post(std::function<void()> function)
{
    if (!isOpen())
        return false;
    return juce::MessageManager::callAsync(
        [gate = shared, function = std::move(function)]
        {
            // Held while the function runs, so that close() on another thread waits for it.
            const std::lock_guard<std::recursive_mutex> lock(gate->mutex);
            if (gate->open)
                function();
        });
}

void CMessageThreadGate::close()
{
    // The mutex is recursive, so a posted function that closes its own gate does not deadlock on
    // the lock its wrapper holds.
    const std::lock_guard<std::recursive_mutex> lock(shared->mutex);
    shared->open = false;
}

bool CMessageThreadGate::isOpen() const
{
    const std::lock_guard<std::recursive_mutex> lock(shared->mutex);
    return shared->open;
}
