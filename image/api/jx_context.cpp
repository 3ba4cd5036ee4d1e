/*
 * Forwards an application's drawing, option and image-conversion calls to an implementation that
 * can be exchanged while calls are running. A call first takes a counted reference through held(),
 * under implLock_, and then works on that reference without the lock, so a swap by _setImpl() or
 * invalidate() does not pull the object from under it. _initWithImpl() has to come first; until
 * then the forwarding calls fall back to zero, null or nothing. drawImage() has work of its own:
 * it changes the implementation's transform, and on one path its bounds, around the render and
 * then puts them back.
 */
#include "image/api/jx_context.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "image/api/jx_context_debug.h"
#include "image/api/jx_image.h"
#include "image/engine/object.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "toolkit/list.h"

// The debugger link listens from the first use of a context on.
MR_DEFINE_CLASS(JXContext, MRObject, [](MRClass*) { JXContextDebugImpl::registerNotifications(); })

namespace {

// Atomic, since the debugger link stores it from the thread that delivers notifications while
// facades may be made on others.
std::atomic<JXContext::InitCallback> init_callback{nullptr};

// Whether a draw under the transform can be limited by the bounds alone:
// the transform keeps axes, has unit scale and whole translations.
bool fast_path(const DXAffineTransform& c) {
  // Either x and y keep their places (b and c zero) or they change places, as in a quarter turn (a
  // and d zero).
  const bool rectilinear = (c.b == 0 && c.c == 0) || (c.a == 0 && c.d == 0);
  if (!rectilinear) return false;
  // One term of each sum is zero here, so the sums are the two axis scales with their signs. A
  // vertical flip, a = 1 and d = -1, gives 1 and -1 and passes; a = 2 gives 2 and fails.
  const float ac = static_cast<float>(c.a) + static_cast<float>(c.c);
  const float bd = static_cast<float>(c.b) + static_cast<float>(c.d);
  if (!(std::fabs(ac) == 1.0f && std::fabs(bd) == 1.0f)) return false;
  const float tx = static_cast<float>(c.tx), ty = static_cast<float>(c.ty);
  // A translation passes when it lies less than 0.001 from its floor: 10.0005 leaves 0.0005 and
  // passes, 10.5 leaves 0.5 and fails.
  const double dx = static_cast<double>(std::floor(tx)) - c.tx, dy = static_cast<double>(std::floor(ty)) - c.ty;
  return std::fabs(static_cast<float>(dx)) < 0.001f && std::fabs(static_cast<float>(dy)) < 0.001f;
}

}  // namespace

JXContext::~JXContext() { invalidate(); }

void JXContext::_setInitCallback(InitCallback callback) { init_callback.store(callback); }

// Returns a counted reference, so the lock need not stay held during the forwarded call and a long
// render does not block a swap on another thread.
Ref<JXContextImpl> JXContext::held() const {
  std::lock_guard<std::recursive_mutex> guard(implLock_);
  return impl_;
}

// Returns a plain pointer that carries no reference of its own; the forwarding methods use held()
// instead.
JXContextImpl* JXContext::_impl() const {
  std::lock_guard<std::recursive_mutex> guard(implLock_);
  return impl_.get();
}

// Installs the first implementation; _setImpl() is the way to replace one.
bool JXContext::_initWithImpl(Ref<JXContextImpl> impl) {
  if (!impl) return false;
  JXContextDebugImpl::registerNotifications();
  {
    std::lock_guard<std::recursive_mutex> guard(implLock_);
    if (impl_) return false;
    // The owner is set before the implementation is stored, so a caller that gets it from held()
    // finds it already tied to its facade.
    impl->setOwner(this);
    impl_ = std::move(impl);
  }
  // Called with the lock released and the implementation in place, because the debugger link's
  // callback reads _impl() and puts a proxy around what it finds.
  if (InitCallback callback = init_callback.load()) callback(this);
  return true;
}

// The swap happens under the lock; a call in progress on another thread
// keeps the implementation it took (held()) until it returns.
void JXContext::_setImpl(JXContextImpl* impl) {
  // Declared outside the locked block, so that an old implementation whose last reference this is
  // gets destroyed after the lock is released.
  Ref<JXContextImpl> previous;
  {
    std::lock_guard<std::recursive_mutex> guard(implLock_);
    if (impl == impl_.get()) return;
    if (impl != nullptr) impl->setOwner(this);
    // The outgoing implementation is not told that it lost its owner. When a debug proxy goes in,
    // the old one lives on inside it and must still name this facade.
    previous = std::move(impl_);
    impl_ = Ref<JXContextImpl>(impl);
  }
}

// Can run more than once, since the destructor calls it too; a later call finds impl_ empty and
// returns.
void JXContext::invalidate() {
  Ref<JXContextImpl> previous;
  {
    std::lock_guard<std::recursive_mutex> guard(implLock_);
    if (!impl_) return;
    previous = std::move(impl_);
  }
  // Others may still hold the implementation, so its pointer back to this facade is cleared; it
  // would dangle once the destructor has finished.
  previous->setOwner(nullptr);
}

JXContext* JXContext::_contextByfeContext(fe_context_struct* context) {
  JXContextImpl* impl = JXContextImpl::_contextImplByfeContext(context);
  return impl != nullptr ? impl->owner() : nullptr;
}

// Works on a copy of the engine's list. A context that has no facade is left out of the array but
// still released.
Ref<MRArray> JXContext::_allContexts() {
  x_list* list = fe_context_copy_context_list();
  if (list == nullptr) return Ref<MRArray>();
  Ref<MRMutableArray> all = MRMutableArray::array();
  for (x_list* item = list; item != nullptr; item = item->next) {
    auto* context = static_cast<fe_context_struct*>(item->data);
    // The facade is added before its engine context is released, since the way to the facade leads
    // through that context.
    if (JXContext* facade = _contextByfeContext(context)) all->addObject(facade);
    fe_release(context);
  }
  // The items were released in the loop, so the list is freed without a release function for them.
  x_list_free_(list, nullptr);
  if (all->count() == 0) return Ref<MRArray>();
  return all;
}

void JXContext::render(JXImage* image) {
  if (Ref<JXContextImpl> impl = held()) impl->render(image);
}
DXAffineTransform JXContext::CTM() const {
  Ref<JXContextImpl> impl = held();
  return impl ? impl->CTM() : DXAffineTransform{0, 0, 0, 0, 0, 0};
}
void JXContext::setCTM(DXAffineTransform ctm) {
  if (Ref<JXContextImpl> impl = held()) impl->setCTM(ctm);
}
DXRect JXContext::bounds() const { Ref<JXContextImpl> impl = held();
  return impl ? impl->bounds() : DXRect{}; }
void JXContext::setBounds(DXRect bounds) {
  if (Ref<JXContextImpl> impl = held()) impl->setBounds(bounds);
}
MRObject* JXContext::userInfo() const { Ref<JXContextImpl> impl = held();
  return impl ? impl->userInfo() : nullptr; }
void JXContext::setUserInfo(MRObject* info) {
  if (Ref<JXContextImpl> impl = held()) impl->setUserInfo(info);
}
Ref<MRObject> JXContext::objectForKey(MRString* key) { Ref<JXContextImpl> impl = held();
  return impl ? impl->objectForKey(key) : Ref<MRObject>(); }
void JXContext::setObject_forKey(MRObject* value, MRString* key) {
  if (Ref<JXContextImpl> impl = held()) impl->setObject_forKey(value, key);
}
const MRDictionary* JXContext::optionsDictionary() { Ref<JXContextImpl> impl = held();
  return impl ? impl->optionsDictionary() : nullptr; }
const MRDictionary* JXContext::optionsDictionaryWithPixelAligment() {
  Ref<JXContextImpl> impl = held();
  return impl ? impl->optionsDictionaryWithPixelAligment() : nullptr;
}

// With {a, b} set and {b, c} passed, a is removed and then b and c are set. Null options remove
// every string key that is set. Keys that are not strings are passed over in both loops.
void JXContext::setOptionsDictionary(const MRDictionary* options) {
  Ref<JXContextImpl> impl = held();
  if (!impl) return;
  MRAutoreleasePool pool;
  if (const MRDictionary* current = impl->optionsDictionary()) {
    // The keys are collected first because the loop removes entries from the options it is working
    // through.
    Ref<MRArray> keys = current->allKeys();
    for (size_t i = 0; i < keys->count(); i++) {
      auto* key = dynamic_cast<MRString*>(keys->objectAtIndex(i));
      if (key != nullptr && (options == nullptr || !options->containsKey(key))) impl->setObject_forKey(nullptr, key);
    }
  }
  if (options == nullptr) return;
  Ref<MRArray> keys = options->allKeys();
  for (size_t i = 0; i < keys->count(); i++) {
    auto* key = dynamic_cast<MRString*>(keys->objectAtIndex(i));
    if (key != nullptr) impl->setObject_forKey(options->objectForKey(key), key);
  }
}

void JXContext::drawImage(JXImage* image, DXRect inRect, DXRect fromRect) {
  if (DXRectIsInfinite(fromRect))
    MRException::raise("JXContextInfiniteSource", "Infinite source rectangle to drawImage method");
  if (DXRectIsInfinite(inRect))
    MRException::raise("JXContextInfiniteDestination", "Infinite destination rectangle to drawImage method");
  // Keep the implementation while it draws: a render may reach code that
  // lets go of the facade's, and a debugger may swap it meanwhile.
  Ref<JXContextImpl> impl = held();
  if (!impl) return;
  const DXAffineTransform saved = impl->CTM();
  const DXRect savedBounds = impl->bounds();
  // Maps fromRect onto inRect. For fromRect (10, 20, 400, 200) and inRect (100, 50, 200, 100) both
  // scales are 0.5: the corner (10, 20) moves to (0, 0) and lands on (100, 50), and the far corner
  // (410, 220) becomes (400, 200), then (200, 100), and lands on (300, 150).
  DXAffineTransform t = DXAffineTransformTranslate(saved, inRect.origin.x, inRect.origin.y);
  t = DXAffineTransformScale(t, inRect.size.width / fromRect.size.width, inRect.size.height / fromRect.size.height);
  t = DXAffineTransformTranslate(t, -fromRect.origin.x, -fromRect.origin.y);
  impl->setCTM(t);
  // The test looks at the caller's transform, not at t, so a draw that resizes fromRect can still
  // be limited by the bounds.
  if (fast_path(saved)) {
    impl->setBounds(inRect);
    impl->render(image);
    impl->setBounds(savedBounds);
  } else if (image != nullptr) {
    // Under other transforms the image itself is cut to fromRect and the bounds stay as they were.
    // A null image draws nothing on this path.
    Ref<JXImage> cropped = image->imageByCroppingToRect(fromRect);
    impl->render(cropped.get());
  }
  impl->setCTM(saved);
}

// The destination takes the source's size, so a source of 40 by 30 gets scale factors of 1 and is
// moved without resizing.
void JXContext::drawImage(JXImage* image, DXPoint atPoint, DXRect fromRect) {
  drawImage(image, DXRect{atPoint, fromRect.size}, fromRect);
}

void JXContext::compileImage(JXImage* image, DXRect inRect, DXRect fromRect) {
  Ref<JXContextImpl> impl = held();
  if (!impl) return;
  // The engine context stays locked from before the option is set until after it is cleared, so
  // others who take this lock do not find it set. A null answer counts as no lock taken and is not
  // unlocked.
  fe_context_struct* context = impl->_lockfeContext();
  if (context == nullptr) return;
  Ref<MRString> key = MRString::stringWithUTF8String("compile_only");
  fe_context_set(context, key.get(), MRNumber::numberWithBool(true).get());
  try {
    drawImage(image, inRect, fromRect);
  } catch (...) {
    // drawImage() raises for infinite rectangles. The option is cleared and the lock given back
    // before the exception travels on; otherwise later draws would keep the compile-only setting.
    fe_context_set(context, key.get(), MRNumber::numberWithBool(false).get());
    impl->_unlockfeContext();
    throw;
  }
  fe_context_set(context, key.get(), MRNumber::numberWithBool(false).get());
  impl->_unlockfeContext();
}

void JXContext::render_toBitmap(JXImage* image, void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                                DXColorSpace* colorSpace) {
  if (Ref<JXContextImpl> impl = held()) impl->render_toBitmap(image, data, rowBytes, bounds, format, colorSpace);
}

Ref<DXImage> JXContext::createDXImage(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) {
  Ref<JXContextImpl> impl = held();
  return impl ? impl->createDXImage(image, fromRect, format, colorSpace) : Ref<DXImage>();
}
Ref<DXImage> JXContext::createDXImage(JXImage* image, DXRect fromRect, int32_t format) {
  return createDXImage(image, fromRect, format, nullptr);
}
Ref<DXImage> JXContext::createDXImage(JXImage* image, DXRect fromRect) {
  return createDXImage(image, fromRect, 0, nullptr);
}
Ref<DXImage> JXContext::createDXImage(JXImage* image, int32_t format) {
  return createDXImage(image, bounds(), format, nullptr);
}
Ref<DXImage> JXContext::createDXImage(JXImage* image) { return createDXImage(image, bounds(), 0, nullptr); }

Ref<JXImage> JXContext::flatten(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) {
  Ref<JXContextImpl> impl = held();
  return impl ? impl->flatten(image, fromRect, format, colorSpace) : Ref<JXImage>();
}
bool JXContext::measureRequirementsOf(JXImage* image, int32_t count, JXImage* const* images, DXRect* results) {
  Ref<JXContextImpl> impl = held();
  return impl ? impl->measureRequirementsOf(image, count, images, results) : false;
}
Ref<JXImage> JXContext::_imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                                const MRDictionary* options) {
  Ref<JXContextImpl> impl = held();
  return impl ? impl->imageByRenderingInRect(rect, format, callback, data, options) : Ref<JXImage>();
}
bool JXContext::testImage(JXImage* image) { Ref<JXContextImpl> impl = held();
  return impl ? impl->testImage(image) : false; }
void JXContext::waitImage(JXImage* image) {
  if (Ref<JXContextImpl> impl = held()) impl->waitImage(image);
}
float JXContext::progress() { Ref<JXContextImpl> impl = held();
  return impl ? impl->progress() : 0.0f; }
void JXContext::abort() {
  if (Ref<JXContextImpl> impl = held()) impl->abort();
}
uint32_t JXContext::passes() { Ref<JXContextImpl> impl = held();
  return impl ? impl->passes() : 0u; }
void JXContext::reclaimResources() {
  if (Ref<JXContextImpl> impl = held()) impl->collect(false);
}
void JXContext::clearCaches() {
  if (Ref<JXContextImpl> impl = held()) impl->collect(true);
}
void JXContext::releaseAllResources() {
  if (Ref<JXContextImpl> impl = held()) impl->collect(true);
}

namespace {

// Answers null when there is no dictionary, so getRepresentation() can be called without options.
MRObject* option(const MRDictionary* options, const char* key) {
  if (options == nullptr) return nullptr;
  return options->objectForKey(MRString::stringWithUTF8String(key).get());
}

// The reference is leaked so that the plain pointer handed to callers, who do not retain it, stays
// valid for the life of the process.
DXColorSpace* default_rgb() {
  // Made once, under the lock of the static's initialisation, and kept.
  static DXColorSpace* const space = DXColorSpaceCreateDeviceRGB().leak();
  return space;
}

}  // namespace

// bitsPerComponent and colorspace are read as well as written, so the caller must initialise what
// they point to; intent and dximage are output alone.
bool JXContext::getRepresentation(JXImage* image, const MRDictionary* options, DXColorSpace** colorspace,
                                  int32_t* intent, int32_t* bitsPerComponent, Ref<DXImage>* dximage) {
  bool software = false;
  if (MRObject* value = option(options, "software_renderer")) {
    auto* number = dynamic_cast<MRNumber*>(value);
    // A value that is not a number counts as asking for the software renderer; a number counts
    // when it is not zero.
    software = number == nullptr || number->intValue() != 0;
  }
  if (bitsPerComponent != nullptr) {
    // Zero asks for the default, taken from the format option: 27 gives 16 bits, 34 gives 32, and
    // 23, used when the option is missing, gives 8. Other requests are rounded to a supported
    // depth: 8 stays 8, 10 becomes 16 and 17 becomes 32.
    const int32_t asked = *bitsPerComponent;
    if (asked == 0) {
      auto* number = dynamic_cast<MRNumber*>(option(options, "default_DXImage_format"));
      const int32_t format = number != nullptr ? number->intValue() : 23;
      *bitsPerComponent = format == 34 ? 32 : format == 27 ? 16 : 8;
    } else {
      *bitsPerComponent = asked > 16 ? 32 : asked >= 9 ? 16 : 8;
    }
  }
  // An RGB space passed in is kept. Otherwise the output space option is preferred, then the
  // working space, then the device RGB space.
  if (colorspace != nullptr &&
      (*colorspace == nullptr || DXColorSpaceGetModel(*colorspace) != kDXColorSpaceModelRGB)) {
    DXColorSpace* chosen = dynamic_cast<DXColorSpace*>(option(options, "output_color_space"));
    if (chosen == nullptr) chosen = dynamic_cast<DXColorSpace*>(option(options, "working_color_space"));
    *colorspace = chosen != nullptr ? chosen : default_rgb();
  }
  if (intent != nullptr) *intent = 0;
  if (dximage != nullptr) *dximage = image != nullptr ? image->dxImageRepresentation() : Ref<DXImage>();
  return !software;
}
