// Property animations: reading values as doubles, interpolating, the
// cumulative step, the value function and the write into the layer.

#include "render/animation/property_animation.h"

#include <cstdlib>
#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/string.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/key_path_text.h"
#include "render/layers/layer.h"
#include "render/objects/render_keys.h"
#include "render/objects/vector.h"
#include "platform/libsystem/log.h"
#include "toolkit/transform_decompose.h"

namespace LV::Render {
namespace {

// Turns animated values into doubles, blends them and writes the result to a layer's key path.
// read_value leaves a value in a record's own buffer or in a heap block that the record frees. set
// then blends two values, adds the cumulative step of the iteration, runs the value function if
// one is set and stores through set_keypath_value. Transforms of 16 or 6 doubles are blended and
// accumulated as matrices, other values number by number. The animation owns its key path word, so
// replacing the word frees the old one first.
constexpr size_t kStackBytes = 4096;

// The helpers below copy raw doubles into these structs, so a struct of another size would read
// past the values or leave some out.
static_assert(sizeof(LVTransform3D) == 16 * sizeof(double), "a 3D transform is 16 doubles");
static_assert(sizeof(DXAffineTransform) == 6 * sizeof(double), "an affine transform is 6 doubles");

LVTransform3D transform_of(const double *v) {
  LVTransform3D m;
  std::memcpy(&m, v, sizeof m);
  return m;
}

DXAffineTransform affine_of(const double *v) {
  DXAffineTransform m;
  std::memcpy(&m, v, sizeof m);
  return m;
}

// step^k for k > 0 by repeated squaring: the iteration comes from the
// time, so it can be large.
LVTransform3D transform_power(LVTransform3D step, int32_t k) {
  LVTransform3D result = LVTransform3DIdentity;
  // For k = 5, binary 101, the loop multiplies in step, skips step^2 and multiplies in step^4.
  for (uint32_t e = uint32_t(k); e; e >>= 1) {
    if (e & 1) LVTransform3DConcat_(&result, &result, &step);
    LVTransform3DConcat_(&step, &step, &step);
  }
  return result;
}

DXAffineTransform affine_power(DXAffineTransform step, int32_t k) {
  DXAffineTransform result = {1, 0, 0, 1, 0, 0};
  for (uint32_t e = uint32_t(k); e; e >>= 1) {
    if (e & 1) result = DXAffineTransformConcat(result, step);
    step = DXAffineTransformConcat(step, step);
  }
  return result;
}

bool is_transform_key(Key key) {
  return key == Key::kTransform || key == Key::kSublayerTransform || key == Key::kContentsTransform;
}

// n doubles on the stack up to kStackBytes, else on the heap.
class ResultBuffer {
 public:
  // The stack holds 512 doubles. From 513 on the block comes from malloc, and get() is null if
  // that fails, so callers test it.
  explicit ResultBuffer(size_t n)
      : values_(n * sizeof(double) <= sizeof stack_ ? stack_ : static_cast<double *>(malloc(n * sizeof(double)))) {}
  ~ResultBuffer() {
    if (values_ != stack_) free(values_);
  }
  ResultBuffer(const ResultBuffer &) = delete;
  ResultBuffer &operator=(const ResultBuffer &) = delete;
  double *get() { return values_; }

 private:
  double stack_[kStackBytes / sizeof(double)];
  double *values_;
};

}  // namespace

AnimationValues::~AnimationValues() {
  if (values != buffer) free(values);
}

PropertyAnimation::~PropertyAnimation() { key_path_free(&property_); }

void PropertyAnimation::set_property(KeyPath key_path) {
  // The old word is freed before the new one is stored, so key_path must not be the word already
  // held here.
  key_path_free(&property_);
  property_ = key_path;
}

void PropertyAnimation::set_function(Function *function) {
  if (function_.get() != function) function_ = Ref<Function>(function);
}

bool PropertyAnimation::validate(Layer *) { return timing() && property_ != 0; }

void PropertyAnimation::interpolate_vector(size_t count, double *out, const double *a, const double *b,
                                           float fraction) const {
  for (size_t i = 0; i < count; ++i) out[i] = a[i] + fraction * (b[i] - a[i]);
}

size_t PropertyAnimation::animation_value(const Object *value, size_t capacity, double *buffer,
                                          double **result) const {
  // Set ahead of the early returns, so a null or unsupported value still leaves *result pointing
  // at the caller's buffer.
  if (result) *result = buffer;
  if (!value) return 0;
  if (value->type() == kTypeLayer) {
    return static_cast<const Layer *>(value)->get_keypath_value(property_, capacity, buffer, result);
  }
  if (value->type() != kTypeVector) return 0;
  const auto *vector = static_cast<const Vector *>(value);
  size_t count = vector->count();
  double *out = buffer;
  // With capacity 16 and a vector of 20, a caller passing result gets a 160-byte block and count
  // 20. Without result, or when malloc fails, it gets the first 16 values.
  if (count > capacity) {
    double *block = result ? static_cast<double *>(malloc(count * sizeof(double))) : nullptr;
    if (block) {
      out = block;
      *result = block;
    } else {
      count = capacity;
    }
  }
  std::memcpy(out, vector->values(), count * sizeof(double));
  return count;
}

void PropertyAnimation::read_value(const Object *value, AnimationValues *out) const {
  // A record may be read into again: the block of the previous read is released and values points
  // back at the buffer before the new read.
  if (out->values != out->buffer) free(out->values);
  out->values = out->buffer;
  out->count = animation_value(value, AnimationValues::kCapacity, out->buffer, &out->values);
}

void PropertyAnimation::set(Layer *layer, size_t n, const double *a, const double *b, const double *first,
                            size_t first_count, const double *last, size_t last_count, double progress,
                            int32_t k) const {
  if (!layer || n == 0 || !a) return;
  ResultBuffer buffer(n);
  double *result = buffer.get();
  if (!result) return;

  // An autoreversing run comes back to its first value and a one-way run ends at its last, so that
  // value is what one iteration adds. The step stays null when it has fewer than n values, since
  // the code below reads n of them.
  const double *step = nullptr;
  if (flags() & kFlagCumulative) {
    const bool from_first = timing() && timing()->autoreverses();
    const double *values = from_first ? first : last;
    if ((from_first ? first_count : last_count) >= n) step = values;
  }

  const Key key = key_of_atom(key_path_atom(&property_, 0));
  // The key alone does not settle the matrix branch: n must match too, because transform_of reads
  // 16 doubles and affine_of reads 6.
  if (is_transform_key(key) && n == 16) {
    const LVTransform3D from = transform_of(a);
    LVTransform3D m = from;
    if (b) {
      const LVTransform3D to = transform_of(b);
      LVTransform3DInterpolate(&m, &from, &to, progress);
    }
    if (step && k > 0) {
      const LVTransform3D power = transform_power(transform_of(step), k);
      LVTransform3DConcat_(&m, &power, &m);
    }
    std::memcpy(result, &m, sizeof m);
  } else if (is_transform_key(key) && n == 6) {
    DXAffineTransform m = affine_of(a);
    if (b) m = LV_DXAffineTransformInterpolate(m, affine_of(b), progress);
    if (step && k > 0) m = DXAffineTransformConcat(affine_power(affine_of(step), k), m);
    std::memcpy(result, &m, sizeof m);
  } else {
    if (b) {
      interpolate_vector(n, result, a, b, float(progress));
    } else {
      std::memcpy(result, a, n * sizeof(double));
    }
    // Going from 10 to 20 at progress 0.25 gives 12.5; with a step of 20 and k = 2 the result is
    // 52.5. At k = 0 this adds nothing.
    if (step) {
      for (size_t i = 0; i < n; ++i) result[i] += k * step[i];
    }
  }

  const bool additive = flags() & kFlagAdditive;
  if (const Function *function = function_.get()) {
    const uint32_t inputs = function->input_count();
    const uint32_t outputs = function->output_count();
    // The function must not need more inputs than there are values, nor give more outputs than out
    // holds. Otherwise, or when apply fails, the layer is left unwritten.
    if (inputs > n || outputs > 16) return;
    double out[16];
    if (!function->apply(1, result, n * sizeof(double), out, sizeof out, nullptr, nullptr)) return;
    layer->set_keypath_value(property_, additive, outputs, out);
    return;
  }
  layer->set_keypath_value(property_, additive, n, result);
}

void PropertyAnimation::encode_property(Encoder &e) const {
  encode_base(e);
  e.encode_keypath(property_);
  e.encode_object(function_.get());
}

bool PropertyAnimation::decode_property(Decoder &d) {
  if (!decode_base(d)) return false;
  key_path_free(&property_);
  property_ = d.decode_keypath();
  Ref<Object> function = d.decode_object(kTypeFunction);
  // leak and adopt hand the decoded reference over without changing its count.
  function_ = Ref<Function>::adopt(static_cast<Function *>(function.leak()));
  return !d.error();
}

void PropertyAnimation::show_fields(int indent, uint32_t flags) const {
  show_newline(indent + 1);
  x_log("(keyPath ");
  Ref<MRString> text = key_path_copy_string(property_);
  if (text) show_bqstring(text.get());
  x_log(")");
  if (const Function *function = function_.get()) {
    show_newline(indent + 1);
    x_log("(function ");
    show_object(function, indent + 1, flags);
    x_log(")");
  }
}

}  // namespace LV::Render
