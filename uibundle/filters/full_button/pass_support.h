// What the passes of the whole-button filter share beside the geometry: a
// kernel applied from its slot with its arguments, domain, region selector
// and user info; and the stand-ins for unset inputs that a kernel would
// otherwise refuse.
#pragma once

#include <atomic>
#include <initializer_list>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/number.h"

namespace full_button {

// The kernel of the source (compiled once into the slot) applied with the
// arguments, none of them null, and the options that are given: the domain
// of definition and the user info; with the region selector when one is
// given. Null when the kernel does not compile.
Ref<JXImage> applyKernel(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot,
                         std::initializer_list<MRObject*> arguments, const JXFilterShape* domain = nullptr,
                         MRSelector region = MRSelector(), MRObject* userInfo = nullptr);

// A number input handed on whole, or the number 0 (what reading it gives)
// when it is unset.
MRObject* numberOrZero(MRNumber* n);
// A colour input handed on whole, or opaque black when it is unset.
MRObject* colourOrBlack(JXColor* c);

// The number 1.0 and opaque black, made once.
MRNumber* one();
JXColor* opaqueBlack();

}  // namespace full_button
