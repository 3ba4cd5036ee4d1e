// The keyed coding and markup output of timing and value functions (the
// markup reader's hooks are the markup folder's).
#pragma once

#include "platform/runtime/class.h"

// encodeWithCoder:, initWithCoder:, LVMLType and encodeWithLVMLWriter: of
// the timing-function classes and of value functions; called by their
// class builders.
void LVTimingFunctionAddCoding(MRClass* cls);
void LVTimingFunctionBuiltinAddCoding(MRClass* cls);
void LVValueFunctionAddCoding(MRClass* cls);
