// Handlers whose modules are not in the tree yet. Each is replaced by the
// real one when its module lands.
#include <cstdio>

#include "core.h"
#include "functions.h"
#include "personality.h"

void rtsmid(const uint8_t*, int32_t) {}
