// Operand values of the kernel intermediate code.
//
// A value is a shared, reference-counted, immutable cell of 16 bytes (kinds 0
// to 13) or 32 bytes (kinds 14 to 22). Its first 32-bit word is the header:
// bits 0..23 the reference count, bits 24..30 the kind, bit 31 the static bit.
// Static cells live in read-only tables and are never counted or freed.
//
// The wrapper kinds (mask, scalar, swizzle, negate) hold a counted reference
// to a base value and cache the number of the register at the bottom of their
// chain (-1 when the bottom is not a register).
#pragma once

#include <atomic>
#include <cstdint>

enum sl_value_kind : uint32_t {
  SL_VALUE_REG = 0,
  SL_VALUE_ATTRIB = 1,
  SL_VALUE_ATTRIB_SLOT = 2,
  SL_VALUE_PARAM = 3,
  SL_VALUE_PARAM_SLOT = 4,
  SL_VALUE_LOCAL = 5,
  SL_VALUE_FLOAT = 6,
  SL_VALUE_OUTPUT_SLOT = 7,
  SL_VALUE_OUTPUT = 8,
  SL_VALUE_SEMANTIC = 9,
  SL_VALUE_UNDEF = 10,
  SL_VALUE_VIRTREG = 11,
  SL_VALUE_ENV = 12,
  SL_VALUE_LITERAL = 13,
  SL_VALUE_CLOSURE = 14,
  SL_VALUE_FLOAT4 = 15,
  SL_VALUE_MASK = 16,
  SL_VALUE_SCALAR = 17,
  SL_VALUE_SWIZZLE = 18,
  SL_VALUE_TEXTURE = 19,
  SL_VALUE_NEGATE = 20,
  SL_VALUE_UINT4 = 21,
  SL_VALUE_TEXREF = 22,
  SL_VALUE_KIND_COUNT = 23,
};

constexpr uint32_t SL_VALUE_COUNT_MASK = 0x00FFFFFFu;
constexpr uint32_t SL_VALUE_KIND_SHIFT = 24;
constexpr uint32_t SL_VALUE_KIND_MASK = 0x7Fu;
constexpr uint32_t SL_VALUE_STATIC_BIT = 0x80000000u;

struct sl_value_struct {
  uint32_t header;
  union {
    int32_t num;  // the numbered kinds: register, attribute, slots, local, ...
    float f;      // float: one component meant in all four
  };
  union {
    char *text;          // literal: owned copy
    void *closure[2];    // closure: two pointers
    float f4[4];         // float4: x, y, z, w
    uint32_t u4[4];      // uint4
    struct {
      uint32_t unit;
      uint32_t target;   // texture: target; texref: attribute index
    } tex;
    struct {
      sl_value_struct *base;
      int32_t reg;       // cached register index, -1 when none
      uint32_t arg;      // mask: write mask; scalar: component
    } wrap;
    struct {
      sl_value_struct *base;
      int32_t reg;
      uint16_t sel[4];
    } swz;
  };
};

static_assert(sizeof(sl_value_struct) == 32, "value cells are at most 32 bytes");

// The header word is read atomically: other threads may change the count in
// it (sl_value_ref on a shared value) while its kind is read here.
inline uint32_t sl_value_header(const sl_value_struct *v) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t &>(v->header)).load(std::memory_order_relaxed);
}
inline uint32_t sl_value_kind_of(const sl_value_struct *v) {
  return (sl_value_header(v) >> SL_VALUE_KIND_SHIFT) & SL_VALUE_KIND_MASK;
}
inline bool sl_value_static_p(const sl_value_struct *v) {
  return (sl_value_header(v) & SL_VALUE_STATIC_BIT) != 0;
}
inline bool sl_value_wrapper_kind_p(uint32_t kind) {
  return kind == SL_VALUE_MASK || kind == SL_VALUE_SCALAR || kind == SL_VALUE_SWIZZLE ||
         kind == SL_VALUE_NEGATE;
}
// Kinds whose payload is one number.
inline bool sl_value_numbered_kind_p(uint32_t kind) {
  return (kind <= SL_VALUE_OUTPUT && kind != SL_VALUE_FLOAT) || kind == SL_VALUE_SEMANTIC ||
         kind == SL_VALUE_VIRTREG || kind == SL_VALUE_ENV;
}
// The cached register index of a wrapper, or the number of a register value;
// -1 for anything else.
inline int32_t sl_value_reg_index(const sl_value_struct *v) {
  if (!v) return -1;
  uint32_t kind = sl_value_kind_of(v);
  if (kind == SL_VALUE_REG) return v->num;
  if (sl_value_wrapper_kind_p(kind)) return v->wrap.reg;
  return -1;
}

// Constructors: each returns a value holding one reference for the caller
// (static cells need none). Arguments are borrowed.
sl_value_struct *sl_value_new(uint32_t kind);
sl_value_struct *sl_value_new_reg(int32_t n);
sl_value_struct *sl_value_new_attrib(int32_t n);
sl_value_struct *sl_value_new_output(int32_t n);
sl_value_struct *sl_value_new_param(int32_t n);
sl_value_struct *sl_value_new_local(int32_t n);
sl_value_struct *sl_value_new_env(int32_t n);
sl_value_struct *sl_value_new_attrib_by_name(const char *name);
sl_value_struct *sl_value_new_output_by_name(const char *name);
sl_value_struct *sl_value_new_param_by_name(const char *name);
sl_value_struct *sl_value_new_float(float f);
sl_value_struct *sl_value_new_float4(float x, float y, float z, float w);
sl_value_struct *sl_value_new_uint4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
sl_value_struct *sl_value_new_texture(uint32_t unit, uint32_t target);
sl_value_struct *sl_value_new_texref(uint32_t unit, uint32_t attribute);
sl_value_struct *sl_value_new_literal(const char *text);
sl_value_struct *sl_value_new_undef();
sl_value_struct *sl_value_new_mask(sl_value_struct *v, uint32_t mask);
sl_value_struct *sl_value_new_scalar(sl_value_struct *v, uint32_t component);
sl_value_struct *sl_value_new_swizzle(sl_value_struct *v, uint32_t a, uint32_t b, uint32_t c,
                                      uint32_t d);
sl_value_struct *sl_value_new_negate(sl_value_struct *v);

// A fresh float4 cell that is never folded into a float (the name allocator
// builds its constant pool and temporary replicated constants with it).
sl_value_struct *sl_value_new_float4_cell(float x, float y, float z, float w);
// A fresh numbered cell of the given kind (slot kinds, semantic, virtreg).
sl_value_struct *sl_value_new_numbered(uint32_t kind, int32_t n);

// Reference counting.
sl_value_struct *sl_value_ref(sl_value_struct *v);
void sl_value_unref(sl_value_struct *v);

// Wrapper chains.
// The value at the bottom of a wrapper chain (the value itself when it is
// no wrapper).
inline sl_value_struct *sl_value_base(sl_value_struct *v) {
  while (v && sl_value_wrapper_kind_p(sl_value_kind_of(v))) v = v->wrap.base;
  return v;
}
inline const sl_value_struct *sl_value_base(const sl_value_struct *v) {
  return sl_value_base(const_cast<sl_value_struct *>(v));
}
sl_value_struct *sl_value_base_subst(sl_value_struct *v, sl_value_struct *b);
bool sl_value_is_a(const sl_value_struct *v, uint32_t kind);

// Structural equality (0 when equal) and a hash consistent with it.
int sl_value_compare(const sl_value_struct *a, const sl_value_struct *b);
uint64_t sl_value_hash(const sl_value_struct *v);

const char *sl_value_type_name(uint32_t kind);
