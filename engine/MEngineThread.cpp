#include "MEngineThread.h"

void registerThreadClient(ZUQThreadClient* client) { (void)client; }

void unregisterThreadClient(ZUQThreadClient* client) { (void)client; }

void startEngineThread() {}

void stopEngineThread() {}

bool signalEngineThread() noexcept { return false; }

void passEngineThreadBarrier() {}
