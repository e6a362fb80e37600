// Built-in function handlers, grouped by module. Each takes the function id
// and reads its own argument references (see core.h rtfhandler).
#pragma once
#include "core.h"

// Fills the dispatch table `builtins`; called when the state is reset.
void initbuiltins();
