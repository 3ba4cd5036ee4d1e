// Reader of stored kernel description texts: header lines that give the
// kernel's name, notice, parameters, attributes and sampler bookkeeping,
// followed by the kernel's program as assembly text.
#include <cstdlib>
#include <cstring>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/kernel_attributes.h"
#include "image/compiler/kernel_text_scramble.h"
#include "image/compiler/ir/program_limits.h"
#include "toolkit/list.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_line_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

const char *skip_blanks(const char *p) {
  while (is_blank(*p)) p++;
  return p;
}

bool starts_with(const char *p, const char *prefix) { return strncmp(p, prefix, strlen(prefix)) == 0; }

// The characters from p up to the first of the stop characters or the end.
size_t span_until(const char *p, const char *stops) { return strcspn(p, stops); }

char *copy_span(const char *p, size_t n) {
  char *t = static_cast<char *>(malloc(n + 1));
  if (!t) return nullptr;
  memcpy(t, p, n);
  t[n] = 0;
  return t;
}

// A decimal integer with an optional sign and no leading white space.
bool read_decimal(const char *p, const char **end, long *out) {
  const char *q = p;
  if (*q == '+' || *q == '-') q++;
  if (*q < '0' || *q > '9') return false;
  char *e = nullptr;
  long v = strtol(p, &e, 10);
  *end = e;
  *out = v;
  return true;
}

// "##sampler_matrix i v" and "##sampler_extent i v".
void read_sampler_local(const char *p, uint16_t *locals) {
  long i = 0, v = 0;
  const char *end = nullptr;
  p = skip_blanks(p);
  if (!read_decimal(p, &end, &i)) return;
  if (!is_blank(*end)) return;
  p = skip_blanks(end);
  if (!read_decimal(p, &end, &v)) return;
  if (i < 0 || i >= SL_KERNEL_MAX_SAMPLERS) return;
  // A local outside the table of locals would wrap; the sampler keeps none.
  if (v < 0 || v >= sl_program_index_limits(0)[SL_LIMIT_LOCALS]) return;
  locals[i] = static_cast<uint16_t>(v);
}

// "##direct_texunits" and "##table_texunits": one separator character, then
// an integer in automatic base.
uint32_t read_unit_set(const char *p) {
  if (*p == 0 || *p == '\n') return 0;
  p = skip_blanks(p + 1);
  if (*p == 0 || *p == '\n') return 0;
  return static_cast<uint32_t>(strtoul(p, nullptr, 0));
}

void read_params(sl_kernel_struct *k, const char *p) {
  for (;;) {
    p = skip_blanks(p);
    size_t n = span_until(p, " \t\n");
    if (n == 0) return;
    if (char *t = copy_span(p, n)) k->params = x_list_append_(k->params, t, nullptr);
    p += n;
  }
}

void read_attributes(sl_kernel_struct *k, const char *p) {
  for (;;) {
    p = skip_blanks(p);
    size_t n = span_until(p, " \t\n");
    if (n == 0) return;
    if (n < 128) {
      char name[128];
      memcpy(name, p, n);
      name[n] = 0;
      k->attributes |= sl_kernel_attr_parse(name);
    }
    p += n;
  }
}

// Reads the plain form; a program line ends the reading.
void read_description(sl_kernel_struct *k, const char *p, char **error) {
  while (is_line_space(*p)) p++;
  while (*p) {
    if (starts_with(p, "##kernel ")) {
      const char *q = skip_blanks(p + strlen("##kernel "));
      if (char *name = copy_span(q, span_until(q, " \t\n"))) {
        free(k->name);
        k->name = name;
      }
    } else if (starts_with(p, "##copyright ")) {
      const char *q = skip_blanks(p + strlen("##copyright "));
      if (char *notice = copy_span(q, span_until(q, "\n"))) {
        free(k->notice);
        k->notice = notice;
      }
    } else if (starts_with(p, "##params ")) {
      read_params(k, p + strlen("##params "));
    } else if (starts_with(p, "##attributes ")) {
      read_attributes(k, p + strlen("##attributes "));
    } else if (starts_with(p, "##sampler_matrix ")) {
      read_sampler_local(p + strlen("##sampler_matrix "), k->sampler_matrix);
    } else if (starts_with(p, "##sampler_extent ")) {
      read_sampler_local(p + strlen("##sampler_extent "), k->sampler_extent);
    } else if (starts_with(p, "##direct_texunits")) {
      k->direct_texunits = read_unit_set(p + strlen("##direct_texunits"));
    } else if (starts_with(p, "##table_texunits")) {
      k->table_texunits = read_unit_set(p + strlen("##table_texunits"));
    } else if (*p == '!') {
      const char *end = strstr(p, "\nEND");
      if (!end) return;
      end += strlen("\nEND");
      while (is_line_space(*end)) end++;
      k->program = sl_aa_parse_program(p, static_cast<size_t>(end - p), error);
      return;
    }
    const char *nl = strchr(p, '\n');
    if (!nl) return;
    p = nl + 1;
    while (is_line_space(*p)) p++;
  }
}

}  // namespace

sl_kernel_struct *sl_aa_parse_kernel(const char *text, char **error) {
  if (error) *error = nullptr;
  if (!text) return nullptr;
  sl_kernel_struct *k = sl_kernel_new();
  if (!k) return nullptr;
  char *program_error = nullptr;
  const char *p = text;
  while (is_line_space(*p)) p++;
  if (*p != '#') {
    // The scrambled form: read a plain copy of the same length.
    size_t n = strlen(p);
    char *plain = static_cast<char *>(malloc(n + 1));
    if (plain) {
      sl_kernel_text_unscramble(p, n, plain);
      plain[n] = 0;
      read_description(k, plain, &program_error);
      free(plain);
    }
  } else {
    read_description(k, p, &program_error);
  }
  if (error)
    *error = program_error;
  else
    free(program_error);
  if (!k->program) {
    sl_kernel_free(k);
    return nullptr;
  }
  return k;
}
