// Lifecycle of the parser object, reading texts under the grammar lock,
// interned names and the parser's own lists.
#include "image/compiler/language/parser.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/compiler/ir/scratch.h"
#include "image/compiler/language/scanner.h"
#include "image/compiler/language/scopes.h"
#include "image/compiler/language/types.h"
#include "toolkit/allocator.h"
#include "toolkit/hash_table.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"
#include "toolkit/pool.h"

namespace {

// One kernel-language text is scanned and parsed at a time in the process.
std::mutex gsl_grammar_lock;

// Texts longer than this are not handed to the scanner, whose buffer
// counts are 32-bit.
constexpr size_t kLongestText = 0x7FFFFFF0;

// The first arena block of a thread's first parser; later ones start with
// room for what the last parser used.
constexpr size_t kFirstArenaBlock = size_t(64) << 10;

[[noreturn]] void out_of_memory() {
  abort();
}

}  // namespace

void *gsl_parser_alloc(gsl_parser_struct *parser, size_t size) {
  void *p = x_heap_calloc(parser->arena, size);
  if (!p) out_of_memory();
  return p;
}

x_list_struct *gsl_parser_list_cell(gsl_parser_struct *parser, void *data) {
  x_list *cell = x_list_prepend_(nullptr, data, parser->list_pool);
  if (!cell) out_of_memory();
  return cell;
}

gsl_parser_struct *gsl_parser_new() {
  auto *parser = static_cast<gsl_parser_struct *>(x_calloc(1, sizeof(gsl_parser_struct)));
  if (!parser) return nullptr;
  parser->line = 1;
  // The arena starts in the thread's kept block, so that compile after
  // compile reuses memory already mapped.
  sl_scratch_block block;
  parser->arena = sl_scratch_arena_new(SL_SCRATCH_PARSER_ARENA, kFirstArenaBlock, &block);
  parser->arena_block = block.data;
  parser->arena_block_size = block.size;
  if (parser->arena) {
    parser->list_pool = x_list_pool_new_(parser->arena);
    parser->strings = x_hash_table_new_(x_string_hash, x_string_compare, nullptr, nullptr, parser->arena,
                                        x_hash_table_pool_new_(parser->arena));
    parser->array_types = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, parser->arena,
                                            x_hash_table_pool_new_(parser->arena));
    parser->types.entries = static_cast<gsl_type_info_struct *>(x_calloc(64, sizeof(gsl_type_info_struct)));
  }
  if (!parser->list_pool || !parser->strings || !parser->array_types || !parser->types.entries) {
    gsl_parser_free(parser);
    return nullptr;
  }
  parser->types.room = 64;
  for (uint32_t i = 0; i < GSL_TYPE_BUILTIN_COUNT; ++i) parser->types.entries[i].kind = i;
  parser->types.count = GSL_TYPE_BUILTIN_COUNT;

  gsl_scope_push(parser);
  // The predeclared `__color`: an alias of vec4 that stays a type of its own
  // where types are compared up to index 31.
  uint32_t color = gsl_parser_new_type(parser, GSL_TYPE_VEC4);
  gsl_decl_struct *decl = gsl_decl_new_type(parser, color, gsl_parser_intern(parser, "__color"));
  gsl_decl_insert(parser, decl);
  gsl_type_set_decl(parser, color, decl);
  return parser;
}

void gsl_parser_free(gsl_parser_struct *parser) {
  if (!parser) return;
  while (parser->scopes) gsl_scope_pop(parser);
  for (x_list *l = parser->lists; l; l = l->next) x_list_free_(static_cast<x_list *>(l->data), nullptr);
  x_list_free_(parser->lists, nullptr);
  x_list_free_(parser->functions, nullptr);
  if (parser->strings) x_hash_table_free(parser->strings);
  if (parser->array_types) x_hash_table_free(parser->array_types);
  x_free(parser->types.entries);
  free(parser->notice);
  // Statement and kernel lists and every node's list are cells of the pool
  // inside the arena.
  sl_scratch_arena_free(SL_SCRATCH_PARSER_ARENA, parser->arena,
                        sl_scratch_block{parser->arena_block, parser->arena_block_size});
  x_free(parser);
}

void gsl_parser_set_error_handler(gsl_parser_struct *parser, gsl_error_handler_fn handler, void *info) {
  parser->handler = handler;
  parser->handler_info = handler ? info : nullptr;
}

void gsl_parser_read_buffer(gsl_parser_struct *parser, const char *bytes, size_t length) {
  std::lock_guard<std::mutex> hold(gsl_grammar_lock);
  parser->stop_text = false;
  if (length > kLongestText) {
    ++parser->parse_depth;
    gsl_syntax_error(parser, nullptr, "%s", "memory exhausted");
    ++parser->errors;
    --parser->parse_depth;
    return;
  }
  // The scanner reads a copy followed by two zero bytes.
  char *copy = static_cast<char *>(malloc(length + 2));
  if (!copy) out_of_memory();
  if (length) memcpy(copy, bytes, length);
  copy[length] = 0;
  copy[length + 1] = 0;
  if (!gsl_scanner_open(parser, copy, length + 2)) out_of_memory();

  ++parser->parse_depth;
  if (gsl_yyparse(parser) != 0) ++parser->errors;
  --parser->parse_depth;

  gsl_scanner_close(parser);
  free(copy);
}

uint32_t gsl_parser_errors(gsl_parser_struct *parser, bool reset) {
  uint32_t n = parser->errors;
  if (reset) parser->errors = 0;
  return n;
}

void gsl_parser_foreach_kernel(gsl_parser_struct *parser, gsl_kernel_fn callback, void *info, bool in_source_order) {
  if (!in_source_order) {
    for (x_list *l = parser->kernels; l; l = l->next) callback(parser, static_cast<gsl_decl_struct *>(l->data), info);
    return;
  }
  // Taken off the parser first, so that kernels a callback might add are
  // kept for the next enumeration.
  x_list *kernels = x_list_reverse(parser->kernels);
  parser->kernels = nullptr;
  for (x_list *l = kernels; l; l = l->next) callback(parser, static_cast<gsl_decl_struct *>(l->data), info);
  x_list_free_(kernels, parser->list_pool);
}

const char *gsl_parser_intern(gsl_parser_struct *parser, const char *text) {
  if (!text) return nullptr;
  if (void *found = x_hash_table_lookup(parser->strings, text, nullptr)) return static_cast<const char *>(found);
  size_t n = strlen(text);
  char *copy = static_cast<char *>(gsl_parser_alloc(parser, n + 1));
  memcpy(copy, text, n + 1);
  x_hash_table_insert(parser->strings, copy, copy);
  return copy;
}

void gsl_parser_push_function(gsl_parser_struct *parser, gsl_decl_struct *function) {
  parser->functions = x_list_prepend_(parser->functions, function, nullptr);
}

void gsl_parser_pop_function(gsl_parser_struct *parser) {
  parser->functions = x_list_remove_head_(parser->functions, nullptr);
}

void gsl_parser_push_return_type(gsl_parser_struct *parser, uint32_t type) {
  if (parser->return_type == 0) parser->return_type = type;
}

void gsl_parser_pop_return_type(gsl_parser_struct *parser) { parser->return_type = 0; }

void gsl_parser_append_stmt(gsl_parser_struct *parser, gsl_stmt_struct *stmt) {
  x_list *cell = gsl_parser_list_cell(parser, stmt);
  cell->next = parser->stmts;
  parser->stmts = cell;
}

void gsl_parser_record_list(gsl_parser_struct *parser, x_list_struct *list) {
  if (list) parser->lists = x_list_prepend_(parser->lists, list, nullptr);
}
