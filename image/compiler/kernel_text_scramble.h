// The scrambled form of stored kernel description texts.
//
// The transform works byte by byte and keeps the length: every byte other
// than 0 is rotated by 128 within 1..255, so that a scrambled text never
// holds a zero byte and never begins with "#" or a blank (which tells it apart
// from the plain form, whose first line begins with "#").
#pragma once

#include <cstddef>

// Both write n bytes to out (which may be in); neither writes a terminator.
void sl_kernel_text_scramble(const char *in, size_t n, char *out);
void sl_kernel_text_unscramble(const char *in, size_t n, char *out);
