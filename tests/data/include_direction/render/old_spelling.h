// A render header that still spells a public header by its folder.
#include "include/helvin/Lumavis.h"
