/*
 * Maps option names to fields and flags of a context, for writing through fe_context_set and
 * reading through fe_context_get. Both turn the name into a Key, try the table of boolean flags
 * first, then a switch over the other keys, and finally ask the back end. Values that are objects
 * are held by reference count, and changing the working colour space also empties the colour
 * cache.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "image/engine/context.h"
#include "image/engine/graph/tree.h"
#include "image/engine/context_defaults.h"
#include "image/engine/context_internal.h"
#include "image/engine/counters.h"
#include "image/engine/params.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

// The context's option keys, set and read by name.

namespace {

// InitialTree and the keys after it up to Progress can only be read here; fe_context_set has no
// case for them and passes them on to the back end. Other stands for a name not in the table.
enum class Key {
  ColorCubeSize,
  CompileOnly,
  DisableMerging,
  DownsamplingMode,
  DumpTextures,
  InlineAffineMatrices,
  OutputColorSpace,
  OutputPremultiplied,
  ParametricColorMatching,
  PrintTree,
  ReorderAffineMatrices,
  UserInfo,
  WorkingColorSpace,
  WorkingFormat,
  InitialTree,
  AfterROITree,
  RenderTree,
  Passes,
  Progress,
  Other,
};

struct KeyName {
  const char *name;
  Key key;
};

// Each name must match exactly, including case. A new key needs a line here as well as a case in
// the getter, the setter or both, or an entry in kFlagKeys.
constexpr KeyName kKeys[] = {
    {"color_cube_size", Key::ColorCubeSize},
    {"compile_only", Key::CompileOnly},
    {"disable_merging", Key::DisableMerging},
    {"downsampling_mode", Key::DownsamplingMode},
    {"dump_textures", Key::DumpTextures},
    {"inline_affine_matrices", Key::InlineAffineMatrices},
    {"output_color_space", Key::OutputColorSpace},
    {"output_premultiplied", Key::OutputPremultiplied},
    {"parametric_color_matching", Key::ParametricColorMatching},
    {"print_tree", Key::PrintTree},
    {"reorder_affine_matrices", Key::ReorderAffineMatrices},
    {"user_info", Key::UserInfo},
    {"working_color_space", Key::WorkingColorSpace},
    {"working_format", Key::WorkingFormat},
    {"initial_tree", Key::InitialTree},
    {"after_ROI_processing_tree", Key::AfterROITree},
    {"render_tree", Key::RenderTree},
    {"passes", Key::Passes},
    {"progress", Key::Progress},
};

// A linear search suffices for so short a table. A key without readable text is treated like an
// unknown one.
Key key_of(MRString *key) {
  const char *text = key->UTF8String();
  if (text == nullptr) return Key::Other;
  for (const KeyName &entry : kKeys)
    if (std::strcmp(entry.name, text) == 0) return entry.key;
  return Key::Other;
}

// The flag each boolean key sets, with the default for a value that is not
// a boolean.
struct FlagKey {
  Key key;
  uint32_t flag;
  bool default_value;
};

constexpr FlagKey kFlagKeys[] = {
    {Key::CompileOnly, FE_CONTEXT_COMPILE_ONLY, true},
    {Key::DisableMerging, FE_CONTEXT_DISABLE_MERGING, false},
    {Key::InlineAffineMatrices, FE_CONTEXT_INLINE_AFFINE_MATRICES, true},
    {Key::OutputPremultiplied, FE_CONTEXT_OUTPUT_PREMULTIPLIED, true},
    {Key::ParametricColorMatching, FE_CONTEXT_PARAMETRIC_COLOR_MATCHING, true},
    {Key::ReorderAffineMatrices, FE_CONTEXT_REORDER_AFFINE_MATRICES, true},
};

// Null means that the key is not a plain flag, and the callers go on to their switch.
const FlagKey *flag_key(Key key) {
  for (const FlagKey &entry : kFlagKeys)
    if (entry.key == key) return &entry;
  return nullptr;
}

// The colour space a colour-space option selects: the value when it is of
// the RGB model (retained), the fallback (retained) for null or another
// model, and null for a value that is not a colour space.
DXColorSpaceRef select_space(MRObject *value, DXColorSpaceRef (*fallback)()) {
  // Both a null pointer and the null object ask for the default, unlike in fe_context_construct,
  // where the null object leaves no space at all.
  if (value == nullptr || value == MRNull::null()) return fallback();
  auto *space = dynamic_cast<DXColorSpace *>(value);
  if (space == nullptr) return nullptr;
  // A grey or CMYK space, for instance, is replaced by the fallback rather than refused.
  if (DXColorSpaceGetModel(space) != kDXColorSpaceModelRGB) return fallback();
  // Any space returned from here carries one reference for the caller, whichever way it was
  // chosen; replace_space relies on that.
  space->retain();
  return space;
}

// The reference from creation is handed on to the caller, so no further retain is needed.
DXColorSpaceRef display_space() { return DXColorSpaceCreateDisplayRGB().leak(); }

DXColorSpaceRef default_working_space() {
  DXColorSpaceRef space = fe_default_working_color_space();
  // The default belongs to the whole process. Without its own reference here, a later
  // replace_space would release one that the context never held.
  if (space != nullptr) space->retain();
  return space;
}

// Takes over the caller's reference to the new space. Putting back the same space is harmless,
// since it was retained before the old reference is dropped.
void replace_space(DXColorSpaceRef *slot, DXColorSpaceRef space) {
  if (*slot != nullptr) (*slot)->release();
  *slot = space;
}

Ref<MRObject> space_value(DXColorSpaceRef space) {
  // The null object tells a known option without a space apart from an unknown key, for which the
  // getter returns an empty reference.
  if (space == nullptr) return Ref<MRObject>(MRNull::null());
  return Ref<MRObject>(space);
}

Ref<MRObject> boolean(bool value) { return Ref<MRObject>(value ? MRNumber::trueValue() : MRNumber::falseValue()); }

// The text of a stored tree printout, or null. Printouts are kept in
// memory; no file is read.
Ref<MRObject> tree_text(const fe_context_struct *context, int stage) {
  // The stage indexes the three trees: 0 initial, 1 after region processing, 2 render.
  int32_t number = context->tree_print_numbers[stage];
  if (number == -1) return Ref<MRObject>();
  std::string text;
  // A number can outlast its text, so a printout that is not found also gives an empty reference.
  if (!fe_tree_stored_printout(number, &text)) return Ref<MRObject>();
  return Ref<MRObject>(MRString::stringWithBytes(text.data(), text.size(), mr::kEncodingASCII));
}

}  // namespace

// Only "good" and "fastest" are told apart. Any other text, a null value or an object that is not
// a string selects the fast mode, even if another was set before.
void fe_context_set_downsampling_mode(fe_context_struct *context, const MRObject *value) {
  auto *string = dynamic_cast<const MRString *>(value);
  const char *text = string != nullptr ? string->UTF8String() : nullptr;
  uint32_t mode = FE_DOWNSAMPLING_FAST;
  if (text != nullptr && std::strcmp(text, "good") == 0)
    mode = FE_DOWNSAMPLING_GOOD;
  else if (text != nullptr && std::strcmp(text, "fastest") == 0)
    mode = FE_DOWNSAMPLING_FASTEST;
  // The old mode is cleared first, because or-ing the new one over it would mix the bits of both.
  context->flags = (context->flags & ~FE_CONTEXT_DOWNSAMPLING_MASK) | (mode << FE_CONTEXT_DOWNSAMPLING_SHIFT);
}

// Returns true once the key is recognised, even if the value was unsuitable and a default was
// stored in its place. For other keys the back end decides, and without a set slot the answer is
// false.
bool fe_context_set(fe_context_struct *context, MRString *key, MRObject *value) {
  if (key == nullptr) return false;
  Key which = key_of(key);
  if (const FlagKey *flag = flag_key(which)) {
    if (fe_bool_value(value, flag->default_value))
      context->flags |= flag->flag;
    else
      context->flags &= ~flag->flag;
    return true;
  }
  switch (which) {
    case Key::ColorCubeSize:
      // The fallback of 64 equals the size a context is constructed with. The field has 16 bits,
      // so larger numbers do not survive the cast.
      context->color_cube_size = static_cast<int16_t>(fe_int_value(value, 64));
      return true;
    case Key::DownsamplingMode:
      fe_context_set_downsampling_mode(context, value);
      return true;
    case Key::DumpTextures:
      context->dump_textures = fe_int_value(value, 0);
      return true;
    case Key::PrintTree:
      context->print_tree = static_cast<uint32_t>(fe_int_value(value, 0));
      return true;
    case Key::WorkingFormat:
      context->working_format = static_cast<uint32_t>(fe_int_value(value, 29));
      return true;
    case Key::UserInfo:
      // Retained, so the value stays valid while the context holds it.
      if (value != nullptr) value->retain();
      // The old object is released only after the new one has been retained, so setting the same
      // object again cannot destroy it.
      if (context->user_info != nullptr) context->user_info->release();
      context->user_info = value;
      return true;
    case Key::OutputColorSpace:
      // The colour cache can stay, as its results do not depend on the output space.
      replace_space(&context->output_color_space, select_space(value, display_space));
      return true;
    case Key::WorkingColorSpace:
      replace_space(&context->working_color_space, select_space(value, default_working_space));
      // Cached results were converted into the previous working space and would otherwise still be
      // found, because the lookup compares only the colour itself.
      fe_context_purge_cached_colors(context);
      return true;
    default:
      break;
  }
  // Other keys go to the back end.
  const fe_context_class_struct *ops = fe_context_class(context);
  // This also receives "version" and "do_not_modify_inputs", which are options of construction but
  // not in the key table.
  if (ops != nullptr && ops->set != nullptr) return ops->set(context, key, value);
  return false;
}

// An empty reference means a null key, an unknown key or a value that is not there.
Ref<MRObject> fe_context_get(fe_context_struct *context, MRString *key) {
  if (key == nullptr) return Ref<MRObject>();
  Key which = key_of(key);
  if (const FlagKey *flag = flag_key(which)) return boolean((context->flags & flag->flag) != 0);
  switch (which) {
    case Key::ColorCubeSize:
      return Ref<MRObject>(MRNumber::numberWithInt(context->color_cube_size));
    case Key::DownsamplingMode: {
      uint32_t mode = (context->flags & FE_CONTEXT_DOWNSAMPLING_MASK) >> FE_CONTEXT_DOWNSAMPLING_SHIFT;
      // Whatever is neither fast nor good reads as "fastest", so the name is never null.
      const char *name = mode == FE_DOWNSAMPLING_FAST ? "fast" : mode == FE_DOWNSAMPLING_GOOD ? "good" : "fastest";
      return Ref<MRObject>(MRString::stringWithUTF8String(name));
    }
    case Key::DumpTextures:
      return Ref<MRObject>(MRNumber::numberWithInt(context->dump_textures));
    case Key::PrintTree:
      return Ref<MRObject>(MRNumber::numberWithUnsignedInt(context->print_tree));
    case Key::WorkingFormat:
      return Ref<MRObject>(MRNumber::numberWithUnsignedInt(context->working_format));
    case Key::UserInfo:
      // With no user info set this is empty, the same answer as for an unknown key.
      return Ref<MRObject>(context->user_info);
    case Key::OutputColorSpace:
      return space_value(context->output_color_space);
    case Key::WorkingColorSpace:
      return space_value(context->working_color_space);
    case Key::InitialTree:
      return tree_text(context, 0);
    case Key::AfterROITree:
      return tree_text(context, 1);
    case Key::RenderTree:
      return tree_text(context, 2);
    case Key::Passes:
      // The counter is a global, so the figure covers the passes of all contexts and not just this
      // one.
      return Ref<MRObject>(MRNumber::numberWithUnsignedInt(fe_pass_counter.load()));
    case Key::Progress: {
      // Progress is a fraction: 3 of 4 steps gives 0.75. Before a total is known the answer is 0,
      // which also avoids a division by zero.
      float progress = context->progress_total > 0
                           ? static_cast<float>(context->progress_done) / static_cast<float>(context->progress_total)
                           : 0.0f;
      return Ref<MRObject>(MRNumber::numberWithFloat(progress));
    }
    default:
      break;
  }
  const fe_context_class_struct *ops = fe_context_class(context);
  // The slot returns a reference that already belongs to the caller, so it is adopted; retaining
  // it again would leak the object.
  if (ops != nullptr && ops->get != nullptr) return Ref<MRObject>::adopt(ops->get(context, key));
  return Ref<MRObject>();
}
