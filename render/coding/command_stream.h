// The stream interpreter: applies the commands of a decoded stream to the
// decoder's render context.
#pragma once

#include "render/coding/decoder.h"

namespace LV::Render {

// Runs the commands until the end opcode (0, or any opcode above 17) or an
// error. Each command is applied only when all of its operands decoded;
// commands before a failing one stay applied. On error logs
// "Lumavis: serialization error from context %d\n" and abandons the rest.
// True when the stream ended without error.
bool run_command_stream(Decoder &decoder);

}  // namespace LV::Render
