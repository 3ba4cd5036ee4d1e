/*
 * Fills in a newly allocated context in an order that matters: built-in defaults, then the options
 * that override them, then the values that depend on the outcome, and last the entry in the list
 * of all contexts. It is meant to run once per context, since the colour-space fields are
 * overwritten without releasing what they held. The context ends up owning a reference to each
 * colour space and to the user info it stores.
 */
#include <cstring>

#include "image/engine/context.h"
#include "image/engine/context_defaults.h"
#include "image/engine/context_internal.h"
#include "image/engine/params.h"

namespace {

constexpr int16_t kDefaultColorCubeSize = 64;
constexpr uint32_t kMinimumVersion = 5;

void set_flag(fe_context_struct *context, uint32_t flag, bool on) {
  if (on)
    context->flags |= flag;
  else
    context->flags &= ~flag;
}

// The flag's present state is passed as the fallback, so the defaults set at the start of
// construction are what an option overrides.
void read_flag(fe_context_struct *context, const fe_params_struct *options, const char *key, uint32_t flag) {
  set_flag(context, flag, fe_params_get_bool(options, key, (context->flags & flag) != 0));
}

// A colour-space option: a colour space of the RGB model (retained), or null
// for any other value.
DXColorSpaceRef rgb_space_of(MRObject *value) {
  auto *space = dynamic_cast<DXColorSpace *>(value);
  // The cast also gives null for a null value, so one test covers null, foreign objects and other
  // colour models.
  if (space == nullptr || DXColorSpaceGetModel(space) != kDXColorSpaceModelRGB) return nullptr;
  space->retain();
  return space;
}

}  // namespace

void fe_context_construct(fe_context_struct *context, fe_params_struct *options) {
  // This assigns the whole word, so flags set before construction are lost; callers add theirs
  // afterwards.
  context->flags = FE_CONTEXT_OUTPUT_PREMULTIPLIED | FE_CONTEXT_PARAMETRIC_COLOR_MATCHING |
                   FE_CONTEXT_REORDER_AFFINE_MATRICES | FE_CONTEXT_INLINE_AFFINE_MATRICES |
                   (FE_DOWNSAMPLING_FAST << FE_CONTEXT_DOWNSAMPLING_SHIFT);
  context->color_cube_size = kDefaultColorCubeSize;
  context->dump_textures = 0;
  context->print_tree = 0;
  context->working_format = 0;
  context->version = fe_context_default_version();
  // The number -1 means that no printout is stored for that stage; fe_context_get then answers
  // such a key with an empty reference.
  for (int32_t &number : context->tree_print_numbers) number = -1;

  MRObject *working_space = nullptr;
  MRObject *output_space = nullptr;
  if (options != nullptr) {
    read_flag(context, options, "disable_merging", FE_CONTEXT_DISABLE_MERGING);
    read_flag(context, options, "output_premultiplied", FE_CONTEXT_OUTPUT_PREMULTIPLIED);
    read_flag(context, options, "parametric_color_matching", FE_CONTEXT_PARAMETRIC_COLOR_MATCHING);
    context->color_cube_size =
        static_cast<int16_t>(fe_params_get_int(options, "color_cube_size", context->color_cube_size));
    read_flag(context, options, "reorder_affine_matrices", FE_CONTEXT_REORDER_AFFINE_MATRICES);
    read_flag(context, options, "inline_affine_matrices", FE_CONTEXT_INLINE_AFFINE_MATRICES);
    context->working_format = static_cast<uint32_t>(
        fe_params_get_int(options, "working_format", static_cast<int32_t>(context->working_format)));
    read_flag(context, options, "do_not_modify_inputs", FE_CONTEXT_DO_NOT_MODIFY_INPUTS);
    context->version =
        static_cast<uint32_t>(fe_params_get_int(options, "version", static_cast<int32_t>(context->version)));
    // Retained: the caller's value must outlive the options it came in.
    if (MRObject *user_info = fe_params_get(options, "user_info")) {
      user_info->retain();
      // The field is read before construction has written it, so it must already be null or a
      // valid object on entry.
      if (context->user_info != nullptr) context->user_info->release();
      context->user_info = user_info;
    }
    context->dump_textures = fe_params_get_int(options, "dump_textures", context->dump_textures);
    context->print_tree =
        static_cast<uint32_t>(fe_params_get_int(options, "print_tree", static_cast<int32_t>(context->print_tree)));
    // These two are borrowed from the options and get their own reference only when they are
    // resolved below.
    working_space = fe_params_get(options, "working_color_space");
    output_space = fe_params_get(options, "output_color_space");
    if (MRObject *mode = fe_params_get(options, "downsampling_mode")) fe_context_set_downsampling_mode(context, mode);
    // Versions below 5 (a negative number included) are no longer supported.
    if (static_cast<int32_t>(context->version) < static_cast<int32_t>(kMinimumVersion))
      context->version = kMinimumVersion;
  }

  // This waits until the version is final, because the default is asked for by version. An
  // explicit 0 in the options counts as not given.
  if (context->working_format == 0) context->working_format = fe_default_working_format(context->version);

  // A given value that is not an RGB space leaves the context without a working space, and
  // fe_context_convert_color then passes RGB colours through unconverted. Only a missing option
  // selects the default, which is shared by the process and so is retained here.
  if (working_space != nullptr) {
    context->working_color_space = rgb_space_of(working_space);
  } else {
    context->working_color_space = fe_default_working_color_space();
    if (context->working_color_space != nullptr) context->working_color_space->retain();
  }
  // The created display space is leaked on purpose: its reference passes to the field, just as
  // rgb_space_of returns a retained one.
  context->output_color_space =
      output_space != nullptr ? rgb_space_of(output_space) : DXColorSpaceCreateDisplayRGB().leak();

  // Listing comes last, so that whoever walks the list finds the fields above already set.
  fe_context_list_add(context);
}
