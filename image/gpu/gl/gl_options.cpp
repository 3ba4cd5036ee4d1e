// Options of the GL back-end context: reading them at creation and
// fe_gl_set and fe_gl_get afterwards.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/engine/params.h"
#include "image/engine/value_converters.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"

namespace {

// Moves option values between the engine's key and value objects and the fields and flag bits of
// the GL context. fe_gl_read_options goes through a whole option list and leaves a number as it
// was when its option is absent or unfit, while fe_gl_set takes one key at a time and puts a
// default in place of an unfit number. Both pass numbers through helpers that refuse other kinds
// of object, and fe_gl_get reads the same fields back.
constexpr float kDefaultCacheFraction = 1.0f / 3.0f;
constexpr uint64_t kDefaultTileSize = 256;
constexpr uint64_t kMinimumTileSize = 32;

// Booleans are number objects too, so without the second test true would pass as the number 1. A
// null value fails the cast, which lets callers pass on the result of an option lookup without
// testing it first.
const MRNumber *number_of(const MRObject *value) {
  auto *number = dynamic_cast<const MRNumber *>(value);
  if (number == nullptr || number->isBoolean()) return nullptr;
  return number;
}

// A number that converts to the type without loss.
template <class T>
bool exact(const MRObject *value, T *out) {
  const MRNumber *number = number_of(value);
  return number != nullptr && number->getValueAs(out);
}

// The integer part of a finite number within 64 bits; false otherwise
// (not a number, NaN, infinite or huge).
bool integer_of(const MRObject *value, long long *out) {
  const MRNumber *number = number_of(value);
  if (number == nullptr) return false;
  if (number->getValueAs(out)) return true;
  const double d = number->doubleValue();
  // Reached by numbers that do not fit exactly: 2.7 goes on to give 2 and -0.5 gives 0. The bound
  // lies just under 2^63 (about 9.223e18), because converting a double outside the range of long
  // long is undefined.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return false;
  *out = static_cast<long long>(d);
  return true;
}

// A share of video memory: finite and not negative.
bool fraction_of(const MRObject *value, float *out) {
  const MRNumber *number = number_of(value);
  if (number == nullptr) return false;
  const float f = number->floatValue();
  // Tested after the conversion to float, so a double that became infinite on the way is refused
  // as well.
  if (!std::isfinite(f) || f < 0) return false;
  *out = f;
  return true;
}

void set_flag(fe_context_gl_struct *c, uint8_t flag, bool on) {
  c->gl_flags = on ? uint8_t(c->gl_flags | flag) : uint8_t(c->gl_flags & ~flag);
}

bool is(const char *key, const char *text) { return std::strcmp(key, text) == 0; }

}  // namespace

// Reads the option list at creation; answers whether "enable_fbos" was
// decided by the option or by FE_ENABLE_FBOS.
bool fe_gl_read_options(fe_context_gl_struct *c, fe_params_struct *options) {
  float fraction = 0;
  // Numbers must convert without loss at creation: a max_cache_size of 2.5 is ignored here, where
  // fe_gl_set would cut it to 2.
  if (exact(fe_params_get(options, "max_cache_fraction"), &fraction) && std::isfinite(fraction) && fraction >= 0)
    c->max_cache_fraction = fraction;
  long long size = 0;
  if (exact(fe_params_get(options, "max_cache_size"), &size) && size >= 0) c->max_cache_size = uint64_t(size);
  long long tile = 0;
  // Small sizes are raised to the minimum: 8, 0 and -5 all give 32, while 100 stays 100.
  if (exact(fe_params_get(options, "image_tile_size"), &tile))
    c->image_tile_size = tile < static_cast<long long>(kMinimumTileSize) ? kMinimumTileSize : uint64_t(tile);
  if (MRObject *share = fe_params_get(options, "share_context")) {
    // The share context travels as a pointer value.
    if (auto *pointer = dynamic_cast<MRValue *>(share); pointer != nullptr && number_of(share) == nullptr)
      c->share_context = pointer->pointerValue();
  }
  // The present bit is passed as the fallback value, so a flag set before this call is not cleared
  // merely because the list lacks the option.
  set_flag(c, FE_GL_SOFTWARE_FALLBACK,
           fe_bool_value(fe_params_get(options, "software_fallback"), (c->gl_flags & FE_GL_SOFTWARE_FALLBACK) != 0));
  set_flag(c, FE_GL_PIXEL_ALIGNED,
           fe_bool_value(fe_params_get(options, "pixel_aligned"), (c->gl_flags & FE_GL_PIXEL_ALIGNED) != 0));
  bool decided = false;
  if (MRObject *fbos = fe_params_get(options, "enable_fbos")) {
    set_flag(c, FE_GL_ENABLE_FBOS, fe_bool_value(fbos, (c->gl_flags & FE_GL_ENABLE_FBOS) != 0));
    decided = true;
  }
  // Comes after the option so that the environment wins when both are given. Text that does not
  // start with a number parses as 0 and turns the flag off.
  if (const char *env = std::getenv("FE_ENABLE_FBOS")) {
    set_flag(c, FE_GL_ENABLE_FBOS, std::strtol(env, nullptr, 10) != 0);
    decided = true;
  }
  return decided;
}

// The first letter selects a group and the full name is compared after that. True means the option
// was consumed here; an unknown key gives false and changes nothing.
bool fe_gl_set(fe_context_struct *context, MRString *key_string, MRObject *value) {
  auto *c = static_cast<fe_context_gl_struct *>(context);
  if (key_string == nullptr) return false;
  const char *key = key_string->UTF8String();
  switch (key[0]) {
    case 'm':
      if (is(key, "max_cache_fraction")) {
        float fraction = kDefaultCacheFraction;
        // An unfit value brings back one third; the earlier setting is not kept.
        if (!fraction_of(value, &fraction)) fraction = kDefaultCacheFraction;
        c->max_cache_fraction = fraction;
        return true;
      }
      if (is(key, "max_cache_size")) {
        long long size = 0;
        // Zero, negative and non-numeric values all store 0.
        c->max_cache_size = integer_of(value, &size) && size > 0 ? uint64_t(size) : 0;
        return true;
      }
      return false;
    case 'i':
      if (is(key, "image_tile_size")) {
        // Below 1 would divide by zero when bitmaps are tiled: as a non-number.
        long long tile = 0;
        // The fraction is cut before the test: 2.7 stores 2, but 0.5 becomes 0 and so stores 256.
        c->image_tile_size = integer_of(value, &tile) && tile >= 1 ? uint64_t(tile) : kDefaultTileSize;
        return true;
      }
      return false;
    case 's':
      if (is(key, "software_fallback")) {
        // Stored, and reported as not consumed so that the image context
        // keeps the option too.
        set_flag(c, FE_GL_SOFTWARE_FALLBACK, fe_bool_value(value, false));
        return false;
      }
      return false;
    case 'p':
      if (is(key, "pixel_aligned")) {
        set_flag(c, FE_GL_PIXEL_ALIGNED, fe_bool_value(value, false));
        return true;
      }
      return false;
    case 'e':
      if (is(key, "enable_fbos")) {
        set_flag(c, FE_GL_ENABLE_FBOS, fe_bool_value(value, false));
        return true;
      }
      return false;
    default: return false;
  }
}

// Null means that the key is not one of this context's options, whereas a flag that is off still
// gives a number object holding false.
MRObject *fe_gl_get(fe_context_struct *context, MRString *key_string) {
  auto *c = static_cast<fe_context_gl_struct *>(context);
  if (key_string == nullptr) return nullptr;
  const char *key = key_string->UTF8String();
  auto flag = [&](uint8_t f) { return MRNumber::numberWithBool((c->gl_flags & f) != 0).leak(); };
  switch (key[0]) {
    case 'm':
      if (is(key, "max_cache_fraction")) return MRNumber::numberWithFloat(c->max_cache_fraction).leak();
      if (is(key, "max_cache_size")) return MRNumber::numberWithUnsignedLongLong(c->max_cache_size).leak();
      return nullptr;
    case 'i':
      if (is(key, "image_tile_size")) return MRNumber::numberWithUnsignedLongLong(c->image_tile_size).leak();
      return nullptr;
    case 's': return is(key, "software_fallback") ? flag(FE_GL_SOFTWARE_FALLBACK) : nullptr;
    case 'p': return is(key, "pixel_aligned") ? flag(FE_GL_PIXEL_ALIGNED) : nullptr;
    case 'e': return is(key, "enable_fbos") ? flag(FE_GL_ENABLE_FBOS) : nullptr;
    default: return nullptr;
  }
}
