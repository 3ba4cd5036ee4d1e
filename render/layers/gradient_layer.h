// The render record of a gradient layer (type 13): n colours (red, green,
// blue, alpha as floats, not premultiplied), optional locations, the start
// and end points in unit coordinates of the layer's bounds and the atom of
// the gradient kind. The compositor draws it from its colour ramp, a
// 512 × 1 image built on first use and kept until a colour or location
// write drops it.
//
// Colours and locations lie in the same sized block of the small-object
// allocator as the record; finalize frees it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "render/images/image.h"
#include "render/layers/layer_subclass.h"

namespace LV::Render {

class Decoder;

class GradientLayer : public LayerSubclass {
 public:
  static constexpr uint16_t kFlagOpaque = 0x0001;  // every colour has alpha 1
  static constexpr uint32_t kRampWidth = 512;

  // Null when memory runs out.
  static Ref<GradientLayer> new_gradient(uint32_t count, bool with_locations);
  // Reads the record (after its type byte); a colour count that the bytes
  // left cannot hold fails the stream before anything is allocated.
  static Ref<GradientLayer> decode(Decoder &decoder);

  uint32_t count() const { return count_; }
  // count × 4 floats.
  float *colors() { return reinterpret_cast<float *>(this + 1); }
  const float *colors() const { return reinterpret_cast<const float *>(this + 1); }
  // count floats, or null without locations.
  float *locations() { return has_locations_ ? colors() + 4 * size_t(count_) : nullptr; }
  const float *locations() const { return has_locations_ ? colors() + 4 * size_t(count_) : nullptr; }
  DXPoint start_point() const { return start_; }
  DXPoint end_point() const { return end_; }
  LVAtom gradient_type() const { return type_atom_; }
  void set_start_point(DXPoint p) { start_ = p; }
  void set_end_point(DXPoint p) { end_ = p; }
  void set_gradient_type(LVAtom atom) { type_atom_ = atom; }
  bool opaque() const { return flags() & kFlagOpaque; }

  // The colour ramp, built on first use (no reference given: the record
  // holds it). When two threads build it at once one ramp is installed and
  // the other released. Null when memory runs out.
  Image *image();
  // Forgets the ramp (colours or locations changed).
  void drop_image();
  // The ramp's pixels without an image: 512 BGRA8888 words.
  void fill_ramp(uint32_t *pixels) const;

  Ref<LayerSubclass> copy() override;
  size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer, double **result) override;
  void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values) override;
  bool hit_test(Layer *layer, DXPoint point) override;
  void visit_subclass(LayerSubclassVisitor &visitor) override;

  Type type() const override { return kTypeGradient; }
  void finalize() override;
  void encode(Encoder &encoder) override;

  // Freed by finalize only.
  static void operator delete(void *block) noexcept;

 private:
  GradientLayer(uint32_t count, bool with_locations);
  ~GradientLayer() override;
  static size_t record_size(uint32_t count, bool with_locations) {
    return sizeof(GradientLayer) + (size_t(count) * 4 + (with_locations ? count : 0)) * sizeof(float);
  }
  // Sets the opaque flag from the alphas.
  void update_opaque();

  uint32_t count_;
  bool has_locations_;
  DXPoint start_{0, 0};
  DXPoint end_{0, 0};
  LVAtom type_atom_ = 0;
  std::atomic<Image *> image_{nullptr};  // holds one reference
};

static_assert(sizeof(GradientLayer) % alignof(float) == 0, "colours follow the record");

}  // namespace LV::Render
