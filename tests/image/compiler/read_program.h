// Reads program texts in the compiler tests.
#pragma once

#include <cstdlib>
#include <string>

#include "image/compiler/assembly/aa_reader.h"

// Reads a program text; error receives the error text ("" when none).
inline sl_program_struct *read_program(const std::string &text, std::string *error = nullptr) {
  char *e = nullptr;
  sl_program_struct *p = sl_aa_parse_program(text.c_str(), text.size(), &e);
  if (error) *error = e ? e : "";
  free(e);
  return p;
}
