#include "MInstrument.h"

// Engine thread.
void MInstrument::threadCallback() {}
