// Texture values stored with a scale and bias (the stored texel is
// value * scale + bias in the storage range).
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// Every texture read of a unit in units writes a new register t and is
// followed by MAD of its destination from t, scale, bias (the saturation of
// the read moves to the MAD). With bit 0 of output_flags, every write of the
// colour output goes to a new register followed by MAD of the output from
// it, 1/scale, -bias/scale. Nothing happens when units and flags are empty.
void sl_program_scale_bias(sl_program_struct *program, uint32_t units, uint32_t output_flags, float scale,
                           float bias);
