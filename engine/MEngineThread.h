#pragma once

class ZUQThreadClient;

// The process-wide engine thread that serves stream refills for every engine.

// Maximum count of the engine semaphore: wake-ups beyond it are refused (and served later).
constexpr int kEngineSemaphoreMaximum = 999;

void registerThreadClient(ZUQThreadClient* client);
void unregisterThreadClient(ZUQThreadClient* client);
// The first live engine starts the thread; the last one stops it (joined, never killed).
void startEngineThread();
void stopEngineThread();
// Any thread, the audio thread included: one wake-up of the engine thread.
bool signalEngineThread() noexcept;
// Takes and releases the client-list lock once, so that a refill pass in progress has ended.
void passEngineThreadBarrier();
