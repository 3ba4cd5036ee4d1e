/*
 * Renders images for 2D graphics, straight into a target context or as new images whose pixels are
 * made when something reads them. The records behind those lazy images retain the implementation
 * and the source image, so the images can outlive the facade. The engine context is made at first
 * use and used between _lockfeContext and _unlockfeContext. Between uses it sits in a process-wide
 * list of two, where other implementations can push it out; the next lock then finds it gone and a
 * new one is made.
 */
#include "image/api/jx_dx_context.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_cl_context.h"
#include "image/api/jx_environment.h"
#include "image/api/jx_image.h"
#include "image/cpu/sw_context.h"
#include "image/engine/bitmap_image.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/object.h"
#include "image/engine/params.h"
#include "image/engine/value_converters.h"
#include "image/gpu/gl/accel_vtable.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_transform.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_provider.h"
#include "platform/dizuzi/rect_dictionary.h"
#include "platform/dizuzi/rect_transform.h"
#include "platform/dizuzi/server/server_state.h"
#include "platform/dizuzi/shading.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

MR_DEFINE_CLASS(JXDXContextImpl, JXContextImpl)
MR_DEFINE_CLASS(JXDXContext, JXContext)

namespace {

// Sides and sizes of the 2D-graphics images made here: no side beyond 2^30
// and no more than 4 GiB of pixels, as the base class's images.
constexpr double kLargestSide = 1073741824.0;
constexpr uint64_t kLargestBytes = uint64_t(1) << 32;

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// True for scales, flips and quarter turns, which map a rectangle onto an upright rectangle: a =
// 2, d = -2 with b = c = 0 passes, a turn by 45 degrees does not. The comparison with 0 is exact,
// so a tiny remainder in b or c counts as a rotation.
bool rectilinear(const DXAffineTransform& t) { return (t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0); }

// Whether bounds describe an image of whole pixels that can be had: finite,
// positive and not too large.
bool usable_bounds(DXRect b, double width, double height, uint32_t format) {
  if (!std::isfinite(b.origin.x) || !std::isfinite(b.origin.y)) return false;
  // Written as a negated conjunction so that NaN, for which each comparison is false, is refused
  // too. The sides come in already made whole by the caller, each in its own way.
  if (!(width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide)) return false;
  const uint64_t row = fe_format_rowbytes(format, static_cast<uint64_t>(width));
  // Dividing avoids the overflow that height times row could have. With rows of 4000 bytes at most
  // 4294967296 / 4000 = 1073741 rows pass. The test for a row of 0 comes first and guards the
  // division.
  return row != 0 && static_cast<uint64_t>(height) <= kLargestBytes / row;
}

// Turns the rows of a bitmap over in memory: the engine leaves the bottom
// row first, 2D-graphics pixels hold the top row first.
void reverse_rows(fe_bitmap_struct* bitmap) {
  // The height test also keeps height - 1 below from wrapping when the height is 0.
  if (!fe_bitmap_ensure_data(bitmap) || bitmap->height < 2) return;
  uint8_t* low = fe_bitmap_lowest_address(bitmap);
  const uint64_t stride = fe_bitmap_stride_bytes(bitmap->rowbytes);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  // Swaps rows from both ends towards the middle: of 5 rows, 0 and 4 then 1 and 3 change places,
  // and row 2 stays.
  for (uint64_t a = 0, b = bitmap->height - 1; a < b; a++, b--) {
    std::memcpy(row.data(), low + a * stride, row.size());
    std::memcpy(low + a * stride, low + b * stride, row.size());
    std::memcpy(low + b * stride, row.data(), row.size());
  }
}

// The parked engine contexts.
struct ParkedSlot {
  // Serves as an identity to compare with and is not retained or dereferenced here.
  const void* owner;
  // The slot owns this reference while the context is parked.
  fe_context_struct* context;
};
// Guards the slots and the turn counter.
std::mutex g_parked_mutex;
ParkedSlot g_parked[2] = {{nullptr, nullptr}, {nullptr, nullptr}};
// Incremented before use, so the slots are taken in the order 1, 0, 1, 0; the wrap of the unsigned
// counter keeps that alternation.
uint32_t g_parked_next = 0;

// Holds -1 until shadingMode() has read the environment. Since -1 is not 0, code that tests this
// variable directly must call shadingMode() first.
int g_shading_mode = -1;
std::once_flag g_shading_checked;

// --- Image-provider images -------------------------------------------------

struct ProviderRecord {
  // What an image-provider image needs to render its blocks later. Both references are dropped in
  // imageProviderReleaseInfo.
  JXDXContextImpl* context;  // retained
  JXImage* image;            // retained
  DXRect bounds;
  DXAffineTransform matrix;
  // An engine format (FE_FORMAT_...), not the public format the image was asked for in.
  uint32_t format;
};

// The block sets are made with a null info, so there is nothing to let go.
void imageBlockSetReleaseInfo(void*) {}

// Renders the part rect of the image as it looks when the whole is size pixels large. The rect
// counts rows from the top and the engine from the bottom, so the vertical origin is turned over:
// with bounds of height 100 at origin 0 and size 100, a rect at y = 10 of height 20 starts at 0 +
// 100 - 10 - 20 = 70.
DXImageBlockSetRef imageProviderCopyImageBlockSet(void* info, DXImageProviderRef provider, DXRect rect, DXSize size,
                                                  const MRDictionary*) {
  MRAutoreleasePool pool;
  if (info == nullptr) std::abort();  // info != NULL
  auto* record = static_cast<ProviderRecord*>(info);
  DXColorSpace* cs = DXImageProviderGetColorSpace(provider);
  fe_bitmap_struct bitmap{};
  bool rendered = false;
  fe_context_struct* ctx = record->context->_lockfeContext();
  if (ctx != nullptr) {
    Ref<JXImage> img = record->image->imageByApplyingTransform(record->matrix);
    const DXRect b = record->bounds;
    // The filter takes one scale and an aspect ratio, not two factors. Bounds of 200 x 100 wanted
    // at 100 x 25 give sx = 0.5 and sy = 0.25, hence a scale of 0.25 and an aspect of 2, whose
    // product is sx again.
    const double sx = size.width / b.size.width, sy = size.height / b.size.height;
    const double s = sy, a = sx / sy;
    double x0 = b.origin.x + rect.origin.x;
    double y0 = b.origin.y + b.size.height - rect.origin.y - rect.size.height;
    // At full size, within a millionth, the filter is skipped and the image rendered unresampled.
    if (std::fabs(s - 1) > 1e-6 || std::fabs(a - 1) > 1e-6) {
      Ref<JXFilter> lanczos = JXFilter::filterWithName(S("JXLanczosScaleTransform").get());
      if (lanczos) {
        lanczos->setDefaults();
        lanczos->setValue_forKey(img.get(), S("inputImage").get());
        lanczos->setValue_forKey(MRNumber::numberWithDouble(s).get(), S("inputScale").get());
        lanczos->setValue_forKey(MRNumber::numberWithDouble(a).get(), S("inputAspectRatio").get());
        Ref<MRObject> out = lanczos->valueForKey(S("outputImage").get());
        if (auto* scaled = dynamic_cast<JXImage*>(out.get())) img = Ref<JXImage>(scaled);
      }
      // The scaled image holds the bounds scaled by the same factors: the
      // block's origin is measured from their scaled origin.
      x0 = b.origin.x * sx + rect.origin.x;
      // For bounds at y = 40 of height 100, wanted at a height of 25, sy is 0.25; a rect at y = 5
      // of height 10 then starts at 10 + 25 - 5 - 10 = 20.
      y0 = b.origin.y * sy + size.height - rect.origin.y - rect.size.height;
    }
    if (Ref<JXImage> cropped = img->imageByCroppingToRect(DXRectMake(x0, y0, rect.size.width, rect.size.height)))
      img = cropped;
    const double w = rect.size.width, h = rect.size.height;
    // The bitmap is made by the last test of the chain, so memory exists exactly when the render
    // below runs, and the other paths have none to free.
    if (img && img->_feImage() != nullptr && w >= 1 && h >= 1 && w <= kLargestSide && h <= kLargestSide &&
        fe_bitmap_init(&bitmap, static_cast<uint64_t>(w), static_cast<uint64_t>(h), 1, record->format)) {
      const DXAffineTransform identity = DXAffineTransformIdentity;
      // The record's matrix and the scaling are already part of img, so the render itself gets the
      // identity.
      fe_image_get_bitmap(ctx, img->_feImage(), cs, &bitmap, x0, y0, &identity);
      reverse_rows(&bitmap);
      rendered = true;
    }
  }
  // Stands outside the null test because _lockfeContext locks the render mutex even when it
  // returns no engine context.
  record->context->_unlockfeContext();
  if (!rendered) return nullptr;
  DXImageBlockRef block = fe_bitmap_create_DXImageBlock_and_free(&bitmap, rect.origin.x, rect.origin.y);
  if (block == nullptr) return nullptr;
  static const DXImageBlockSetCallbacks callbacks = {0, imageBlockSetReleaseInfo};
  DXImageBlockSetRef set = DXImageBlockSetCreate(provider, 1, &block, nullptr, rect, size, &callbacks);
  // Once made, the set has taken over the block; it is released here only when there is no set.
  if (set == nullptr) DXImageBlockRelease(block);
  return set;
}

// Undoes the two retains of _createImageProviderDXImage. Besides serving as the provider's
// callback it is called there directly when no provider could be made. The release may be the last
// one and destroy the implementation.
void imageProviderReleaseInfo(void* info) {
  if (info == nullptr) std::abort();  // info != NULL
  auto* record = static_cast<ProviderRecord*>(info);
  record->context->release();
  record->image->release();
  delete record;
}

// --- Data-provider images ----------------------------------------------------

struct DataRecord {
  JXDXContextImpl* context;  // retained until the pixels are rendered
  fe_image_struct* image;    // retained likewise
  DXRect bounds;
  DXAffineTransform matrix;
  // Has its layout from the start but memory only from the first read on; null data means not
  // rendered yet.
  fe_bitmap_struct bitmap;
  DXColorSpace* space;  // retained likewise
  std::mutex lock;      // readers on several threads render once
};

// Renders the whole image at the first read and then drops what the render needed, so that a
// finished image no longer keeps the implementation, node and colour space alive. The record's
// lock is taken before the implementation's render mutex, and other code taking both must keep
// that order.
void provider_ensure_data(DataRecord* record) {
  std::lock_guard<std::mutex> guard(record->lock);
  if (record->bitmap.data != nullptr) return;
  JXDXContextImpl* impl = record->context;
  if (impl == nullptr) return;
  fe_context_struct* ctx = impl->_lockfeContext();
  if (ctx == nullptr) {
    // The mutex is held although there is no engine context. The record is left as it was, so a
    // later read tries again.
    impl->_unlockfeContext();
    return;
  }
  fe_bitmap_struct& bm = record->bitmap;
  if (!fe_bitmap_init_(&bm, bm.rowbytes, bm.imagebytes, bm.width, bm.height, 1, bm.format)) {
    impl->_unlockfeContext();
    return;
  }
  // Should the software destination be refused below, readers get cleared pixels and not
  // uninitialised memory.
  fe_bitmap_clear(&bm);
  if (fe_is_a(ctx, fe_context_sw_type_id())) {
    // A software engine context draws straight into the record's bitmap, without the extra copy of
    // a read back. The flip turns the row order for the render and is undone after it, also when
    // the destination was refused.
    fe_bitmap_flip(&bm);
    if (fe_context_sw_set_dest(ctx, &bm, &record->bounds)) {
      fe_image_render(ctx, record->image, bm.format, record->space, &record->bounds, &record->matrix);
      fe_context_sw_unset_dest(ctx);
    }
    fe_bitmap_flip(&bm);
  } else {
    fe_image_get_bitmap(ctx, record->image, record->space, &bm, record->bounds.origin.x, record->bounds.origin.y,
                        &record->matrix);
    reverse_rows(&bm);
  }
  // The read callbacks use bitmap.data directly, so the pixels have to be in memory before the
  // record's lock is let go.
  fe_bitmap_ensure_data(&bm);
  fe_release(record->image);
  // The fields are cleared as their references go, since provider_release looks at the same fields
  // and would otherwise release them twice.
  record->image = nullptr;
  if (record->space != nullptr) record->space->release();
  record->space = nullptr;
  // Unlocked before the release below, which may destroy the implementation together with its
  // mutex.
  impl->_unlockfeContext();
  record->context = nullptr;
  impl->release();
}

// The pointer stays good until provider_release frees the bitmap; it is null when the render
// failed.
const void* provider_get_byte_pointer(void* info) {
  auto* record = static_cast<DataRecord*>(info);
  provider_ensure_data(record);
  return record->bitmap.data;
}

size_t provider_get_bytes_at_offset(void* info, void* buffer, size_t offset, size_t count) {
  auto* record = static_cast<DataRecord*>(info);
  provider_ensure_data(record);
  const size_t size = static_cast<size_t>(record->bitmap.imagebytes);
  if (record->bitmap.data == nullptr || offset > size) return 0;
  // The offset is known not to exceed the size, so the subtraction cannot wrap. With 4000 bytes,
  // offset 3900 and a count of 200, 100 bytes are copied; at offset 4000 none.
  const size_t n = std::min(count, size - offset);
  std::memcpy(buffer, static_cast<const uint8_t*>(record->bitmap.data) + offset, n);
  return n;
}

// Works before and after the render: until then the record still holds its three references,
// afterwards just the pixels are left to free.
void provider_release(void* info) {
  auto* record = static_cast<DataRecord*>(info);
  fe_bitmap_free(&record->bitmap);
  fe_release(record->image);
  if (record->space != nullptr) record->space->release();
  if (record->context != nullptr) record->context->release();
  delete record;
}

// The renderer of the shadings a 2D-graphics image context draws with
// JX_USE_SHADINGS: the image through the transform over the device
// rectangle, by an image-provider image of a context of the shading's
// options.
bool render_shading(MRObject* image, const MRDictionary* options, DXAffineTransform toDevice, DXRect device,
                    uint8_t* out, size_t stride) {
  MRAutoreleasePool pool;
  auto* jx = dynamic_cast<JXImage*>(image);
  if (jx == nullptr) return false;
  Ref<JXDXContextImpl> impl = MRMake<JXDXContextImpl>();
  // The temporary implementation has no target; it exists to make this one image.
  if (!impl->initWithDXContext(nullptr, options)) return false;
  Ref<DXImage> pixels = impl->_createDXImage(jx, kJXFormatARGB8, nullptr, toDevice, device);
  // The copy is what makes the lazy image render, so it has to come before the implementation lets
  // go of its engine context.
  const bool drawn = pixels && DXImageCopyPremultipliedBGRA(pixels.get(), nullptr, out, stride);
  // The engine context and the implementation hold each other; a null owner breaks that cycle,
  // without which neither would be freed.
  impl->setOwner(nullptr);
  return drawn;
}

const DXDataProviderDirectCallbacks kDataCallbacks = {0, provider_get_byte_pointer, nullptr,
                                                      provider_get_bytes_at_offset, provider_release};

}  // namespace

int JXDXContextImpl::shadingMode() {
  // Read once per process, so a later change of the variable has no effect. Unset or not starting
  // with a number gives 0.
  std::call_once(g_shading_checked, [] {
    const char* value = std::getenv("JX_USE_SHADINGS");
    g_shading_mode = value != nullptr ? std::atoi(value) : 0;
  });
  return g_shading_mode;
}

// Rounds a side up to whole pixels but forgives noise below half a thousandth: 100.0004 gives 100,
// 100.002 gives 101 and 99.9998 gives 100. NaN and infinity come out as NaN, which usable_bounds
// then refuses.
double JXDXProviderPixelSide(double v) {
  const double whole = std::floor(v);
  const double thousandths = std::round((v - whole) * 1000);
  return whole + std::ceil(thousandths * 0.001);
}

fe_context_struct* JXParkedContexts::park(const void* owner, fe_context_struct* context) {
  std::lock_guard<std::mutex> guard(g_parked_mutex);
  // The slots are used strictly in turn, whether the next one is free or not.
  ParkedSlot& slot = g_parked[++g_parked_next % 2];
  fe_context_struct* evicted = slot.context;
  slot = {owner, context};
  // The evicted context goes back to the caller to be released outside the mutex. Its release can
  // destroy the implementation it holds as "user_info", whose destructor calls retrieve and would
  // lock this same mutex again.
  return evicted;
}

// True hands the parked reference back to the caller. False means the context was evicted and may
// be gone, so the pointer must not be used; it is merely compared here. The null test keeps an
// empty slot from matching.
bool JXParkedContexts::retrieve(const void* owner, fe_context_struct* context) {
  std::lock_guard<std::mutex> guard(g_parked_mutex);
  for (ParkedSlot& slot : g_parked) {
    if (slot.owner == owner && slot.context == context && context != nullptr) {
      slot = {nullptr, nullptr};
      return true;
    }
  }
  return false;
}

int JXParkedContexts::count() {
  std::lock_guard<std::mutex> guard(g_parked_mutex);
  return (g_parked[0].context != nullptr) + (g_parked[1].context != nullptr);
}

JXDXContextImpl::~JXDXContextImpl() {
  destroyFEContext();
  if (dxContext_ != nullptr) DXContextRelease(dxContext_);
  dxContext_ = nullptr;
}

bool JXDXContextImpl::initWithDXContext(DXContextRef context, const MRDictionary* options) {
  if (!initWithOptions(options)) return false;
  MRObject* chosen =
      options != nullptr ? options->objectForKey(S(kJXContextOutputColorSpace).get()) : nullptr;
  if (chosen != nullptr) {
    // An explicit null object leaves outputSpace_ empty, which differs from a missing option: that
    // one derives the space from the target. An object of another class also ends up as empty.
    if (chosen != MRNull::null()) outputSpace_ = Ref<DXColorSpace>(dynamic_cast<DXColorSpace*>(chosen));
  } else {
    DXColorSpace* target = nullptr;
    if (context != nullptr) {
      if (DXColorTransform* transform = DXContextGetColorTransform(context))
        target = DXColorTransformGetColorSpace(transform);
    }
    outputSpace_ = Ref<DXColorSpace>(JXOutputSpaceForTarget(target, false));
  }
  if (context != nullptr) dxContext_ = DXContextRetain(context);
  noAccel_ = JXEnvironment::useSoftwareRendererWithContextOptions(options);
  return true;
}

void JXDXContextImpl::setOwner(JXContext* owner) {
  if (owner == nullptr) {
    if (dxContext_ != nullptr) DXContextRelease(dxContext_);
    dxContext_ = nullptr;
    // The engine context holds this object as its user information: it is
    // let go here, and made again should a 2D-graphics image need one.
    std::lock_guard<std::recursive_mutex> guard(renderMutex_);
    // The mutex is recursive, so this thread can arrive here from within its own use of the engine
    // context. The count is then above 0 and the context in use is kept.
    if (renderMutexCount_ == 0) destroyFEContext();
  }
  JXContextImpl::setOwner(owner);
}

void JXDXContextImpl::setObject_forKey(MRObject* value, MRString* key) {
  if (JXEnvironment::softwareRendererOptionChanges(key, value, &noAccel_)) {
    // Taken back from the parked list first; the next use makes one of
    // the other kind.
    std::lock_guard<std::recursive_mutex> guard(renderMutex_);
    destroyFEContext();
  }
  // Called after the old engine context is gone, because the base class locks the engine context
  // and thereby already makes the one of the new kind.
  JXContextImpl::setObject_forKey(value, key);
}

fe_context_struct* JXDXContextImpl::makeEngineContext() const {
  fe_params_struct list;
  fe_params_init(&list);
  const MRDictionary* options = const_cast<JXDXContextImpl*>(this)->optionsDictionary();
  if (options != nullptr) fe_params_add_dict(&list, options);
  Ref<MRString> userInfoKey = S("user_info"), spaceKey = S(kJXContextOutputColorSpace), speedKey = S("required_speed");
  fe_params_add(&list, userInfoKey.get(), const_cast<JXDXContextImpl*>(this));
  // Added even when there is no output space, as a null object, so that the engine is told of the
  // choice and not left without the key.
  fe_params_add(&list, spaceKey.get(), outputSpace_ ? static_cast<MRObject*>(outputSpace_.get()) : MRNull::null());
  fe_context_struct* context = nullptr;
  // Declared outside the branch so that the number lives until the parameter list has been freed.
  Ref<MRNumber> speed;
  if (!noAccel_ && DXSServerOperationState(kDXSServerOperationAcceleratedClients)) {
    // A speed given in the options wins over the two defaults.
    if (fe_params_get(&list, speedKey.get()) == nullptr) {
      speed = MRNumber::numberWithInt(JXEnvironment::useSoftwareRendererByDefault() ? 5 : 75);
      fe_params_add(&list, speedKey.get(), speed.get());
    }
    context = fe_context_gl_new(nullptr, nullptr, fe_accel_dxl_vtable(), &list);
  }
  // Reached when acceleration is off and also when no GL context could be made; the same list,
  // with a speed possibly added above, serves both constructors.
  if (context == nullptr) context = fe_context_sw_new(&list);
  fe_params_free(&list);
  return context;
}

// Makes the engine context once under mutex_, with the atomic pointer checked before and again
// inside, so that threads arriving together share one. The mutex is not recursive, so
// makeEngineContext must not call back here. It is also separate from the render mutex, so this
// call does not wait for a running render. A failed creation stores null and the next call tries
// again.
fe_context_struct* JXDXContextImpl::_feContext() const {
  fe_context_struct* context = feContext_.load(std::memory_order_acquire);
  if (context != nullptr) return context;
  std::lock_guard<std::mutex> guard(mutex_);
  context = feContext_.load(std::memory_order_acquire);
  if (context == nullptr) {
    context = makeEngineContext();
    feContext_.store(context, std::memory_order_release);
  }
  return context;
}

fe_context_struct* JXDXContextImpl::_lockfeContext() {
  renderMutex_.lock();
  // Nested locks by the same thread are counted, and just the outermost takes the context back
  // from the list. This must precede _feContext, which would otherwise return a pointer the list
  // may have released.
  if (++renderMutexCount_ == 1) retrieveFEContextFromGlobalList();
  return _feContext();
}

void JXDXContextImpl::_unlockfeContext() {
  // Parked while the render mutex is still held, so that another thread's lock cannot start
  // between the count reaching 0 and the parking.
  if (renderMutexCount_ > 0 && --renderMutexCount_ == 0) addFEContextToGlobalList();
  renderMutex_.unlock();
}

void JXDXContextImpl::addFEContextToGlobalList() {
  fe_context_struct* context = feContext_.load(std::memory_order_acquire);
  if (context == nullptr) return;
  // The list owns the reference now; feContext_ is only a claim on it.
  fe_release(JXParkedContexts::park(this, context));
}

void JXDXContextImpl::retrieveFEContextFromGlobalList() {
  fe_context_struct* context = feContext_.load(std::memory_order_acquire);
  if (context == nullptr) return;
  // Evicted and released meanwhile: the next use makes a new one.
  if (!JXParkedContexts::retrieve(this, context)) feContext_.store(nullptr, std::memory_order_release);
}

void JXDXContextImpl::destroyFEContext() {
  // While parked, the reference belongs to the list, so it is fetched back before being released.
  // An evicted context has become null by then and is not released a second time.
  retrieveFEContextFromGlobalList();
  fe_release(feContext_.exchange(nullptr, std::memory_order_acq_rel));
}

void JXDXContextImpl::render(JXImage* image) {
  shadingMode();  // read at the first draw of the process
  if (dxContext_ == nullptr || image == nullptr) return;
  fe_image_struct* node = image->_feImage();
  if (node == nullptr) return;
  // In the target's user space: the part of the bounds inside the clip, grown to whole units.
  const DXRect D = DXRectIntegral(DXRectIntersection(bounds(), DXContextGetClipBoundingBox(dxContext_)));
  if (DXRectIsEmpty(D) || DXRectIsInfinite(D)) return;
  const DXAffineTransform ctm = CTM();
  if (g_shading_mode != 0) {
    static std::once_flag installed;
    std::call_once(installed, [] { DXShadingSetRizodRenderer(render_shading); });
    const DXRect extent = image->extent();
    Ref<DXShading> shading =
        DXShadingCreateWithRizod(nullptr, nullptr, &extent, image, optionsDictionaryWithPixelAligment());
    DXContextSaveGState(dxContext_);
    // The clip is set before the image's transform is added, since D is in the target's user space
    // and not in the image's.
    DXContextClipToRect(dxContext_, D);
    DXContextConcatCTM(dxContext_, ctm);
    DXContextDrawShading(dxContext_, shading.get());
    DXContextRestoreGState(dxContext_);
    return;
  }
  // An image that already is a 2D-graphics image is drawn as it is.
  const DXRect extent = image->extent();
  // An infinite extent gives no rectangle to draw an image into, so this shortcut is left out for
  // it.
  if (!DXRectIsInfinite(extent)) {
    const DXAffineTransform identity = DXAffineTransformIdentity;
    if (Ref<DXImage> own = fe_image_get_DXImage(nullptr, node, 0, nullptr, extent, &identity)) {
      DXContextSaveGState(dxContext_);
      DXContextClipToRect(dxContext_, D);
      DXContextConcatCTM(dxContext_, ctm);
      DXContextDrawImage(dxContext_, extent, own.get());
      DXContextRestoreGState(dxContext_);
      return;
    }
  }
  const DXAffineTransform m = DXContextGetCTM(dxContext_);
  if (rectilinear(m)) {
    // At device resolution, on whole device pixels inside the device clip.
    DXRect R = DXRectIntegral(DXRectApplyAffineTransform(D, m));
    // The image is rendered through its own transform followed by the target's, so nothing is
    // resampled when drawn. A D of 100 x 50 under a scale of 2 becomes an R of 200 x 100 pixels.
    const DXAffineTransform t = DXAffineTransformConcat(ctm, m);
    R = DXRectIntegral(DXRectIntersection(DXContextGetDeviceClipBoundingBox(dxContext_), R));
    if (DXRectIsEmpty(R)) return;
    Ref<DXImage> img = _createDXImage(image, 0, nullptr, t, R);
    if (!img) return;
    DXContextSaveGState(dxContext_);
    // R is in device pixels already; with the transform left in place it would be applied twice.
    DXContextResetCTM(dxContext_);
    DXContextDrawImage(dxContext_, R, img.get());
    DXContextRestoreGState(dxContext_);
    return;
  }
  // Under a rotation or skew the image is rendered upright in user space and the target's
  // transform turns it while drawing.
  Ref<DXImage> img = _createDXImage(image, 0, nullptr, ctm, D);
  if (img) DXContextDrawImage(dxContext_, D, img.get());
}

Ref<DXImage> JXDXContextImpl::createDXImage(JXImage* image, DXRect fromRect, int32_t format,
                                            DXColorSpace* colorSpace) {
  // The transform is taken by value now; a later setCTM does not change an image already made,
  // though its pixels may be rendered long after.
  return _createDXImage(image, format, colorSpace, CTM(), fromRect);
}

Ref<DXImage> JXDXContextImpl::_createDXImage(JXImage* image, int32_t format, DXColorSpace* colorSpace,
                                             DXAffineTransform matrix, DXRect bounds) {
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  if (node == nullptr) return Ref<DXImage>();
  if (Ref<DXImage> own = fe_image_get_DXImage(nullptr, node, static_cast<uint32_t>(format), nullptr, bounds, &matrix))
    return own;
  if (format == 0) {
    Ref<MRObject> value = objectForKey(S(kJXContextDefaultDXImageFormat).get());
    auto* number = dynamic_cast<MRNumber*>(value.get());
    format = number != nullptr ? number->intValue() : kJXFormatARGB8;
  }
  // Looked up at each call, unlike the shading mode. Presence decides, whatever the value.
  if (std::getenv("JX_NO_IMAGE_PROVIDER") == nullptr) {
    if (Ref<DXImage> provided = _createImageProviderDXImage(image, format, colorSpace, matrix, bounds))
      return provided;
  }
  return _createDataProviderDXImage(image, format, colorSpace, matrix, bounds);
}

Ref<DXImage> JXDXContextImpl::_createImageProviderDXImage(JXImage* image, int32_t format, DXColorSpace* colorSpace,
                                                          DXAffineTransform matrix, DXRect bounds) {
  uint32_t blockFormat = 0;
  size_t componentSize = 0;
  if (format == kJXFormatARGB8) {
    blockFormat = FE_FORMAT_RGBA_8;
    componentSize = 1;
  } else if (format == kJXFormatRGBA16) {
    blockFormat = FE_FORMAT_RGBA_16;
    componentSize = 2;
  } else if (format == kJXFormatRGBAf) {
    blockFormat = FE_FORMAT_RGBA_F;
    componentSize = 4;
  } else {
    // Other formats are left to the data provider, which _createDXImage tries next.
    return Ref<DXImage>();
  }
  if (image == nullptr) return Ref<DXImage>();
  const double width = JXDXProviderPixelSide(bounds.size.width), height = JXDXProviderPixelSide(bounds.size.height);
  // Bounds that are no numbers, empty or beyond any image make none.
  if (!usable_bounds(bounds, width, height, blockFormat)) return Ref<DXImage>();
  DXColorSpace* space = colorSpace != nullptr ? colorSpace : outputSpace_.get();
  Ref<DXColorSpace> fallback;
  if (space == nullptr) {
    // Held by a Ref of its own, as space is a plain pointer that has to stay valid until the
    // provider is made.
    fallback = DXColorSpaceCreateSystemDefaultRGB();
    space = fallback.get();
  }
  auto* record = new (std::nothrow) ProviderRecord{this, image, bounds, matrix, blockFormat};
  if (record == nullptr) return Ref<DXImage>();
  retain();
  image->retain();
  static const DXImageProviderCallbacks callbacks = {0, imageProviderCopyImageBlockSet, imageProviderReleaseInfo};
  // Supporting several resolutions is why the block callback has to cope with a size other than
  // the full one.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S(kDXImageProviderAlphaIsPremultiplied).get(), MRNumber::trueValue()},
       {S(kDXImageProviderSupportsMultipleResolutions).get(), MRNumber::trueValue()}});
  Ref<DXImageProvider> provider = DXImageProviderCreate(static_cast<size_t>(width), static_cast<size_t>(height),
                                                        componentSize, space, record, &callbacks, options.get());
  if (!provider) {
    // Without a provider nobody else would call the release callback, so the record and its two
    // references are let go here.
    imageProviderReleaseInfo(record);
    return Ref<DXImage>();
  }
  Ref<DXImage> result = DXImageCreateWithImageProvider(provider.get(), nullptr, true, kDXRenderingIntentDefault);
  if (!result) return result;
  DXImageSetProperty(result.get(), "JXEmbeddedImage", image);
  DXImageSetProperty(result.get(), "JXEmbeddedImageRect", DXRectCreateDictionaryRepresentation(bounds).get());
  return result;
}

Ref<DXImage> JXDXContextImpl::_createDataProviderDXImage(JXImage* image, int32_t format, DXColorSpace* colorSpace,
                                                         DXAffineTransform matrix, DXRect bounds) {
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  const uint32_t f = static_cast<uint32_t>(format);
  // A negative format turns into a large unsigned number and fails the range test, which comes
  // before the lookup by format.
  if (node == nullptr || f >= FE_FORMAT_COUNT || fe_format_DXBitmapInfo(f) == 0) return Ref<DXImage>();
  // Truncated sides; bounds that are no numbers, empty or beyond any image
  // make none.
  const double w = std::trunc(bounds.size.width), h = std::trunc(bounds.size.height);
  if (!usable_bounds(bounds, w, h, f)) return Ref<DXImage>();
  const auto width = static_cast<uint64_t>(w), height = static_cast<uint64_t>(h);
  const uint64_t rowbytes = fe_format_rowbytes(f, width);
  DXColorSpace* space = colorSpace != nullptr ? colorSpace : outputSpace_.get();
  Ref<DXColorSpace> fallback;
  if (space == nullptr) {
    fallback = DXColorSpaceCreateSystemDefaultRGB();
    space = fallback.get();
  }
  auto* record = new (std::nothrow) DataRecord{};
  if (record == nullptr) return Ref<DXImage>();
  // These three references are the ones provider_ensure_data drops after the render, or
  // provider_release when no render took place.
  record->context = this;
  retain();
  record->image = static_cast<fe_image_struct*>(fe_retain(node));
  record->bounds = bounds;
  record->matrix = matrix;
  record->space = space;
  space->retain();
  // Records the layout without memory. The product of row bytes and height cannot overflow, since
  // usable_bounds has limited it to 4 GiB.
  fe_bitmap_init_with_data(&record->bitmap, nullptr, static_cast<int64_t>(rowbytes),
                           static_cast<int64_t>(rowbytes * height), width, height, 1, f);
  const double rect[4] = {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
  Ref<JXImage> transformed = image->imageByApplyingTransform(matrix);
  Ref<DXDataProvider> provider = DXDataProviderCreateDirectAccessJXImage(
      record, static_cast<size_t>(rowbytes * height), &kDataCallbacks, transformed.get(), rect);
  if (!provider) {
    provider_release(record);
    return Ref<DXImage>();
  }
  return DXImageCreate(width, height, fe_format_bits_per_component(f), fe_format_bits_per_pixel(f), rowbytes, space,
                       fe_format_DXBitmapInfo(f), provider.get(), nullptr, true, kDXRenderingIntentDefault);
}

JXDXContextImpl* JXDXContext::dxImpl(JXContext* context) {
  return context != nullptr ? dynamic_cast<JXDXContextImpl*>(context->_impl()) : nullptr;
}

// The facade's 2D-graphics constructors.

bool JXContext::initWithDXContext(DXContextRef context, const MRDictionary* options) {
  // Installed before the options are examined, so that the decision about OpenCL can ask whether
  // there is a GPU for it.
  JXEnvironment::setCLGPUQuery(JXCLContext::hasCL_GPU);
  if (JXEnvironment::useOpenCLWithContextOptions(options)) {
    Ref<JXCLContextImpl> impl = MRMake<JXCLContextImpl>();
    if (!impl->implementationWithTargetDXContext(context, options)) return false;
    if (_initWithImpl(impl)) return true;
    impl->setOwner(nullptr);
    return false;
  }
  Ref<JXDXContextImpl> impl = MRMake<JXDXContextImpl>();
  if (!impl->initWithDXContext(context, options)) return false;
  if (_initWithImpl(impl)) return true;
  // The implementation is not going to get a facade, so it is told to let go of its target and
  // engine context here.
  impl->setOwner(nullptr);
  return false;
}

Ref<JXContext> JXContext::contextWithDXContext(DXContextRef context, const MRDictionary* options) {
  Ref<JXContext> facade = MRMake<JXContext>();
  if (!facade->initWithDXContext(context, options)) return Ref<JXContext>();
  return facade;
}
