// Structural equality and hashing of values, so that equal operands can share
// one binding in hash tables.
#include <cmath>
#include <cstring>

#include "image/compiler/ir/value.h"

namespace {

// Float to integer without undefined behaviour for large values and NaN.
int64_t float_to_int(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9.2e18) return INT64_MAX;
  if (f <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(f);
}

uint64_t string_hash(const char *s) {
  uint64_t h = 0;
  for (; s && *s; s++) h = h * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*s)));
  return h;
}

}  // namespace

int sl_value_compare(const sl_value_struct *a, const sl_value_struct *b) {
  while (true) {
    if (!a || !b) return 1;
    uint32_t kind = sl_value_kind_of(a);
    if (kind != sl_value_kind_of(b)) return 1;
    if (sl_value_numbered_kind_p(kind)) return a->num != b->num;
    switch (kind) {
      case SL_VALUE_FLOAT:
        return !(a->f == b->f);
      case SL_VALUE_UNDEF:
        return 1;
      case SL_VALUE_LITERAL:
        return strcmp(a->text ? a->text : "", b->text ? b->text : "") != 0;
      case SL_VALUE_CLOSURE:
        return a->closure[0] != b->closure[0] || a->closure[1] != b->closure[1];
      case SL_VALUE_UINT4:
        return memcmp(a->u4, b->u4, sizeof a->u4) != 0;
      case SL_VALUE_FLOAT4:
        for (int i = 0; i < 4; i++)
          if (!(a->f4[i] == b->f4[i])) return 1;
        return 0;
      case SL_VALUE_TEXTURE:
        if (a->tex.unit != b->tex.unit) return 1;
        return a->tex.target != 0 && b->tex.target != 0 && a->tex.target != b->tex.target;
      case SL_VALUE_TEXREF:
        return a->tex.unit != b->tex.unit || a->tex.target != b->tex.target;
      case SL_VALUE_MASK:
      case SL_VALUE_SCALAR:
        if (a->wrap.arg != b->wrap.arg) return 1;
        break;
      case SL_VALUE_SWIZZLE:
        if (memcmp(a->swz.sel, b->swz.sel, sizeof a->swz.sel) != 0) return 1;
        break;
      case SL_VALUE_NEGATE:
        break;
      default:
        return 1;
    }
    // Wrappers: compare the bases.
    a = a->wrap.base;
    b = b->wrap.base;
  }
}

uint64_t sl_value_hash(const sl_value_struct *v) {
  if (!v) return 0;
  uint32_t kind = sl_value_kind_of(v);
  uint64_t payload = 0;
  if (sl_value_numbered_kind_p(kind))
    return (static_cast<uint64_t>(static_cast<int64_t>(v->num)) << 5) | kind;
  switch (kind) {
    case SL_VALUE_FLOAT:
      payload = static_cast<uint64_t>(float_to_int(v->f));
      break;
    case SL_VALUE_FLOAT4:
      payload = static_cast<uint64_t>(
          float_to_int(static_cast<double>(v->f4[0]) * v->f4[1] * v->f4[2] * v->f4[3]));
      break;
    case SL_VALUE_LITERAL:
      payload = string_hash(v->text);
      break;
    case SL_VALUE_CLOSURE:
      payload = reinterpret_cast<uintptr_t>(v->closure[0]);
      break;
    case SL_VALUE_TEXREF:
      payload = static_cast<uint64_t>(v->tex.unit) * 8 + v->tex.target;
      break;
    case SL_VALUE_TEXTURE:
      // The unit alone: a target of 0 matches any target.
      payload = v->tex.unit;
      break;
    case SL_VALUE_UINT4:
      for (uint32_t w : v->u4) payload = payload * 33 + w;
      break;
    case SL_VALUE_MASK:
    case SL_VALUE_SCALAR:
      payload = sl_value_hash(v->wrap.base) * 33 + v->wrap.arg;
      break;
    case SL_VALUE_SWIZZLE: {
      uint64_t packed = v->swz.sel[0] | (v->swz.sel[1] << 2) | (v->swz.sel[2] << 4) |
                        (static_cast<uint32_t>(v->swz.sel[3]) << 6);
      payload = sl_value_hash(v->swz.base) * 33 + packed;
      break;
    }
    case SL_VALUE_NEGATE:
      payload = ~sl_value_hash(v->wrap.base);
      break;
    default:
      break;
  }
  return (payload << 5) | kind;
}
