#include "MInstrument.h"

// Engine thread, under the client-list lock. The suspended flag is read first: a load sets it
// and then passes the client-list lock before it changes the streaming settings or voices.
void MInstrument::threadCallback()
{
    if (suspended.load() || settings.activeStreaming == 0)
        return;
}
