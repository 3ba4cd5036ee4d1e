// The scrambled form of stored kernel description texts.
//
// The transform works byte by byte and keeps the length: every byte other
// than 0 is rotated by 128 within 1..255, so that a scrambled text never
// holds a zero byte and never begins with "#" or a blank (which tells it apart
// from the plain form, whose first line begins with "#").
#pragma once

#include <array>
#include <cstddef>

// Both write n bytes to out (which may be in); neither writes a terminator.
void sl_kernel_text_scramble(const char *in, size_t n, char *out);
void sl_kernel_text_unscramble(const char *in, size_t n, char *out);

// The same transform at compile time, for texts stored in the library's
// own sources: FE_STORED_KERNEL(name, "…") keeps only the scrambled bytes
// (with their terminator) in the object file.
template <size_t N>
constexpr std::array<char, N> sl_kernel_text_scrambled(const char (&plain)[N]) {
  std::array<char, N> out{};
  for (size_t i = 0; i < N; i++) {
    auto c = static_cast<unsigned char>(plain[i]);
    out[i] = c == 0 ? 0 : static_cast<char>((c - 1u + 128u) % 255u + 1u);
  }
  return out;
}

#define FE_STORED_KERNEL(name, text) constexpr auto name = sl_kernel_text_scrambled(text)
