// The kinds of script field (FieldTraits) and the class builder are declared with scripts,
// in script.h; this name stays for code that includes it.
#pragma once

#include "platform/script.h"
