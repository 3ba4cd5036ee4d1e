// Compiles kernel-language sources for the lowering tests.
#pragma once

#include <string>
#include <vector>

#include "image/compiler/lowering/driver.h"
#include "tests/image/compiler/language/language_test_util.h"
#include "tests/image/compiler/program_text.h"

// A parsed source and the kernel records of its kernel functions.
struct compiled_source {
  gsl_test_parser parser;
  std::vector<sl_kernel_struct *> kernels;
  // Counts each kernel function handed to the callback, also those that fail to compile, so it can
  // be larger than kernels.size().
  int calls = 0;

  explicit compiled_source(const std::string &text, uint32_t target = 1) {
    parser.read(text);
    target_ = target;
    // The target must be stored before this call, because the callback reads it. After a parse
    // error nothing is compiled and the kernel list stays empty.
    if (parser.errors() == 0) gsl_parser_foreach_kernel(parser.parser, each, this, true);
  }
  ~compiled_source() {
    // The records belong to this object, which is why it can't be copied: a copy would free them a
    // second time.
    for (sl_kernel_struct *k : kernels) sl_kernel_free(k);
  }
  compiled_source(const compiled_source &) = delete;
  compiled_source &operator=(const compiled_source &) = delete;

  // Gives null past the end, so lines() can answer with a marker text when nothing compiled.
  sl_kernel_struct *kernel(size_t i = 0) const { return i < kernels.size() ? kernels[i] : nullptr; }
  std::string lines(size_t i = 0) const {
    sl_kernel_struct *k = kernel(i);
    return k ? program_lines(k->program) : "<no kernel>";
  }
  std::vector<std::string> errors() const { return parser.errors_text(); }
  std::vector<std::string> warnings() const { return parser.texts(GSL_WARNING); }
  std::vector<std::string> internal_errors() const { return parser.texts(GSL_INTERNAL_ERROR); }

 private:
  uint32_t target_ = 1;
  // Static, so that it can be passed as a plain function pointer; the object travels through info.
  static void each(gsl_parser_struct *p, gsl_decl_struct *decl, void *info) {
    auto *self = static_cast<compiled_source *>(info);
    self->calls++;
    sl_kernel_struct *k = gsl_basic_compile_kernel(p, decl, self->target_, 0);
    if (k) self->kernels.push_back(k);
  }
};
