// A layer header that includes only what lies below it.
#include "render/objects/object.h"
#include "generated.h"
