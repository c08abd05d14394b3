#pragma once

#include <chrono>
#include <cstdint>

class ZUQThreadClient;

// The process-wide engine thread that serves stream refills for every engine.

// Maximum count of the engine semaphore: wake-ups beyond it are refused (and served later).
constexpr int kEngineSemaphoreMaximum = 999;

// Any thread but the engine thread. Removal waits for a pass in progress, so no callback
// reaches a client after it has been removed.
void registerThreadClient(ZUQThreadClient* client);
void unregisterThreadClient(ZUQThreadClient* client);
// Any thread but the engine thread; calls from several threads at once are serialised. The
// first live engine starts the thread; the last one stops it (joined, never killed).
void startEngineThread();
void stopEngineThread();
// Any thread, the audio thread included, while an engine lives: one wake-up of the engine
// thread. False when the semaphore refuses it at its maximum (or no engine thread exists).
bool signalEngineThread() noexcept;
// Takes and releases the client-list lock once, so that a refill pass in progress has ended.
void passEngineThreadBarrier();

// Any thread but the engine thread: waits until every wake-up signalled before the call has
// been served (or dropped by a stop). False at once when no engine thread runs.
bool waitForEngineThreadIdle();
// Any thread: refill passes the running engine thread has completed so far.
std::uint64_t completedEnginePasses();
// Any thread but the engine thread: waits until the engine thread has completed more than
// `passes` passes, at most until `deadline`. False when the deadline came first or no thread
// runs.
bool waitForEnginePass(std::uint64_t passes, std::chrono::steady_clock::time_point deadline);
// Any thread.
bool isEngineThreadRunning();
// Number of engine threads started in this process so far (one more for each first engine).
std::uint64_t engineThreadGeneration();
// Wake-ups outstanding on the current engine semaphore; -1 when none exists.
int engineSemaphoreCount();
