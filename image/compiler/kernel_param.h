// Parameter descriptor texts of kernel records: a kind word, "#", the index
// as decimal digits, and optionally ":" and the parameter's name, for example
// "sampler2DRect#2:src" or "vec4#0:color".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t SL_PARAM_NONE = 0;
constexpr uint8_t SL_PARAM_SAMPLER = 1;
constexpr uint8_t SL_PARAM_LOCAL = 2;

struct sl_kernel_param_struct {
  uint8_t kind;   // SL_PARAM_*
  uint8_t index;  // sampler: texture unit; local: first local component
  uint8_t type;   // local: 0 float .. 4 color; sampler: '1', '2', '3', 'R', 'C' or '?'
  const char *name;  // when parsed, points into the descriptor text
};

// Fills the record (all zero first; kind 0 when no kind word matches).
void sl_kernel_param_parse(const char *text, sl_kernel_param_struct *record);
// Writes the descriptor as far as size allows; returns the length of the
// full text (formatted-print semantics).
int sl_kernel_param_print(char *buffer, size_t size, const sl_kernel_param_struct *record);
// A new text (malloc) of the full descriptor.
char *sl_kernel_param_strdup(const sl_kernel_param_struct *record);
