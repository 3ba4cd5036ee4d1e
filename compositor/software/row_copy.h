#ifndef HELVIN_COMPOSITOR_SOFTWARE_ROW_COPY_H
#define HELVIN_COMPOSITOR_SOFTWARE_ROW_COPY_H

// The copy of a row of pixels from one place to another, at the speed of
// the fastest copy whatever the two addresses are and whichever way the
// caller's rows follow one another in memory.

#include <cstddef>

namespace LV::OGL {

// Copies bytes from in to out, as memmove does: the two may overlap.
// descending says that the caller's next row lies below this one in
// memory (a bottom-up target): the row is then copied from its end to its
// start, so that a run of rows reads and writes one falling stream.
void sw_copy_row(void *out, void const *in, size_t bytes, bool descending);

}  // namespace LV::OGL

#endif
