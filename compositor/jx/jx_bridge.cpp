// The shared half of the image-filter bridge: the cached image context,
// placeholders and measuring, applying filters, compositing filters and
// transitions, and the helpers the back ends' halves share.

#include "compositor/jx/jx_bridge.h"

#include <cmath>
#include <mutex>

#include "compositor/context/context.h"
#include "helvin/JXContextOptions.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/filter.h"

namespace LV::OGL {

namespace {

// These casts check nothing: the pointer must have left the bridge as this very type. release()
// reads the same address as an MRObject, so that base has to sit at the start of the image and
// context classes.
JXImage *as_image(void const *p) { return static_cast<JXImage *>(const_cast<void *>(p)); }
JXContext *as_context(void const *p) { return static_cast<JXContext *>(const_cast<void *>(p)); }

Ref<MRString> key(char const *name) { return MRString::stringWithUTF8String(name); }

void release(void const *p) {
  if (p) static_cast<MRObject *>(const_cast<void *>(p))->release();
}

DXAffineTransform or_identity(DXAffineTransform const *m) { return m ? *m : DXAffineTransformIdentity; }

// Sets inputs of an image filter and clears every one that was set when it
// goes, also after an exception, so that no filter holds images over
// surfaces the pool hands out again.
class Inputs {
 public:
  explicit Inputs(MRObject *filter) : filter_(filter) {}
  // Each input is cleared under its own try block: one that fails does not keep the others from
  // being cleared, and no MRException escapes the destructor.
  ~Inputs() {
    for (int i = 0; i < count_; i++) {
      try {
        filter_->setValue_forKey(nullptr, keys_[i].get());
      } catch (MRException const &e) {
        jx_log_exception(e);
      }
    }
  }
  Inputs(Inputs const &) = delete;
  Inputs &operator=(Inputs const &) = delete;
  void set(char const *name, MRObject *value) {
    // The key is stored and count_ raised before the setter's body runs, so an input whose setter
    // throws is still cleared by the destructor.
    keys_[count_] = key(name);
    filter_->setValue_forKey(value, keys_[count_++].get());
  }
  void const *output() {
    Ref<MRObject> out = filter_->valueForKey(key(kJXOutputImageKey).get());
    auto *image = dynamic_cast<JXImage *>(out.get());
    // The extra Ref is leaked to give the caller a retain of its own. An output that is missing or
    // not a JXImage gives null.
    return image ? Ref<JXImage>(image).leak() : nullptr;
  }

 private:
  MRObject *filter_;
  // set() does not test for room. A transition can use all four slots: image, target, time and
  // extent; a fifth input needs a larger array.
  Ref<MRString> keys_[4];
  int count_ = 0;
};

}  // namespace

void jx_log_exception(MRException const &e) { LV::Render::log_ignored_exception(e.reason()); }

void const *Context::jxcontext() {
  // Made on first use. If creation yields null, the next call tries again.
  if (!jxcontext_) jxcontext_ = create_jxcontext();
  return jxcontext_;
}

void Context::render_jximage(void const *, void const *image, DXAffineTransform const *, LV::Bounds const *,
                             bool release_image) {
  // This version draws nothing but still honours the request to release the image, so the caller's
  // ownership works out the same.
  if (release_image) release(image);
}

void Context::drop_jxcontext() {
  void const *ctx = jxcontext_;
  // The member is cleared before the release, so the next jxcontext() call makes a new context.
  // delete_jximage() releases any runtime object, contexts included.
  jxcontext_ = nullptr;
  delete_jximage(ctx);
}

void const *create_null_jximage(DXAffineTransform const *m, void const **placeholder) {
  void const *result = nullptr;
  if (placeholder) *placeholder = nullptr;
  jx_guarded([&] {
    Ref<JXImage> p = JXImage::imageWithTexture(kJXPlaceholderTexture, DXSize{32768, 32768}, false, nullptr);
    if (!p) return;
    // The shift applies before the inverse of m. It puts the middle of the 32768-wide square on
    // the device origin: device point (100, 50) is placeholder point (16484, 16434).
    // measure_jximage() undoes the same shift.
    DXAffineTransform const t = DXAffineTransformTranslate(DXAffineTransformInvert(or_identity(m)),
                                                           -kJXPlaceholderOffset, -kJXPlaceholderOffset);
    Ref<JXImage> moved = p->imageByApplyingTransform(t);
    result = moved.leak();
    // The plain placeholder is handed out last, so an exception above leaves both results null and
    // the local Ref frees the image.
    if (placeholder) *placeholder = p.leak();
  });
  return result;
}

void measure_jximage(void const *ctx, void const *image, DXAffineTransform const *m, LV::Bounds const *roi,
                     unsigned n, void const *const *placeholders, LV::Bounds *regions, bool release_inputs) {
  // Filled in first so that the regions are valid on every path, also when the context is missing
  // or the measuring throws.
  for (unsigned i = 0; i < n; i++) regions[i] = LV::Bounds::null_;
  if (ctx && image && roi) {
    jx_guarded([&] {
      JXContext *c = as_context(ctx);
      // The context takes the transform and the requested rectangle before measuring, since the
      // answer depends on both.
      c->setCTM(or_identity(m));
      DXRect r;
      roi->get_rect(r);
      c->setBounds(r);
      DXRect results[4];
      JXImage *inputs[4] = {};
      // The local arrays hold four entries. Placeholders beyond the fourth are not measured and
      // keep the null bounds.
      unsigned const count = n < 4 ? n : 4;
      for (unsigned i = 0; i < count; i++) {
        results[i] = DXRectNull;
        inputs[i] = as_image(placeholders[i]);
      }
      c->measureRequirementsOf(as_image(image), int32_t(count), inputs, results);
      for (unsigned i = 0; i < count; i++) {
        if (DXRectIsNull(results[i]) || DXRectIsEmpty(results[i])) continue;
        LV::Bounds b(results[i]);
        if (!b.is_empty()) {
          // Back from placeholder to device coordinates: a region starting at x = 16484 starts at
          // 100 in device space. Empty bounds are not shifted.
          b.x -= int32_t(kJXPlaceholderOffset);
          b.y -= int32_t(kJXPlaceholderOffset);
        }
        regions[i] = b;
      }
    });
  }
  // Stands outside the guarded block, so the inputs are released after an exception or a skipped
  // measurement too.
  if (release_inputs) {
    release(image);
    for (unsigned i = 0; i < n; i++) release(placeholders[i]);
  }
}

void const *apply_jxfilter(LV::Render::Filter const *filter, void const *image, bool release_input) {
  void const *out = nullptr;
  bool const wants = filter && (filter->flags() & LV::Render::Filter::kFlagInputImage);
  // A filter that reads no input image may run with a null one; a filter that does read it is
  // skipped.
  if (filter && filter->image_filter() && !(wants && !image)) {
    // The image filter object is shared and holds its inputs as state, so setting them, reading
    // the output and clearing them must form one step. The lock is taken outside the guarded block
    // and therefore outlasts the destructor of Inputs.
    std::lock_guard<std::mutex> guard(filter->image_lock());
    jx_guarded([&] {
      Inputs in(filter->image_filter());
      if (wants) in.set(kJXInputImageKey, as_image(image));
      out = in.output();
    });
  }
  if (release_input) release(image);
  return out;
}

void const *apply_jxcomposite(LV::Render::Filter const *filter, void const *image, void const *background,
                              bool release_inputs) {
  void const *out = nullptr;
  uint16_t const k = filter ? filter->flags() : 0;
  bool const wants_image = k & LV::Render::Filter::kFlagInputImage;
  bool const wants_background = k & LV::Render::Filter::kFlagInputBackgroundImage;
  // An image that is missing matters only if the filter's flags ask for it. Without a filter the
  // flags are 0 and nothing runs.
  if (filter && filter->image_filter() && !(wants_image && !image) && !(wants_background && !background)) {
    std::lock_guard<std::mutex> guard(filter->image_lock());
    jx_guarded([&] {
      Inputs in(filter->image_filter());
      if (wants_image) in.set(kJXInputImageKey, as_image(image));
      if (wants_background) in.set(kJXInputBackgroundImageKey, as_image(background));
      out = in.output();
    });
  }
  // Both inputs are given up whether or not the filter ran, so a caller passing true must not
  // touch them again.
  if (release_inputs) {
    release(image);
    release(background);
  }
  return out;
}

void const *apply_jxtransition(LV::Render::Filter const *filter, float time, void const *image, void const *target,
                               DXRect const &extent, bool release_inputs) {
  void const *out = nullptr;
  uint16_t const k = filter ? filter->flags() : 0;
  bool const wants_image = k & LV::Render::Filter::kFlagInputImage;
  bool const wants_target = k & LV::Render::Filter::kFlagInputTargetImage;
  // The same test as for compositing, with the target image in place of the backdrop. Time and
  // extent are plain values and cannot be missing, so they are set whenever the flags ask for
  // them.
  if (filter && filter->image_filter() && !(wants_image && !image) && !(wants_target && !target)) {
    std::lock_guard<std::mutex> guard(filter->image_lock());
    jx_guarded([&] {
      Inputs in(filter->image_filter());
      if (wants_image) in.set(kJXInputImageKey, as_image(image));
      if (wants_target) in.set(kJXInputTargetImageKey, as_image(target));
      if (k & LV::Render::Filter::kFlagInputTime) in.set(kJXInputTimeKey, MRNumber::numberWithFloat(time).get());
      if (k & LV::Render::Filter::kFlagInputExtent)
        in.set(kJXInputExtentKey, JXVector::vectorWithX(extent.origin.x, extent.origin.y, extent.size.width,
                                                       extent.size.height)
                                      .get());
      out = in.output();
    });
  }
  if (release_inputs) {
    release(image);
    release(target);
  }
  return out;
}

void delete_jximage(void const *image) { release(image); }

void collect_jxcontext(void const *ctx) {
  if (ctx) jx_guarded([&] { as_context(ctx)->reclaimResources(); });
}

void const *jx_context_options(Context &c, bool gl) {
  void const *out = nullptr;
  jx_guarded([&] {
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    Ref<MRNumber> yes = MRNumber::numberWithBool(true), no = MRNumber::numberWithBool(false);
    d->setObject(yes.get(), key("pixel_aligned").get());
    // A context without a colour space leaves the key out rather than storing a null object.
    if (DXColorSpace *space = c.color_space()) d->setObject(space, key(kJXContextOutputColorSpace).get());
    if (gl) d->setObject(no.get(), key(kJXContextUseSoftwareRenderer).get());
    d->setObject(no.get(), key(kJXContextUseOpenCLContext).get());
    if (c.feature_flags() & kFeatureWorkingSpace) {
      if (DXColorSpace *space = c.color_space()) d->setObject(space, key(kJXContextWorkingColorSpace).get());
      d->setObject(MRNumber::numberWithInt(24).get(), key(kJXContextWorkingFormat).get());
    }
    // The dictionary is handed out as the last step, so an exception yields null and not a partial
    // set of options.
    out = d.leak();
  });
  return out;
}

void const *place_jximage(void const *image, DXPoint origin, DXAffineTransform const *m, double flip_height) {
  void const *out = nullptr;
  if (!image) return nullptr;
  jx_guarded([&] {
    // The transform is built back to front: the image is flipped first, then moved to origin, then
    // taken through the inverse of m. With flip_height 100, row 0 lands at 100 and row 100 at 0
    // before the move.
    DXAffineTransform t = DXAffineTransformInvert(or_identity(m));
    t = DXAffineTransformTranslate(t, origin.x, origin.y);
    if (flip_height > 0) t = DXAffineTransformConcat(DXAffineTransformMake(1, 0, 0, -1, 0, flip_height), t);
    out = as_image(image)->imageByApplyingTransform(t).leak();
  });
  // The input is given up on failure as well, so the caller is left with just the returned image,
  // or null.
  release(image);
  return out;
}

void render_jximage_in(void const *ctx, void const *image, DXAffineTransform const &m, LV::Bounds const &bounds) {
  if (!ctx || !image) return;
  jx_guarded([&] {
    JXContext *c = as_context(ctx);
    // measure_jximage() leaves its own transform and bounds on a context, so both are set again
    // for each rendering.
    c->setCTM(m);
    DXRect r;
    bounds.get_rect(r);
    c->setBounds(r);
    c->render(as_image(image));
  });
}

}  // namespace LV::OGL
