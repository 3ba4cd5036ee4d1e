// The lookup of a build without the specialised sampler family: every unit
// then takes the general sampler. The family's own definition replaces
// this weak one.
#include "image/cpu/jit/sampler_family.h"

__attribute__((weak)) fe_jit_sampler_fn fe_jit_find_sampler(const char *) { return nullptr; }
