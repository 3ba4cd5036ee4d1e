// Property access of render filters: the enabled flag and the inputs whose
// values are vectors.

#include "render/objects/filter.h"
#include "render/objects/render_keys.h"
#include "render/objects/vector.h"

namespace LV::Render {

size_t Filter::get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer) const {
  if (count != 1 || capacity == 0) return 0;
  if (key_of_atom(atoms[0]) == Key::kEnabled) {
    buffer[0] = (flags() & kFlagEnabled) ? 1.0 : 0.0;
    return 1;
  }
  const Object *value = get_input(atoms[0]);
  if (!value || value->type() != kTypeVector) return 0;
  const auto *vector = static_cast<const Vector *>(value);
  if (vector->count() > capacity) return 0;
  vector->get_values(buffer);
  return vector->count();
}

void Filter::set_property(size_t count, const LVAtom *atoms, bool, size_t n, const double *values) {
  if (count != 1) return;
  if (key_of_atom(atoms[0]) == Key::kEnabled) {
    if (n != 1) return;
    if (values[0] > 0.5) {
      change_flags(kFlagEnabled, 0);
    } else {
      change_flags(0, kFlagEnabled);
    }
    return;
  }
  // The additive flag is not applied: an input takes the values as they
  // come; an atom that is no input changes nothing.
  Ref<Vector> vector = Vector::new_vector(uint32_t(n), values);
  if (vector) set_input(atoms[0], std::move(vector));
}

}  // namespace LV::Render
