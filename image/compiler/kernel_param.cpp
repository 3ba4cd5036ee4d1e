#include "image/compiler/kernel_param.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct kind_word {
  const char *word;  // with its "#"
  uint8_t kind;
  uint8_t type;
};

// Tried in this order: "sampler#" before the longer sampler words.
const kind_word kind_words[] = {
    {"float#", SL_PARAM_LOCAL, 0},          {"vec2#", SL_PARAM_LOCAL, 1},
    {"vec3#", SL_PARAM_LOCAL, 2},           {"vec4#", SL_PARAM_LOCAL, 3},
    {"color#", SL_PARAM_LOCAL, 4},          {"local#", SL_PARAM_LOCAL, 3},
    {"sampler#", SL_PARAM_SAMPLER, 'R'},    {"sampler1D#", SL_PARAM_SAMPLER, '1'},
    {"sampler2D#", SL_PARAM_SAMPLER, '2'},  {"sampler3D#", SL_PARAM_SAMPLER, '3'},
    {"sampler2DRect#", SL_PARAM_SAMPLER, 'R'}, {"samplerCUBE#", SL_PARAM_SAMPLER, 'C'},
};

const char *kind_word_of(const sl_kernel_param_struct *r) {
  if (r->kind == SL_PARAM_SAMPLER) {
    switch (r->type) {
      case '2': return "sampler2D";
      case '1': return "sampler1D";
      case '3': return "sampler3D";
      case 'C': return "samplerCUBE";
      default: return "sampler";
    }
  }
  if (r->kind == SL_PARAM_LOCAL) {
    switch (r->type) {
      case 0: return "float";
      case 1: return "vec2";
      case 2: return "vec3";
      case 4: return "color";
      default: return "vec4";
    }
  }
  return nullptr;
}

}  // namespace

void sl_kernel_param_parse(const char *text, sl_kernel_param_struct *record) {
  if (!record) return;
  *record = sl_kernel_param_struct{};
  if (!text) return;
  for (const kind_word &w : kind_words) {
    size_t len = strlen(w.word);
    if (text[0] != w.word[0] || strncmp(text, w.word, len) != 0) continue;
    record->kind = w.kind;
    record->type = w.type;
    unsigned index = 0;
    for (const char *p = text + len; *p >= '0' && *p <= '9'; p++) index = index * 10 + unsigned(*p - '0');
    record->index = static_cast<uint8_t>(index);
    const char *colon = strchr(text, ':');
    record->name = colon ? colon + 1 : nullptr;
    return;
  }
}

int sl_kernel_param_print(char *buffer, size_t size, const sl_kernel_param_struct *record) {
  const char *word = kind_word_of(record);
  if (!word) return snprintf(buffer, size, "null");
  if (record->name) return snprintf(buffer, size, "%s#%d:%s", word, record->index, record->name);
  return snprintf(buffer, size, "%s#%d", word, record->index);
}

char *sl_kernel_param_strdup(const sl_kernel_param_struct *record) {
  char small[256];
  int n = sl_kernel_param_print(small, sizeof small, record);
  if (n < 0) return nullptr;
  if (static_cast<size_t>(n) < sizeof small) return strdup(small);
  char *big = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
  if (big) sl_kernel_param_print(big, static_cast<size_t>(n) + 1, record);
  return big;
}
