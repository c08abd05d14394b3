/* Both VST 2.4 headers resolve to the same fst declarations. */
#include "zuq_fst.h"
