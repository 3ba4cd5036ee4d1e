// Values in assembly notation ("r0", "fragment.texcoord[0]", "p3.z",
// "-r1.wzyx", "program.local[2]", ...).
#pragma once

#include "image/compiler/value.h"

struct x_stream_struct;

void sl_stream_print_value(x_stream_struct *stream, const sl_value_struct *value);
