// Gradient layer records: construction, copies, the colour ramp, property
// access by atom and the wire record.

#include "render/layers/gradient_layer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/images/pixel_format.h"
#include "render/layers/layer.h"
#include "render/objects/key_path.h"
#include "render/objects/property_components.h"
#include "toolkit/allocator.h"
#include "toolkit/point_rect.h"

namespace LV::Render {
namespace {

// Keeps a gradient's colours, and its locations if it has them, in the same block behind the
// object, so the block's size follows from the count fixed at construction. Key path reads and
// writes are matched by interned atom, and a write to colours or locations drops the cached ramp.
// The next image() call builds a new one with fill_ramp and publishes it atomically; copies share
// it by reference. encode and decode must keep the same field order.
LVAtom atom_of(const char *name) { return LVInternAtomWithCString(name, true); }

struct GradientAtoms {
  LVAtom colors = atom_of("colors");
  LVAtom locations = atom_of("locations");
  LVAtom start_point = atom_of("startPoint");
  LVAtom end_point = atom_of("endPoint");
};

const GradientAtoms &atoms() {
  static const GradientAtoms a;
  return a;
}

// A buffer for `needed` doubles: the caller's when it is large enough,
// else a new one (the caller frees it); null when that allocation fails.
double *value_buffer(size_t needed, size_t capacity, double *buffer) {
  if (needed <= capacity) return buffer;
  return static_cast<double *>(std::malloc(needed * sizeof(double)));
}

// A colour channel of the ramp as 0-1; NaN becomes 0.
float unit(float v) {
  if (!(v > 0)) return 0;
  return v < 1 ? v : 1;
}

}  // namespace

GradientLayer::GradientLayer(uint32_t count, bool with_locations)
    : LayerSubclass(kTypeGradient), count_(count), has_locations_(with_locations) {
  std::memset(colors(), 0, (size_t(count) * 4 + (with_locations ? count : 0)) * sizeof(float));
}

GradientLayer::~GradientLayer() {
  if (Image *ramp = image_.load(std::memory_order_acquire)) ramp->unref();
}

// The bound counts 5 floats, 20 bytes, for each colour even without locations, so record_size
// cannot wrap round and give a block too small for the floats the constructor clears.
Ref<GradientLayer> GradientLayer::new_gradient(uint32_t count, bool with_locations) {
  // Colours, locations and the record must fit one size_t (compared in 64
  // bits: where size_t is 64 bits wide every 32-bit count fits).
  if (uint64_t{count} > uint64_t{(SIZE_MAX - sizeof(GradientLayer)) / (5 * sizeof(float))}) return nullptr;
  void *block = x_mem_alloc_size(record_size(count, with_locations));
  if (!block) return nullptr;
  return Ref<GradientLayer>::adopt(new (block) GradientLayer(count, with_locations));
}

void GradientLayer::finalize() {
  // The size is read from members, so it must be worked out before the destructor runs.
  const size_t bytes = record_size(count_, has_locations_);
  this->~GradientLayer();
  x_mem_dealloc_size(bytes, this);
}

// A delete expression does not know how many floats follow the record, so it could not hand back
// the block's true size.
void GradientLayer::operator delete(void *) noexcept {
  // Only finalize frees a gradient record.
  std::abort();
}

void GradientLayer::update_opaque() {
  bool opaque = true;
  // The negated comparison makes a NaN alpha count as not opaque.
  for (uint32_t i = 0; i < count_; ++i)
    if (!(colors()[4 * i + 3] >= 1.0f)) opaque = false;
  change_flags(opaque ? kFlagOpaque : 0, opaque ? 0 : kFlagOpaque);
}

Ref<LayerSubclass> GradientLayer::copy() {
  Ref<GradientLayer> g = new_gradient(count_, has_locations_);
  if (!g) return nullptr;
  g->set_flags(flags());
  g->start_ = start_;
  g->end_ = end_;
  g->type_atom_ = type_atom_;
  std::memcpy(g->colors(), colors(), (size_t(count_) * 4 + (has_locations_ ? count_ : 0)) * sizeof(float));
  if (Image *ramp = image_.load(std::memory_order_acquire)) {
    // Equal colours give an equal ramp, so the copy shares it under a reference of its own. If
    // none can be had, the copy builds its own ramp when asked.
    if (ramp->ref()) g->image_.store(ramp, std::memory_order_release);
  }
  return g;
}

// Samples at pixel centres, from 1/1024 to 1023/1024, while k steps through the stops; left and
// right are the colours at lo and hi. Needs at least one colour, which image() checks before it
// calls.
void GradientLayer::fill_ramp(uint32_t *pixels) const {
  const uint32_t n = count_;
  const float *c = colors();
  const float *loc = locations();
  const float spacing = n > 1 ? 1.0f / float(n - 1) : 0.0f;
  uint32_t k = 0;
  float lo = loc ? loc[0] : 0.0f;
  float hi = lo;
  const float *left = c, *right = c;
  float t = 1.0f / 1024.0f;
  for (uint32_t i = 0; i < kRampWidth; ++i, t += 1.0f / 512.0f) {
    // The interval starts empty at the first stop, so pixels before that stop take the first
    // colour: with a first location of 0.25, pixels 0 to 127 do, and pixel 128, at 257/1024, moves
    // on.
    if (t >= hi) {
      ++k;
      if (k >= n) {
        left = right = c + 4 * size_t(n - 1);
        lo = hi = 2.0f;
      } else {
        // Three colours without locations lie 0.5 apart: pixel 255, at 511/1024, still blends the
        // first two, pixel 256, at 513/1024, the last two.
        const float next = loc ? loc[k] : hi + spacing;
        lo = hi;
        hi = next;
        left = right;
        right = c + 4 * size_t(k);
      }
    }
    float rgba[4];
    // Two stops at one location leave an empty interval, which must not reach the division.
    if (lo < hi) {
      const float f = (t - lo) / (hi - lo);
      for (int j = 0; j < 4; ++j) rgba[j] = left[j] + (right[j] - left[j]) * f;
    } else {
      for (int j = 0; j < 4; ++j) rgba[j] = left[j];
    }
    // Alpha is held to 0-1 like the colour channels: above 1 its byte
    // would spill into the next, and a NaN has no byte value.
    const float a = unit(rgba[3]) * 255.99f;
    // Scaling by 255.99 and truncating maps 1 to 255. The colours are multiplied by the scaled
    // alpha, which premultiplies them: red 1 at alpha 0.5 gives 127 for both bytes.
    pixels[i] = (uint32_t(a) << 24) | (uint32_t(unit(rgba[0]) * a) << 16) | (uint32_t(unit(rgba[1]) * a) << 8) |
                uint32_t(unit(rgba[2]) * a);
  }
}

Image *GradientLayer::image() {
  if (Image *ramp = image_.load(std::memory_order_acquire)) return ramp;
  if (count_ == 0) return nullptr;
  const size_t rowbytes = format_rowbytes(kFormatBGRA8888, kRampWidth);
  size_t length = 0;
  void *pixels = aligned_malloc(rowbytes, &length);
  if (!pixels) return nullptr;
  fill_ramp(static_cast<uint32_t *>(pixels));
  // Once made, the image owns the pixels and frees them through the callback; if none was made,
  // they are still this method's to free.
  Ref<Image> made = Image::new_image(kFormatBGRA8888, kRampWidth, 1, 1, nullptr, pixels, &rowbytes,
                                     release_aligned_pixels, reinterpret_cast<void *>(length));
  if (!made) {
    aligned_free(pixels, length);
    return nullptr;
  }
  // The first builder installs its ramp; a later one gives its own back
  // and uses the installed one.
  Image *expected = nullptr;
  Image *mine = made.get();
  // On success the reference in made passes to image_. On failure the exchange has put the
  // installed ramp in expected, and made releases the unused one.
  if (image_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return made.leak();
  return expected;
}

void GradientLayer::drop_image() {
  if (Image *ramp = image_.exchange(nullptr, std::memory_order_acq_rel)) ramp->unref();
}

// Returns the number of doubles stored, 0 for an unknown path. A whole array larger than capacity
// goes to a new block, which the caller must free when result differs from buffer. The minimum
// capacity of 4 lets a point or one colour be written without further checks.
size_t GradientLayer::get_property(size_t count, const LVAtom *a, size_t capacity, double *buffer,
                                   double **result) {
  if (count == 0 || capacity < 4) return 0;
  const GradientAtoms &g = atoms();
  *result = buffer;
  if (a[0] == g.start_point || a[0] == g.end_point) {
    const DXPoint p = a[0] == g.start_point ? start_ : end_;
    if (count > 1) return get_point_property(p, count - 1, a + 1, buffer);
    buffer[0] = p.x;
    buffer[1] = p.y;
    return 2;
  }
  if (a[0] == g.colors) {
    if (count == 1) {
      const size_t needed = 4 * size_t(count_);
      double *out = value_buffer(needed, capacity, buffer);
      size_t n = needed;
      if (!out) {
        out = buffer;
        n = capacity;
      }
      for (size_t i = 0; i < n; ++i) out[i] = colors()[i];
      *result = out;
      return n;
    }
    if (count == 2 && key_path_is_index_atom(a[1])) {
      // The low bits of an index atom are the index: 2 reads floats 8 to 11.
      const uint32_t i = a[1] & (kIndexAtomBit - 1);
      if (i >= count_) return 0;
      for (int j = 0; j < 4; ++j) buffer[j] = colors()[4 * i + j];
      return 4;
    }
    return 0;
  }
  if (a[0] == g.locations) {
    const float *loc = locations();
    if (count == 1) {
      double *out = value_buffer(count_, capacity, buffer);
      size_t n = count_;
      if (!out) {
        out = buffer;
        n = capacity;
      }
      for (size_t i = 0; i < n; ++i) out[i] = loc ? double(loc[i]) : double(i) / double(count_);
      *result = out;
      return n;
    }
    if (count == 2 && key_path_is_index_atom(a[1]) && loc) {
      const uint32_t i = a[1] & (kIndexAtomBit - 1);
      if (i >= count_) return 0;
      buffer[0] = loc[i];
      return 1;
    }
    return 0;
  }
  return 0;
}

void GradientLayer::set_property(size_t count, const LVAtom *a, bool additive, size_t n, const double *values) {
  if (count == 0) return;
  const GradientAtoms &g = atoms();
  if (a[0] == g.start_point || a[0] == g.end_point) {
    DXPoint *p = a[0] == g.start_point ? &start_ : &end_;
    if (count > 1) {
      set_point_property(p, count - 1, a + 1, additive, n, values);
    } else if (n == 2) {
      p->x = additive ? p->x + values[0] : values[0];
      p->y = additive ? p->y + values[1] : values[1];
    }
    return;
  }
  if (a[0] == g.colors) {
    if (count == 1 && n == 4 * size_t(count_)) {
      for (size_t i = 0; i < n; ++i) colors()[i] = float(values[i]);
      update_opaque();
    } else if (count == 2 && key_path_is_index_atom(a[1]) && n == 4) {
      const uint32_t i = a[1] & (kIndexAtomBit - 1);
      if (i < count_) {
        for (int j = 0; j < 4; ++j) colors()[4 * i + j] = float(values[j]);
        // One colour can only take the flag away; setting it needs all the alphas, which
        // update_opaque reads after a whole-array write.
        if (!(colors()[4 * i + 3] == 1.0f)) change_flags(0, kFlagOpaque);
      }
    }
    drop_image();
    return;
  }
  if (a[0] == g.locations) {
    float *loc = locations();
    if (loc && count == 1 && n == count_) {
      for (size_t i = 0; i < n; ++i) loc[i] = float(values[i]);
    } else if (loc && count == 2 && key_path_is_index_atom(a[1]) && n == 1) {
      const uint32_t i = a[1] & (kIndexAtomBit - 1);
      if (i < count_) loc[i] = float(values[0]);
    }
    drop_image();
  }
}

bool GradientLayer::hit_test(Layer *layer, DXPoint point) {
  if (!layer) return false;
  const DXRect bounds = layer->bounds();
  return LV_DXRoundRectContainsPoint(&bounds, &point, layer->corner_radius());
}

void GradientLayer::visit_subclass(LayerSubclassVisitor &visitor) { visitor.visit_subclass(this); }

void GradientLayer::encode(Encoder &e) {
  e.encode_int16(flags());
  e.encode_int32(count_);
  e.encode_int8(has_locations_ ? 1 : 0);
  e.encode_point(start_);
  e.encode_point(end_);
  e.encode_atom(type_atom_);
  for (size_t i = 0; i < 4 * size_t(count_); ++i) e.encode_float32(colors()[i]);
  if (const float *loc = locations())
    for (uint32_t i = 0; i < count_; ++i) e.encode_float32(loc[i]);
}

Ref<GradientLayer> GradientLayer::decode(Decoder &d) {
  const uint16_t flags = d.decode_int16();
  const uint32_t count = d.decode_int32();
  const bool with_locations = d.decode_int8() != 0;
  // The count comes from a peer: the bytes left must hold its colours
  // (and locations) before anything is made for them.
  if (!d.check_count(count, with_locations ? 20 : 16)) return nullptr;
  Ref<GradientLayer> g = new_gradient(count, with_locations);
  if (!g) {
    // The stream must be marked as failed here, since the rest of this record stays unread.
    d.set_error();
    return nullptr;
  }
  g->set_flags(flags);
  g->start_ = d.decode_point();
  g->end_ = d.decode_point();
  g->type_atom_ = d.decode_atom();
  for (size_t i = 0; i < 4 * size_t(count); ++i) g->colors()[i] = d.decode_float32();
  if (float *loc = g->locations())
    for (uint32_t i = 0; i < count; ++i) loc[i] = d.decode_float32();
  // Read errors are looked at once, after the loops; g then releases the partly filled record.
  if (d.error()) return nullptr;
  return g;
}

}  // namespace LV::Render
