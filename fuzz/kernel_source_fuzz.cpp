// Feeds arbitrary kernel-language source to the parser (twice into one
// parser, as several texts of one source), prints everything it built and
// walks the kernel functions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/compiler/language/parser.h"
#include "image/compiler/language/printer.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

namespace {

void quiet(gsl_parser_struct *, void *, uint32_t, const char *, int32_t, const char *, va_list) {}

void print_kernel(gsl_parser_struct *parser, gsl_decl_struct *kernel, void *info) {
  gsl_decl_print(parser, kernel, static_cast<x_stream *>(info), 0, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gsl_parser_struct *parser = gsl_parser_new();
  if (!parser) return 0;
  gsl_parser_set_error_handler(parser, quiet, nullptr);
  const char *text = reinterpret_cast<const char *>(data);
  gsl_parser_read_buffer(parser, text, size);
  gsl_parser_read_buffer(parser, text, size / 2);

  x_stream stream;
  x_stream_init(&stream);
  for (x_list *l = parser->stmts; l; l = l->next) gsl_stmt_print(parser, static_cast<gsl_stmt_struct *>(l->data), &stream, 0);
  gsl_parser_foreach_kernel(parser, print_kernel, &stream, false);
  gsl_parser_foreach_kernel(parser, print_kernel, &stream, true);
  free(x_stream_finish(&stream));
  gsl_parser_errors(parser, true);
  gsl_parser_free(parser);
  return 0;
}
