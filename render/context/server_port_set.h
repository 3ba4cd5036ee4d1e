// The port set the render server thread receives on. It lives beside the
// render contexts because every context's server port joins it when the
// port is made, whichever way the context came to be.

#pragma once

#include "platform/mach/mach_types.h"

namespace LV::Render {

// The process's server port set, made on first use (0 when no set can be
// made). Racing first callers all get the one installed set.
mach_port_t server_port_set();

}  // namespace LV::Render
