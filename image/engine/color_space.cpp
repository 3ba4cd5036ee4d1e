/*
 * Describes colour spaces as small reference-counted objects that hold a name, a model and a
 * component count. Three of them exist as process-wide singletons, each built on first request by
 * its own function. The create calls go through shared(), which adds a reference for the caller,
 * so each create needs a matching release. The getters accept null and answer with a neutral
 * value.
 */
#include "image/engine/color_space.h"

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

// A colour space is a runtime object, so that option lists and dictionaries
// can carry it like any other value.
struct fe_color_space_struct : public MRObject {
  MR_DECLARE_CLASS(fe_color_space_struct, MRObject)

 public:
  fe_color_space_struct() = default;
  fe_color_space_struct(const char *name, fe_color_space_model model, int components)
      : name_(name), model_(model), components_(components) {}

  // The pointer is kept, not the text, so the string must outlive the object; the spaces made here
  // pass literals.
  const char *name_ = nullptr;
  fe_color_space_model model_ = FE_COLOR_SPACE_MODEL_UNKNOWN;
  // No constructor sets this, so it stays 0 for every space made here.
  int32_t type_ = 0;
  int components_ = 0;
};

MR_DEFINE_CLASS_NAMED(fe_color_space_struct, "fe_color_space", MRObject)

namespace {

// The shared spaces are made once and live for the whole process.
fe_color_space_ref shared(fe_color_space_ref (*make)()) { return fe_color_space_retain(make()); }

fe_color_space_ref generic_linear_rgb() {
  // The reference that comes with new is never given up, so balanced retains and releases by
  // callers do not destroy the shared object.
  static fe_color_space_struct *space =
      new fe_color_space_struct("kDXColorSpaceGenericRGBLinear", FE_COLOR_SPACE_MODEL_RGB, 3);
  return space;
}

fe_color_space_ref device_rgb() {
  static fe_color_space_struct *space =
      new fe_color_space_struct("kDXColorSpaceDeviceRGB", FE_COLOR_SPACE_MODEL_RGB, 3);
  return space;
}

fe_color_space_ref device_gray() {
  static fe_color_space_struct *space =
      new fe_color_space_struct("kDXColorSpaceDeviceGray", FE_COLOR_SPACE_MODEL_MONOCHROME, 1);
  return space;
}

}  // namespace

fe_color_space_ref fe_color_space_retain(fe_color_space_ref space) {
  if (space != nullptr) space->retain();
  return space;
}

void fe_color_space_release(fe_color_space_ref space) {
  if (space != nullptr) space->release();
}

fe_color_space_model fe_color_space_get_model(fe_color_space_ref space) {
  return space != nullptr ? space->model_ : FE_COLOR_SPACE_MODEL_UNKNOWN;
}
// Null gives -1, which stays distinct from the valid type 0.
int32_t fe_color_space_get_type(fe_color_space_ref space) { return space != nullptr ? space->type_ : -1; }
const char *fe_color_space_get_name(fe_color_space_ref space) { return space != nullptr ? space->name_ : nullptr; }
int fe_color_space_component_count(fe_color_space_ref space) { return space != nullptr ? space->components_ : 0; }

// The dynamic_cast gives null both for a null value and for an object of another class. The const
// is cast away because references are mutable handles; no reference is added.
fe_color_space_ref fe_color_space_from_value(const MRObject *value) {
  return const_cast<fe_color_space_struct *>(dynamic_cast<const fe_color_space_struct *>(value));
}

MRObject *fe_color_space_as_value(fe_color_space_ref space) { return space; }

fe_color_space_ref fe_color_space_create_generic_linear_rgb() { return shared(generic_linear_rgb); }
fe_color_space_ref fe_color_space_create_device_rgb() { return shared(device_rgb); }
fe_color_space_ref fe_color_space_create_device_gray() { return shared(device_gray); }
// Gives the same object as the device RGB call, so the two compare equal by pointer and report the
// same name.
fe_color_space_ref fe_color_space_create_main_display() { return shared(device_rgb); }
