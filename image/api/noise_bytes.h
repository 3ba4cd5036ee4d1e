// The bytes of the shared noise image: the low byte of each draw of the C
// library's additive random generator seeded with 42, made from a private
// generator state so that the process's own random() sequence is left as
// it was.
#pragma once

#include <cstddef>

void JXNoiseBytes(unsigned char* out, size_t count);
