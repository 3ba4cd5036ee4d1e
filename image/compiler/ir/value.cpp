/*
 * Builds, simplifies, shares and frees operand values. Constructors hand out a static cell for
 * common small numbers and constants and otherwise take a cell from the cell cache with a count of
 * one. The wrapper constructors fold what they can first, so constants are computed at once and
 * many nested wrappers collapse. Each wrapper owns one reference to its base, which sl_value_unref
 * gives back when the wrapper dies. Code that changes an operand therefore builds a new value and
 * drops its reference to the old one.
 */
#include "image/compiler/ir/value.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "image/compiler/ir/cell_cache.h"
#include "image/compiler/ir/register_tables.h"
#include "toolkit/allocator.h"

namespace {

// A static header has a count of 0 and bit 31 set; a counted one starts at 1 for its creator. A
// new negate cell (kind 20) gets 0x14000001 and a static float (kind 6) gets 0x86000000.
constexpr uint32_t header_of(uint32_t kind, bool is_static) {
  return (kind << SL_VALUE_KIND_SHIFT) | (is_static ? SL_VALUE_STATIC_BIT : 1u);
}

// Cell i carries number i, which lets numbered() use the number as the array index.
template <size_t N>
constexpr std::array<sl_value_struct, N> numbered_cells(uint32_t kind) {
  std::array<sl_value_struct, N> cells{};
  for (size_t i = 0; i < N; i++) {
    cells[i].header = header_of(kind, true);
    cells[i].num = static_cast<int32_t>(i);
  }
  return cells;
}

constexpr sl_value_struct float_cell(float f) {
  sl_value_struct v{};
  v.header = header_of(SL_VALUE_FLOAT, true);
  v.f = f;
  return v;
}

constexpr sl_value_struct undef_cell() {
  sl_value_struct v{};
  v.header = header_of(SL_VALUE_UNDEF, true);
  return v;
}

// Read-only tables of the static cells.
const std::array<sl_value_struct, 64> static_regs = numbered_cells<64>(SL_VALUE_REG);
// The array sizes limit only which numbers are shared. Attribute 37 lies past these 24 and gets a
// new cell on each call, so equal values can have different addresses and must not be compared by
// pointer alone.
const std::array<sl_value_struct, 24> static_attribs = numbered_cells<24>(SL_VALUE_ATTRIB);
const std::array<sl_value_struct, 16> static_outputs = numbered_cells<16>(SL_VALUE_OUTPUT);
const std::array<sl_value_struct, 32> static_params = numbered_cells<32>(SL_VALUE_PARAM);
const std::array<sl_value_struct, 32> static_locals = numbered_cells<32>(SL_VALUE_LOCAL);
const std::array<sl_value_struct, 16> static_envs = numbered_cells<16>(SL_VALUE_ENV);
const sl_value_struct static_float_zero = float_cell(0.0f);
const sl_value_struct static_float_one = float_cell(1.0f);
const sl_value_struct static_float_two = float_cell(2.0f);
const sl_value_struct static_float_minus_one = float_cell(-1.0f);
const sl_value_struct static_undef = undef_cell();

inline sl_value_struct *static_cell(const sl_value_struct &cell) {
  // Static cells are never written: every writer checks the static bit first.
  return const_cast<sl_value_struct *>(&cell);
}

// Allocation and release both take the size class from here, so the answer for a kind must not
// change while cells of it live. A 16-byte cell has room for the header, the number and one
// pointer, enough for a literal's text but not for the wrapper or four-component payloads.
inline size_t cell_size(uint32_t kind) { return kind <= SL_VALUE_LITERAL ? 16 : 32; }

template <size_t N>
sl_value_struct *numbered(const std::array<sl_value_struct, N> &cells, uint32_t kind, int32_t n) {
  if (n >= 0 && static_cast<size_t>(n) < N) return static_cell(cells[static_cast<size_t>(n)]);
  return sl_value_new_numbered(kind, n);
}

// One look at the base is enough to fill the cached register, because a base that is itself a
// wrapper already carries the number from the bottom of its chain. Swizzles are filled through
// wrap as well, since swz begins with the same two fields.
sl_value_struct *new_wrapper(uint32_t kind, sl_value_struct *base) {
  sl_value_struct *w = sl_value_new(kind);
  if (!w) return nullptr;
  w->wrap.base = sl_value_ref(base);
  w->wrap.reg = sl_value_reg_index(base);
  return w;
}

}  // namespace

sl_value_struct *sl_value_new(uint32_t kind) {
  assert(kind < SL_VALUE_KIND_COUNT);
  auto *v = static_cast<sl_value_struct *>(sl_cell_alloc0(x_mem_class_of_size(cell_size(kind))));
  if (!v) return nullptr;
  v->header = header_of(kind, false);
  return v;
}

// Unlike the per-kind constructors below, this makes a new cell even for a number that has a
// static one.
sl_value_struct *sl_value_new_numbered(uint32_t kind, int32_t n) {
  sl_value_struct *v = sl_value_new(kind);
  if (v) v->num = n;
  return v;
}

sl_value_struct *sl_value_new_reg(int32_t n) { return numbered(static_regs, SL_VALUE_REG, n); }
sl_value_struct *sl_value_new_attrib(int32_t n) { return numbered(static_attribs, SL_VALUE_ATTRIB, n); }
sl_value_struct *sl_value_new_output(int32_t n) { return numbered(static_outputs, SL_VALUE_OUTPUT, n); }
sl_value_struct *sl_value_new_param(int32_t n) { return numbered(static_params, SL_VALUE_PARAM, n); }
sl_value_struct *sl_value_new_local(int32_t n) { return numbered(static_locals, SL_VALUE_LOCAL, n); }
sl_value_struct *sl_value_new_env(int32_t n) { return numbered(static_envs, SL_VALUE_ENV, n); }

// Null means either an unknown name or no memory. "vertex.color" and "vertex.color.primary" both
// arrive at number 17 and so at the same static cell.
sl_value_struct *sl_value_new_attrib_by_name(const char *name) {
  int32_t n = sl_attrib_lookup(name);
  return n < 0 ? nullptr : sl_value_new_attrib(n);
}

sl_value_struct *sl_value_new_output_by_name(const char *name) {
  int32_t n = sl_output_lookup(name);
  return n < 0 ? nullptr : sl_value_new_output(n);
}

sl_value_struct *sl_value_new_param_by_name(const char *name) {
  int32_t n = sl_param_lookup(name);
  return n < 0 ? nullptr : sl_value_new_param(n);
}

// NaN compares unequal to all four constants and so gets a cell of its own.
sl_value_struct *sl_value_new_float(float f) {
  if (f == 0.0f) return static_cell(static_float_zero);  // negative zero too
  if (f == 1.0f) return static_cell(static_float_one);
  if (f == 2.0f) return static_cell(static_float_two);
  if (f == -1.0f) return static_cell(static_float_minus_one);
  sl_value_struct *v = sl_value_new(SL_VALUE_FLOAT);
  if (v) v->f = f;
  return v;
}

sl_value_struct *sl_value_new_float4_cell(float x, float y, float z, float w) {
  sl_value_struct *v = sl_value_new(SL_VALUE_FLOAT4);
  if (v) {
    v->f4[0] = x;
    v->f4[1] = y;
    v->f4[2] = z;
    v->f4[3] = w;
  }
  return v;
}

// Four equal components become a plain float, which stands for the same number in each. NaN is
// unequal to itself, so a vector containing one stays a float4.
sl_value_struct *sl_value_new_float4(float x, float y, float z, float w) {
  if (x == y && x == z && x == w) return sl_value_new_float(x);
  return sl_value_new_float4_cell(x, y, z, w);
}

sl_value_struct *sl_value_new_uint4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  sl_value_struct *v = sl_value_new(SL_VALUE_UINT4);
  if (v) {
    v->u4[0] = a;
    v->u4[1] = b;
    v->u4[2] = c;
    v->u4[3] = d;
  }
  return v;
}

sl_value_struct *sl_value_new_texture(uint32_t unit, uint32_t target) {
  sl_value_struct *v = sl_value_new(SL_VALUE_TEXTURE);
  if (v) {
    v->tex.unit = unit;
    v->tex.target = target;
  }
  return v;
}

// The attribute index sits in tex.target, so a reader must check the kind before interpreting that
// field.
sl_value_struct *sl_value_new_texref(uint32_t unit, uint32_t attribute) {
  sl_value_struct *v = sl_value_new(SL_VALUE_TEXREF);
  if (v) {
    v->tex.unit = unit;
    v->tex.target = attribute;
  }
  return v;
}

// The text is copied with strdup because sl_value_unref releases it with free.
sl_value_struct *sl_value_new_literal(const char *text) {
  sl_value_struct *v = sl_value_new(SL_VALUE_LITERAL);
  if (!v) return nullptr;
  v->text = strdup(text ? text : "");
  return v;
}

sl_value_struct *sl_value_new_undef() { return static_cell(static_undef); }

// Masking a mask intersects the two and wraps the inner base directly, so masks do not stack: 3
// applied over 6 gives 2. A full mask changes nothing and returns the value itself with another
// reference.
sl_value_struct *sl_value_new_mask(sl_value_struct *v, uint32_t mask) {
  if (!v) return nullptr;
  mask &= 15;
  if (mask == 15) return sl_value_ref(v);
  if (sl_value_kind_of(v) == SL_VALUE_MASK) {
    sl_value_struct *m = new_wrapper(SL_VALUE_MASK, v->wrap.base);
    if (m) m->wrap.arg = mask & v->wrap.arg;
    return m;
  }
  sl_value_struct *m = new_wrapper(SL_VALUE_MASK, v);
  if (m) m->wrap.arg = mask;
  return m;
}

sl_value_struct *sl_value_new_scalar(sl_value_struct *v, uint32_t component) {
  if (!v) return nullptr;
  assert(component < 4);
  component &= 3;
  // Floats and scalars already have the same number in all four components, so any choice returns
  // them as they are.
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
    case SL_VALUE_SCALAR:
      return sl_value_ref(v);
    case SL_VALUE_FLOAT4:
      return sl_value_new_float(v->f4[component]);
    // The component is translated through the swizzle and taken from its base: component 0 of a
    // swizzle selecting (2, 1, 0, 3) is component 2 of the base.
    case SL_VALUE_SWIZZLE:
      return sl_value_new_scalar(v->swz.base, v->swz.sel[component] & 3u);
    // The selection moves inside and the negation stays outermost. The new negate takes any
    // reference it needs, so the local one on inner is dropped afterwards; a null inner passes
    // through both calls.
    case SL_VALUE_NEGATE: {
      sl_value_struct *inner = sl_value_new_scalar(v->wrap.base, component);
      sl_value_struct *neg = sl_value_new_negate(inner);
      sl_value_unref(inner);
      return neg;
    }
    default: {
      sl_value_struct *s = new_wrapper(SL_VALUE_SCALAR, v);
      if (s) s->wrap.arg = component;
      return s;
    }
  }
}

sl_value_struct *sl_value_new_swizzle(sl_value_struct *v, uint32_t a, uint32_t b, uint32_t c,
                                      uint32_t d) {
  if (!v) return nullptr;
  assert(a < 4 && b < 4 && c < 4 && d < 4);
  uint32_t sel[4] = {a & 3u, b & 3u, c & 3u, d & 3u};
  // The identity test comes before the folding by kind, so an unchanged order costs no cell. Four
  // equal selectors become a scalar, so (1, 1, 1, 1) is not stored as a swizzle by this path.
  if (sel[0] == 0 && sel[1] == 1 && sel[2] == 2 && sel[3] == 3) return sl_value_ref(v);
  if (sel[0] == sel[1] && sel[0] == sel[2] && sel[0] == sel[3]) return sl_value_new_scalar(v, sel[0]);
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
    case SL_VALUE_SCALAR:
      return sl_value_ref(v);
    case SL_VALUE_FLOAT4:
      return sl_value_new_float4(v->f4[sel[0]], v->f4[sel[1]], v->f4[sel[2]], v->f4[sel[3]]);
    case SL_VALUE_SWIZZLE: {
      // The composed swizzle is built as it stands, without simplifying again.
      sl_value_struct *s = new_wrapper(SL_VALUE_SWIZZLE, v->swz.base);
      // Each outer selector reads through the inner one: inner (1, 2, 3, 0) under outer (3, 2, 1,
      // 0) gives (0, 3, 2, 1).
      if (s)
        for (int i = 0; i < 4; i++) s->swz.sel[i] = v->swz.sel[sel[i]];
      return s;
    }
    case SL_VALUE_NEGATE: {
      sl_value_struct *inner = sl_value_new_swizzle(v->wrap.base, sel[0], sel[1], sel[2], sel[3]);
      sl_value_struct *neg = sl_value_new_negate(inner);
      sl_value_unref(inner);
      return neg;
    }
    default: {
      sl_value_struct *s = new_wrapper(SL_VALUE_SWIZZLE, v);
      if (s)
        for (int i = 0; i < 4; i++) s->swz.sel[i] = static_cast<uint16_t>(sel[i]);
      return s;
    }
  }
}

// Constants are negated at once and may land on a static cell, as 1 does on -1. A double negation
// returns the original base with a new reference.
sl_value_struct *sl_value_new_negate(sl_value_struct *v) {
  if (!v) return nullptr;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
      return sl_value_new_float(-v->f);
    case SL_VALUE_FLOAT4:
      return sl_value_new_float4(-v->f4[0], -v->f4[1], -v->f4[2], -v->f4[3]);
    case SL_VALUE_NEGATE:
      return sl_value_ref(v->wrap.base);
    default:
      return new_wrapper(SL_VALUE_NEGATE, v);
  }
}

sl_value_struct *sl_value_ref(sl_value_struct *v) {
  if (!v) return nullptr;
  if (sl_value_static_p(v)) return v;
  // A compare-and-swap loop is used instead of a plain increment so that a count already at 0 is
  // left alone and null is returned. A failed exchange reloads h, so the zero test is repeated
  // with the current count.
  std::atomic_ref<uint32_t> header(v->header);
  uint32_t h = header.load(std::memory_order_relaxed);
  do {
    if ((h & SL_VALUE_COUNT_MASK) == 0) return nullptr;
  } while (!header.compare_exchange_weak(h, h + 1, std::memory_order_relaxed));
  return v;
}

void sl_value_unref(sl_value_struct *v) {
  // Iterative so that long wrapper chains cannot exhaust the stack.
  while (v && !sl_value_static_p(v)) {
    std::atomic_ref<uint32_t> header(v->header);
    // Acquire-release order makes the other holders' earlier use of the cell happen before the
    // last holder frees it.
    uint32_t before = header.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & SL_VALUE_COUNT_MASK) != 1) return;
    uint32_t kind = (before >> SL_VALUE_KIND_SHIFT) & SL_VALUE_KIND_MASK;
    // The reference a wrapper held on its base is dropped by the next turn of the loop, so base
    // must be read before the cell is freed. The walk ends at the first cell that is static or
    // still has other holders.
    sl_value_struct *next = nullptr;
    if (kind == SL_VALUE_LITERAL)
      free(v->text);
    else if (sl_value_wrapper_kind_p(kind))
      next = v->wrap.base;
    sl_cell_free(x_mem_class_of_size(cell_size(kind)), v);
    v = next;
  }
}

// Rebuilds v's wrappers around b, innermost first, leaving v untouched. Going through the
// constructors folds again: a negated scalar 2 of a register, with b as float4 (1, 2, 3, 4),
// becomes 3 and then the float -3. Without wrappers the result is b itself with a new reference.
sl_value_struct *sl_value_base_subst(sl_value_struct *v, sl_value_struct *b) {
  if (!v || !sl_value_wrapper_kind_p(sl_value_kind_of(v))) return sl_value_ref(b);
  sl_value_struct *inner = sl_value_base_subst(v->wrap.base, b);
  if (!inner) return nullptr;
  sl_value_struct *out = nullptr;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_MASK:
      out = sl_value_new_mask(inner, v->wrap.arg);
      break;
    case SL_VALUE_SCALAR:
      out = sl_value_new_scalar(inner, v->wrap.arg);
      break;
    case SL_VALUE_SWIZZLE:
      out = sl_value_new_swizzle(inner, v->swz.sel[0], v->swz.sel[1], v->swz.sel[2], v->swz.sel[3]);
      break;
    default:
      out = sl_value_new_negate(inner);
      break;
  }
  sl_value_unref(inner);
  return out;
}

// Tests each level of the chain, not just the bottom: a negated scalar of a register is a negate,
// a scalar and a register.
bool sl_value_is_a(const sl_value_struct *v, uint32_t kind) {
  while (v) {
    uint32_t k = sl_value_kind_of(v);
    if (k == kind) return true;
    if (!sl_value_wrapper_kind_p(k)) return false;
    v = v->wrap.base;
  }
  return false;
}

// Entries follow the order of sl_value_kind, so a new kind needs its name at the same position.
// Slot kinds share a name with their plain kind, so a name does not identify one kind.
const char *sl_value_type_name(uint32_t kind) {
  static const char *const names[SL_VALUE_KIND_COUNT] = {
      "register", "attribute", "attribute", "parameter", "parameter", "local",
      "float",    "output",    "output",    "semantic",  "undef",     "virtreg",
      "env",      "literal",   "closure",   "float4",    "mask",      "scalar",
      "swizzle",  "texture",   "negate",    "uint4",     "texref"};
  return kind < SL_VALUE_KIND_COUNT ? names[kind] : "unknown";
}
