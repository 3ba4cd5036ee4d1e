/*
 * Draws content once into a tiled buffer and returns an image over the result. Both public
 * constructors fill a rendered_job on the stack and pass it to image_rendered_new, which allocates
 * the tiles, runs image_rendered_render over them and wraps the buffer in a bitmap whose provider
 * serves the tiles later. The job is the state shared by that pass: it tells the tile function
 * what to draw and carries a failure back. The buffer's one reference moves to the provider, and
 * image_rendered_release drops it.
 */
#include "image/engine/nodes/rendered_image.h"

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/buffer/tiled_buffer.h"
#include "image/engine/context.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/params_holder.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "toolkit/allocator.h"

namespace {

// OpenGL values of the attribute groups and capabilities a callback gets
// reset around it.
constexpr unsigned kGLCurrentTransformEnableTextureBits = 0x43001;
constexpr unsigned kGLVertexProgram = 0x8620;
constexpr unsigned kGLFragmentProgram = 0x8804;

// JOB_IMAGE is set by the constructor and picks the source; JOB_FAILED is set while tiles render
// and read once the pass is over.
enum : uint8_t {
  JOB_FAILED = 1,
  JOB_IMAGE = 2,
};

// Its pointers are borrowed: the job takes no references, so what they point to must outlive the
// tile pass, but nothing in it is needed afterwards.
struct rendered_job {
  DXColorSpace *color_space;
  fe_image_struct *image;       // the image to flatten, or null
  fe_gl_callback_fn callback;   // the client's drawing, or null
  void *info;
  uint8_t flags;
};

// The base must stay the first member, because image_rendered_provide_buffer casts the base
// pointer back to the whole struct.
struct rendered_provider {
  fe_bitmap_provider_struct base;
  fe_tiled_buffer_struct *owner;  // one reference
};

// Opens a tile as a cleared render target. The callback path calls it directly and the image path
// hands it to fe_image_render_, so both kinds of content start from the same state;
// image_rendered_finish is its counterpart.
void image_rendered_setup(fe_context_struct *context, void *buffer, uint32_t) {
  fe_buffer_begin(context, static_cast<fe_buffer_struct *>(buffer), 1, 2, false, FE_BUFFER_MODE_CLEAR);
}

void image_rendered_finish(fe_context_struct *context, void *buffer) {
  fe_buffer_end(context, static_cast<fe_buffer_struct *>(buffer));
}

// The client draws with the state the engine leaves reset: attributes
// pushed, ARB programs off; a flush hands its commands on before the
// attributes come back.
void call_gl_callback(void *gl_context, const rendered_job &job, const DXRect &bounds) {
  const DXLDispatch *dispatch = DXLGetDispatch(static_cast<DXLContextObj>(gl_context));
  using attrib_fn = void (*)(unsigned);
  using pop_fn = void (*)();
  attrib_fn push = nullptr, disable = nullptr;
  pop_fn pop = nullptr;
  // Without a dispatch table the three pointers stay null, and the client is still called, just
  // without the state reset around it.
  if (dispatch != nullptr && dispatch->GetProcAddress != nullptr) {
    push = reinterpret_cast<attrib_fn>(dispatch->GetProcAddress("glPushAttrib"));
    disable = reinterpret_cast<attrib_fn>(dispatch->GetProcAddress("glDisable"));
    pop = reinterpret_cast<pop_fn>(dispatch->GetProcAddress("glPopAttrib"));
  }
  // The mask is the sum of the OpenGL bits current 0x1, transform 0x1000, enable 0x2000 and
  // texture 0x40000. The push comes before the two disables so that the pop also covers the enable
  // state they change.
  if (push != nullptr) push(kGLCurrentTransformEnableTextureBits);
  if (disable != nullptr) {
    disable(kGLVertexProgram);
    disable(kGLFragmentProgram);
  }
  job.callback(gl_context, job.info, &bounds);
  if (dispatch != nullptr && dispatch->Flush != nullptr) dispatch->Flush();
  if (pop != nullptr) pop();
}

void image_rendered_render(fe_context_struct *context, fe_buffer_struct *tile, bool, void *info) {
  auto *job = static_cast<rendered_job *>(info);
  // Once one tile has failed the whole image is dropped, so the tiles that follow skip their
  // drawing.
  if (job->flags & JOB_FAILED) return;
  const DXRect bounds = fe_buffer_bounds(tile);
  if (!(job->flags & JOB_IMAGE)) {
    image_rendered_setup(context, tile, 0);
    // An empty run brings the back end's pending state to OpenGL.
    fe_context_begin(context);
    fe_context_end(context);
    // Without an OpenGL context the callback is not called, and the tile is still opened and
    // closed, which leaves it cleared.
    if (void *gl_context = fe_context_gl_context(context)) call_gl_callback(gl_context, *job, bounds);
    image_rendered_finish(context, tile);
    return;
  }
  // With the identity transform the tile's bounds are also the area of the source image to draw,
  // so every tile gets its own part of it.
  const DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_render_(context, job->image, job->color_space, fe_buffer_format(tile), true, image_rendered_setup,
                   &bounds, &identity, image_rendered_finish, tile);
  // An abort counts as a failure only while it is not suppressed; a partly drawn tile must not end
  // up in the finished image.
  if (context->abort_flag != 0 && context->abort_suppression == 0) job->flags |= JOB_FAILED;
}

// The context here is the one asking for pixels, which need not be the one that drew the tiles;
// the tiled buffer answers for the requested rectangle.
void *image_rendered_provide_buffer(fe_bitmap_provider_struct *base, fe_bitmap_struct *, void *rect,
                                    void *context) {
  auto *provider = reinterpret_cast<rendered_provider *>(base);
  return fe_tiled_buffer_ref(static_cast<fe_context_struct *>(context), provider->owner, static_cast<DXRect *>(rect),
                             1, 2);
}

// Undoes what image_rendered_new set up: the tile buffer's reference goes first, since the pointer
// to it lives in the provider freed next.
void image_rendered_release(void *info) {
  auto *provider = static_cast<rendered_provider *>(info);
  fe_release(provider->owner);
  x_free(provider);
}

fe_image_struct *image_rendered_new(fe_context_struct *context, uint32_t format, DXColorSpace *color_space,
                                    bool flipped, bool opaque, rendered_job *job, const DXRect *rect) {
  // Promotion gives the format the context can render in, and it is used for both the tiles and
  // the bitmap; 0 means there is none.
  format = fe_context_promote_format(context, format);
  if (format == 0) return nullptr;
  fe_tiled_buffer_struct *tiled = fe_tiled_buffer_new(format, rect);
  if (tiled == nullptr) return nullptr;
  job->flags = static_cast<uint8_t>(job->flags & ~JOB_FAILED);
  fe_tiled_buffer_foreach(context, tiled, image_rendered_render, job, rect);
  if (job->flags & JOB_FAILED) {
    fe_release(tiled);
    return nullptr;
  }
  // On the heap, unlike the job, because the image asks it for buffers long after this call has
  // returned.
  auto *provider = static_cast<rendered_provider *>(x_calloc(1, sizeof(rendered_provider)));
  if (provider == nullptr) {
    fe_release(tiled);
    return nullptr;
  }
  provider->base.buffer = image_rendered_provide_buffer;
  provider->owner = tiled;
  fe_bitmap_struct bitmap{};
  fe_bitmap_init_with_provider(&bitmap, &provider->base, static_cast<uint64_t>(rect->size.width),
                               static_cast<uint64_t>(rect->size.height), 1, format);
  fe_params_holder options;
  // A missing colour space is passed on as an explicit null object, so the option is present
  // either way.
  options.add("color_space", color_space != nullptr ? static_cast<MRObject *>(color_space) : MRNull::null());
  Ref<MRNumber> flipped_value = MRNumber::numberWithBool(flipped);
  Ref<MRNumber> opaque_value = MRNumber::numberWithBool(opaque);
  options.add("flipped", flipped_value.get());
  options.add("opaque", opaque_value.get());
  // From here the image owns the provider and frees it through image_rendered_release; when no
  // image is made, that duty stays with this function.
  fe_image_struct *image = fe_image_new_with_bitmap(&bitmap, image_rendered_release, provider, options.get());
  if (image == nullptr) {
    image_rendered_release(provider);
    return nullptr;
  }
  // The bitmap carries only a size, so the position is put back here: a rectangle at (10, 20) of
  // 100 by 50 gives a 100 by 50 bitmap and an image whose extent starts at (10, 20).
  image->extent.origin = rect->origin;
  return image;
}

}  // namespace

void *fe_context_gl_context(fe_context_struct *context) {
  const fe_context_class_struct *ops = fe_context_class(context);
  return ops != nullptr && ops->current_context != nullptr ? ops->current_context(context) : nullptr;
}

fe_image_struct *fe_image_new_with_gl_callback(fe_context_struct *context, uint32_t format,
                                               const fe_params_struct *options, fe_gl_callback_fn callback,
                                               void *info, const DXRect *rect) {
  if (context == nullptr || callback == nullptr || rect == nullptr) return nullptr;
  const bool flipped = options != nullptr && fe_params_get_bool(options, "flipped", false);
  const bool opaque = options != nullptr && fe_params_get_bool(options, "opaque", false);
  Ref<DXColorSpace> device;  // made for this call and released after it
  DXColorSpace *color_space =
      options != nullptr ? dynamic_cast<DXColorSpace *>(fe_params_get(options, "color_space")) : nullptr;
  // An option that is not a colour space, such as a null object, fails the cast and gets the
  // device space just like a missing one.
  if (color_space == nullptr) {
    device = DXColorSpaceCreateDeviceRGB();
    color_space = device.get();
  }
  rendered_job job{color_space, nullptr, callback, info, 0};
  return image_rendered_new(context, format, color_space, flipped, opaque, &job, rect);
}

fe_image_struct *fe_image_flatten(fe_context_struct *context, fe_image_struct *image, uint32_t format,
                                  DXColorSpace *color_space, const DXRect *rect) {
  if (context == nullptr || image == nullptr || rect == nullptr) return nullptr;
  if (color_space == nullptr) color_space = fe_image_get_color_space(context, image);
  // JOB_IMAGE selects the rendering path, so the null callback in this job is never called.
  rendered_job job{color_space, image, nullptr, nullptr, JOB_IMAGE};
  return image_rendered_new(context, format, color_space, false, false, &job, rect);
}
