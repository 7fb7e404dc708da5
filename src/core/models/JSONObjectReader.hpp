#pragma once

// The reader lives in the kit now, with the other JSON helpers; this name stays
// for the callers that still include it from here.
#include "kit/foundation/JSONObjectReader.hpp"
