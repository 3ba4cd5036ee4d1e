/*
 * Draws a layer's OpenGL frames into pooled buffers and queues them on the image queue held as the
 * layer's contents. A display request or a timer tick ends in LVOpenGLLayerDraw, which builds the
 * queue, pixel format, context and pool as they are found missing, then sends the layer the
 * drawing message. The private flags carry state between the steps: a finished draw records
 * whether the timer should keep running, and a synchronous frame asks the next commit to flush the
 * queue. The transaction lock guards pool, queue and flag updates, and is not held by the draw
 * function while the layer's own drawing method runs.
 */
#include "layer/kinds/opengl_layer.h"

#include <cstring>

#include "helvin/LVAtom.h"
#include "helvin/LVMediaTime.h"
#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/commit/context_layer_helpers.h"
#include "layer/display/layer_display.h"
#include "layer/kinds/kind_layer.h"
#include "layer/kinds/opengl_layer_private.h"
#include "layer/sources/image_queue_object.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer_defaults.h"
#include "layer/tree/layer_marking.h"
#include "platform/dizover/dizover.h"
#include "platform/dizuzi/display.h"
#include "platform/libsystem/log.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"

namespace {

constexpr unsigned kGLMaxTextureSize = 0x0D33;
// The transaction command that flushes the image queue a layer shows.
constexpr int32_t kFlushImageQueueCommand = 12;

LVAtom asynchronousAtom() {
  static const LVAtom a = LVInternAtomWithCString("asynchronous", true);
  return a;
}
LVAtom maximumFrameRateAtom() {
  static const LVAtom a = LVInternAtomWithCString("maximumFrameRate", true);
  return a;
}

MRObject *asObject(LVOpenGLLayer *layer) { return static_cast<MRObject *>(layer); }

// Holds the transaction lock for a scope, so that early returns inside the scope also give it up.
struct Locked {
  Locked() { LVTransaction::lock(); }
  ~Locked() { LVTransaction::unlock(); }
};

// The shared number is created once and deliberately never released, so it can be handed out again
// on later calls. Other keys, a null one included, go to the plain layer's defaults.
MRObject *defaultValueForKey(MRObject *, MRSelector, MRObject *key) {
  static MRObject *no = MRNumber::numberWithBool(false).leak();
  if (key && std::strcmp(static_cast<MRString *>(key)->UTF8String(), "asynchronous") == 0) return no;
  return LVLayerDefaultValueForKey(static_cast<MRString *>(key));
}

// The contents are a live image queue of frames drawn at run time, so that key alone is left out
// of an archive.
bool shouldArchive(MRObject *, MRSelector, MRObject *key) {
  return !(key && std::strcmp(static_cast<MRString *>(key)->UTF8String(), "contents") == 0);
}

MRDictionary *attributes() {
  static MRDictionary *const table = [] {
    MRAutoreleasePool pool;
    return LVKindAttributeTable(LVLayer::classRecord(),
                                {{"maximumFrameRate", LVKindAttribute_("MRNumber", "float",
                                                                       {{"min", MRNumber::numberWithDouble(0)},
                                                                        {"slidermax", MRNumber::numberWithDouble(60)}})}});
  }();
  return table;
}

// The defaults of the methods a subclass overrides.
bool canDraw(MRObject *, MRSelector, DXLContextObj, DXLPixelFormatObj, double, const ZVTimeStamp *) { return true; }
void drawNothing(MRObject *, MRSelector, DXLContextObj, DXLPixelFormatObj, double, const ZVTimeStamp *) {}
// The list is pairs and single flags ended by 0, and the mask limits the choice to renderers that
// drive the layer's display. An error or an empty match gives null, on which LVOpenGLLayerDraw
// gives up the frame and asks again at the next one.
DXLPixelFormatObj copyPixelFormat(MRObject *, MRSelector, uint32_t mask) {
  const int32_t attributes[] = {kDXLPFAColorSize, 32, kDXLPFANoRecovery, kDXLPFAAccelerated,
                                kDXLPFADisplayMask, int32_t(mask), 0};
  DXLPixelFormatObj format = nullptr;
  int32_t count = 0;
  if (DXLChoosePixelFormat(attributes, &format, &count) != kDXLNoError || count < 1) return nullptr;
  return format;
}
void releasePixelFormat(MRObject *, MRSelector, DXLPixelFormatObj format) {
  if (format) DXLDestroyPixelFormat(format);
}
DXLContextObj copyContext(MRObject *, MRSelector, DXLPixelFormatObj format) {
  DXLContextObj context = nullptr;
  if (DXLCreateContext(format, nullptr, &context) != kDXLNoError) return nullptr;
  return context;
}
void releaseContext(MRObject *, MRSelector, DXLContextObj context) {
  if (context) DXLDestroyContext(context);
}
bool noBackgroundThread(MRObject *, MRSelector) { return false; }

void displayThunk(MRObject *self, MRSelector) { static_cast<LVOpenGLLayer *>(self)->displayFrame(); }
void didChangeDisplayThunk(MRObject *self, MRSelector, uint32_t display) {
  static_cast<LVOpenGLLayer *>(self)->layerDidChangeDisplay(display);
}
void invalidateContentsThunk(MRObject *self, MRSelector) { static_cast<LVOpenGLLayer *>(self)->invalidateGLContents(); }
void didCommitLayerThunk(MRObject *self, MRSelector, LV::Transaction *t) {
  static_cast<LVOpenGLLayer *>(self)->didCommitLayer(t);
}
void initWithLayerThunk(MRObject *self, MRSelector, MRObject *) {
  // Copies of the layer draw nothing themselves: only model layers keep
  // the private record.
  static_cast<LVOpenGLLayer *>(self)->state()->flags = 0;
}

// The class that draws as itself rather than through its copy at the
// frame's time; null when the process has none.
const MRClass *compositionLayerClass() {
  static const MRClass *const cls = MRClassFromString("KZCompositionLayer");
  return cls;
}

// Gives back the buffer reference that a successful insert handed to the queue.
void releaseBuffer(uint32_t, uint64_t, void *info) { static_cast<LV::OpenGLBuffer *>(info)->release(); }

// Null when the contents are empty or are some other kind of object, such as a picture set by the
// program; ensureQueue then replaces them with a new queue.
LZAreraQueueRef queueOf(LVOpenGLLayer *layer) { return dynamic_cast<LZAreraQueueObject *>(layer->contents()); }

// Returns the layer's queue or makes one of the size of its bounds. It changes pool, contents and
// flags, so the caller holds the transaction lock.
LZAreraQueueRef ensureQueue(LVOpenGLLayer *layer) {
  if (LZAreraQueueRef q = queueOf(layer)) return q;
  // An existing pool was tied to the former queue through set_image_queue, so it goes and the next
  // draw makes one for the new queue.
  LVOpenGLLayerDeletePool(layer);
  const DXRect b = layer->bounds();
  // The range test comes before the cast because converting a negative, NaN or too large double to
  // an unsigned integer is undefined. Such sizes become 0, for which no frame is drawn; a width of
  // 300.9 becomes 300.
  const uint32_t w = b.size.width > 0 && b.size.width < 4294967295.0 ? uint32_t(b.size.width) : 0;
  const uint32_t h = b.size.height > 0 && b.size.height < 4294967295.0 ? uint32_t(b.size.height) : 0;
  LZAreraQueueRef q = LZAreraQueueCreate(w, h, 0);
  if (!q) return nullptr;
  layer->setContents(LZAreraQueueGetObject(q));
  // The creating reference is given up only after the layer has the queue as its contents, which
  // the lines below rely on to keep using it.
  LZAreraQueueRelease(q);
  LZAreraQueueSetFlags(q, 0xFFFFFFFFu, 2);
  LZAreraQueueSetOwner(q, layer);
  // Makes the next draw call DXLUpdateContext before it draws at this size.
  layer->state()->flags |= kLVOpenGLLayerSizeChanged;
  return q;
}

uint32_t unshownImages(LZAreraQueueRef q) { return q ? LZAreraQueueGetUnconsumedImageCount(q, nullptr, nullptr) : 0; }

}  // namespace

MR_DEFINE_CLASS(LVOpenGLLayer, LVLayer, [](MRClass *cls) {
  cls->addProperty("asynchronous", "Tc,D,GisAsynchronous");
  cls->addProperty("maximumFrameRate", "Tf,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  cls->addClassMethod(MR_SELECTOR("shouldRenderOnBackgroundThread"), &noBackgroundThread);
  LVKindAddAttributesMethod<&attributes>(cls);
  cls->addMethod(MR_SELECTOR("shouldArchiveValueForKey:"), &shouldArchive);
  // The drawing methods go into the method table because LVOpenGLLayerDraw and releaseGL reach
  // them by message; a subclass's replacement is found without any C++ override.
  cls->addMethod(MR_SELECTOR("canDrawInDXLContext:pixelFormat:forLayerTime:displayTime:"), &canDraw);
  cls->addMethod(MR_SELECTOR("drawInDXLContext:pixelFormat:forLayerTime:displayTime:"), &drawNothing);
  cls->addMethod(MR_SELECTOR("copyDXLPixelFormatForDisplayMask:"), &copyPixelFormat);
  cls->addMethod(MR_SELECTOR("releaseDXLPixelFormat:"), &releasePixelFormat);
  cls->addMethod(MR_SELECTOR("copyDXLContextForPixelFormat:"), &copyContext);
  cls->addMethod(MR_SELECTOR("releaseDXLContext:"), &releaseContext);
  cls->addMethod(MR_SELECTOR("_display"), &displayThunk);
  cls->addMethod(MR_SELECTOR("layerDidChangeDisplay:"), &didChangeDisplayThunk);
  cls->addMethod(MR_SELECTOR("invalidateContents"), &invalidateContentsThunk);
  cls->addMethod(MR_SELECTOR("initWithLayer:"), &initWithLayerThunk);
  cls->addMethod(MR_SELECTOR("_didCommitLayer:"), &didCommitLayerThunk);
})

LVOpenGLLayer::LVOpenGLLayer() : LVOpenGLLayer(LVOpenGLLayer::classRecord()) {}

LVOpenGLLayer::LVOpenGLLayer(const MRClass *cls) : LVLayer(cls), private_(std::make_unique<LVOpenGLLayerPrivate>()) {}

namespace {

// Releases through messages, so that a class that supplies its own context or format also decides
// how it is let go. The context goes before the format it was made from, and the nulled pointers
// make the next draw ask for new ones.
void releaseGL(LVOpenGLLayer *layer) {
  LVOpenGLLayerPrivate *p = layer->state();
  if (p->context) MRSend<void>(asObject(layer), MR_SELECTOR("releaseDXLContext:"), p->context);
  p->context = nullptr;
  if (p->format) MRSend<void>(asObject(layer), MR_SELECTOR("releaseDXLPixelFormat:"), p->format);
  p->format = nullptr;
}

}  // namespace

LVOpenGLLayer::~LVOpenGLLayer() {
  // Comes first, as it waits for a tick running on another thread, which could otherwise still be
  // using the pool and context destroyed below. The transaction lock must not be held here, since
  // that tick needs it to finish.
  LVOpenGLLayerStopTimer(private_.get());
  {
    Locked hold;
    private_->pool.reset();
  }
  if (private_->context) DXLDestroyContext(private_->context);
  if (private_->format) DXLDestroyPixelFormat(private_->format);
}

void LVOpenGLLayer::invalidateGLContents() {
  LVLayer::invalidateContents();
  {
    Locked hold;
    // Without the visible bit the timer is no longer wanted, so the update below stops it before
    // the GL objects go.
    private_->flags &= ~kLVOpenGLLayerVisible;
  }
  LVOpenGLLayerUpdateTimer(this);
  releaseGL(this);
  Locked hold;
  private_->pool.reset();
}

bool LVOpenGLLayer::isAsynchronous() {
  signed char v = 0;
  LVLayer_getter(this, asynchronousAtom(), kLVValueChar, &v);
  return v != 0;
}
void LVOpenGLLayer::setAsynchronous(bool a) {
  signed char v = a ? 1 : 0;
  LVLayer_setter(this, asynchronousAtom(), kLVValueChar, &v);
}
float LVOpenGLLayer::maximumFrameRate() {
  float v = 0;
  LVLayer_getter(this, maximumFrameRateAtom(), kLVValueFloat, &v);
  return v;
}
void LVOpenGLLayer::setMaximumFrameRate(float rate) { LVLayer_setter(this, maximumFrameRateAtom(), kLVValueFloat, &rate); }

uint32_t LVOpenGLLayer::privateFlags() {
  Locked hold;
  return private_->flags;
}
uint32_t LVOpenGLLayer::displayMask() {
  Locked hold;
  return private_->display_mask;
}
bool LVOpenGLLayer::hasTimer() {
  Locked hold;
  return private_->timer != nullptr;
}
BQRunLoop *LVOpenGLLayer::timerRunLoop() {
  Locked hold;
  return private_->runloop;
}
LV::OpenGLBufferPool *LVOpenGLLayer::bufferPool() {
  Locked hold;
  return private_->pool.get();
}
LZAreraQueueRef LVOpenGLLayer::imageQueue() { return queueOf(this); }

void LVOpenGLLayerDeletePool(LVOpenGLLayer *layer) { layer->state()->pool.reset(); }

// Turning the property on only requests a display; the draw that follows sets the continuous bit,
// and the timer starts from that. Turning it off drops the pool, while the continuous bit stays
// until the next completed draw clears it.
void LVOpenGLLayer::didChangeValueForKey(const MRString *key) {
  if (key && std::strcmp(key->UTF8String(), "asynchronous") == 0) {
    if (isAsynchronous()) {
      setNeedsDisplay();
    } else {
      Locked hold;
      LVOpenGLLayerDeletePool(this);
    }
  }
  LVLayer::didChangeValueForKey(key);
}

// Moves the layer to another display, given by its identifier. Zero and a display with the mask
// already in use change nothing.
void LVOpenGLLayer::layerDidChangeDisplay(uint32_t display) {
  if (display == 0) return;
  const uint32_t mask = DXDisplayIDToOpenGLDisplayMask(display);
  bool redraw = false;
  {
    Locked hold;
    if (mask == private_->display_mask) return;
    LVOpenGLLayerDeletePool(this);
    // A first display or a synchronous layer needs a display request to get a frame. An
    // asynchronous layer already on a display gets its next one from the timer.
    redraw = private_->display_mask == 0 || !isAsynchronous();
    private_->display_mask = mask;
    // The old context and format are left in place here; the next draw sees this bit and replaces
    // them before it uses them.
    private_->flags |= kLVOpenGLLayerDisplayChanged;
  }
  if (redraw) setNeedsDisplay();
}

void LVOpenGLLayer::layerDidBecomeVisible(bool visible) {
  if (visible) {
    uint32_t display = 0;
    if (LV::Context *context = LVLayerRetainContext(this)) {
      display = context->display_id();
      context->unref();
    }
    // A layer without a context, or whose context names no display, counts as being on the main
    // display. The mask is set before the visible bit, as both drawing and the timer's ticks do
    // nothing useful while it is 0.
    layerDidChangeDisplay(display ? display : DXSMainDisplayID());
    Locked hold;
    private_->flags |= kLVOpenGLLayerVisible;
  } else {
    Locked hold;
    private_->flags &= ~kLVOpenGLLayerVisible;
    // A zero mask stops further draws and makes the next showing count as a first display, which
    // requests a redraw. Clearing the contents drops the queue, so that redraw starts with a new
    // one.
    private_->display_mask = 0;
    LVOpenGLLayerDeletePool(this);
    setContents(nullptr);
  }
  // Runs with the lock released, because stopping the timer can wait for a tick that itself takes
  // the lock.
  LVOpenGLLayerUpdateTimer(this);
  LVLayer::layerDidBecomeVisible(visible);
}

// Returns 1 only when a frame entered the queue. The lock is taken in short stretches around
// shared state, and the drawing bit keeps a second draw of the same layer out in between.
int LVOpenGLLayerDraw(LVOpenGLLayer *layer, double time, const ZVTimeStamp *timestamp, uint32_t image_flags) {
  if (!layer) return 0;
  LVOpenGLLayerPrivate *p = layer->state();
  uint32_t width = 0, height = 0;
  {
    Locked hold;
    // Turns away a draw that arrives while another is under way, from the timer's thread or from
    // within the layer's own drawing method, and one for a layer on no display.
    if ((p->flags & kLVOpenGLLayerDrawing) || p->display_mask == 0) return 0;
    LZAreraQueueRef q = ensureQueue(layer);
    if (!q) return 0;
    // Cleared before the outcome is known; a queued frame sets it again below, and displayFrame
    // and the timer tick set it when more than one image still waits.
    p->flags &= ~kLVOpenGLLayerFramesPending;
    if (LZAreraQueueCollect(q) == 0) return 0;
    width = LZAreraQueueGetWidth(q);
    height = LZAreraQueueGetHeight(q);
    p->flags |= kLVOpenGLLayerDrawing;
  }
  // Copies the asynchronous property into the continuous bit, which is what the timer looks at,
  // and lets the next draw in. It also runs when no frame was queued, so an asynchronous layer
  // that declines a frame keeps its timer.
  auto finish_drawing = [&] {
    Locked hold;
    if (layer->isAsynchronous()) {
      p->flags |= kLVOpenGLLayerContinuous;
    } else {
      p->flags &= ~kLVOpenGLLayerContinuous;
    }
    p->flags &= ~kLVOpenGLLayerDrawing;
  };
  if (p->flags & kLVOpenGLLayerDisplayChanged) {
    releaseGL(layer);
    Locked hold;
    p->flags &= ~kLVOpenGLLayerDisplayChanged;
  }
  if (!p->format)
    p->format = MRSend<DXLPixelFormatObj>(asObject(layer), MR_SELECTOR("copyDXLPixelFormatForDisplayMask:"),
                                          p->display_mask);
  if (p->format && !p->context) {
    p->context = MRSend<DXLContextObj>(asObject(layer), MR_SELECTOR("copyDXLContextForPixelFormat:"), p->format);
    if (p->context) {
      int32_t screen = 0, mask = 0;
      DXLGetVirtualScreen(p->context, &screen);
      DXLDescribePixelFormat(p->format, screen, kDXLPFADisplayMask, &mask);
      // The context's current screen may not drive the layer's display. With display mask 2 and
      // screens of masks 1 and 2, screen 0 gives 1 & 2 = 0, so the loop goes on and settles on
      // screen 1. If none matches, the current screen is kept.
      if (!(uint32_t(mask) & p->display_mask)) {
        int32_t screens = 0;
        DXLDescribePixelFormat(p->format, 0, kDXLPFAVirtualScreenCount, &screens);
        for (int32_t s = 0; s < screens; ++s)
          if (DXLDescribePixelFormat(p->format, s, kDXLPFADisplayMask, &mask) == kDXLNoError &&
              (uint32_t(mask) & p->display_mask)) {
            screen = s;
            break;
          }
      }
      p->virtual_screen = screen;
    }
  }
  // The drawing bit must be cleared on this way out too, or every later draw would be refused. A
  // format whose context failed is kept, so the next draw retries just the context.
  if (!p->format || !p->context) {
    Locked hold;
    p->flags &= ~kLVOpenGLLayerDrawing;
    return 0;
  }
  DXLContextObj context = p->context;
  DXLLockContext(context);
  // The thread may have had another context current; it is put back at the end, before this
  // context is unlocked, and the time being drawn is restored likewise.
  DXLContextObj previous = DXLGetCurrentContext();
  DXLSetCurrentContext(context);
  const double old_time = LVLayerSetTimeBeingDrawnFor(layer, time);
  int result = 0;
  // A queue without pixels, or one larger than the GL can draw, gets no
  // frame; said once per layer.
  int max_size = 0;
  if (const DXLDispatch *gl = DXLGetDispatch(context); gl && gl->GetIntegerv) gl->GetIntegerv(kGLMaxTextureSize, &max_size);
  // The limit stays 0 when the GL cannot be asked, which makes any size undrawable. The 64-bit
  // casts keep a large unsigned size from turning negative: 20000 against a limit of 16384 is
  // refused.
  const bool drawable = width > 0 && height > 0 && int64_t(width) <= max_size && int64_t(height) <= max_size;
  if (!drawable && !p->size_logged) {
    p->size_logged = true;
    x_log("Lumavis: OpenGL layer %p of size %u x %u gets no frames (largest texture %d)\n",
          static_cast<void *>(layer), width, height, max_size);
  }
  {
    const MRClass *composition = compositionLayerClass();
    Ref<LVLayer> drawn;
    LVLayer *drawing = layer;
    if (!composition || !asObject(layer)->isKindOfClass(composition)) {
      drawn = LVLayerGetLayerBeingDrawn(layer);
      if (drawn) drawing = drawn.get();
    }
    if (drawable && MRSend<bool>(asObject(layer), MR_SELECTOR("canDrawInDXLContext:pixelFormat:forLayerTime:displayTime:"),
                                 context, p->format, time, timestamp)) {
      LV::OpenGLBuffer *buffer = nullptr;
      {
        Locked hold;
        if (!p->pool) {
          // The screen is selected before the pool is made, as the pool is created for that same
          // screen.
          DXLSetVirtualScreen(context, p->virtual_screen);
          p->pool = std::make_unique<LV::OpenGLBufferPool>(context, p->format, width, height, p->virtual_screen);
          p->pool->set_image_queue(queueOf(layer));
        }
        buffer = p->pool->create_buffer();
        // No buffer to draw into: this frame is skipped.
        if (buffer) buffer->attach();
      }
      if (buffer) {
        if (p->flags & kLVOpenGLLayerSizeChanged) {
          DXLUpdateContext(context);
          Locked hold;
          p->flags &= ~kLVOpenGLLayerSizeChanged;
        }
        // Sent without the lock taken here, so a slow drawing method does not hold up other users
        // of the transaction lock.
        MRSend<void>(asObject(layer), MR_SELECTOR("drawInDXLContext:pixelFormat:forLayerTime:displayTime:"), context,
                     p->format, time, timestamp);
        Locked hold;
        buffer->detach();
        LZAreraQueueRef q = queueOf(layer);
        uint32_t flags = image_flags | 8;
        // Opacity is read from the copy being drawn when there is one, so it matches the frame's
        // time rather than the model's value.
        if (drawing->isOpaque()) flags |= 1;
        // A successful insert passes the buffer to the queue, which returns it through
        // releaseBuffer. If the contents stopped being a queue during drawing, or the insert
        // fails, the buffer is released here instead.
        if (q && LZAreraQueueInsertImage(q, buffer->id_kind, buffer->id, flags, &releaseBuffer, buffer, time)) {
          p->flags |= kLVOpenGLLayerFramesPending;
          // A frame that starts a generation makes the waiting synchronous
          // frames current with it; a flush now would drop them all.
          if (image_flags & 2) p->flags &= ~kLVOpenGLLayerFlushQueue;
          result = 1;
        } else {
          buffer->release();
        }
      }
    }
  }
  LVLayerSetTimeBeingDrawnFor(layer, old_time);
  DXLSetCurrentContext(previous);
  DXLUnlockContext(context);
  finish_drawing();
  return result;
}

void LVOpenGLLayer::displayFrame() {
  {
    Locked hold;
    if (private_->display_mask == 0) return;
    if (LZAreraQueueRef q = queueOf(this)) {
      const DXRect b = bounds();
      const uint32_t w = b.size.width > 0 && b.size.width < 4294967295.0 ? uint32_t(b.size.width) : 0;
      const uint32_t h = b.size.height > 0 && b.size.height < 4294967295.0 ? uint32_t(b.size.height) : 0;
      // An existing queue and its pool are resized together, so that buffers drawn next match the
      // size the queue reports. A missing queue is left to the draw, which creates it from the
      // same bounds.
      if (LZAreraQueueGetWidth(q) != w || LZAreraQueueGetHeight(q) != h) {
        LZAreraQueueSetSize(q, w, h);
        if (private_->pool) private_->pool->set_size(w, h);
        private_->flags |= kLVOpenGLLayerSizeChanged;
      }
    }
  }
  uint32_t image_flags = 0;
  // An asynchronous frame starts a new generation with 2; a synchronous one waits with 4 until the
  // commit flushes the queue. With 0, the flush is not requested below.
  if (!_MDCheckFix("8283722")) image_flags = isAsynchronous() ? 2 : 4;
  const double time = convertTime_fromLayer(LVCurrentMediaTime(), nullptr);
  const int drawn = time >= 0 ? LVOpenGLLayerDraw(this, time, nullptr, image_flags) : 0;
  {
    Locked hold;
    // Looked up again because the draw may have just created the queue.
    LZAreraQueueRef q = queueOf(this);
    if (unshownImages(q) > 1) private_->flags |= kLVOpenGLLayerFramesPending;
    if (q) setContents(LZAreraQueueGetObject(q));
    // The frame stays waiting until a commit carries the layer, so one is requested and
    // didCommitLayer sends the flush. The new-generation bit makes the next timer frame use 2,
    // which cancels a flush not yet sent.
    if (drawn && image_flags == 4) {
      LVLayerSetCommitNeeded(this, LV::Transaction::ensure(), 0);
      private_->flags |= kLVOpenGLLayerNewGeneration | kLVOpenGLLayerFlushQueue;
    }
  }
  LVOpenGLLayerUpdateTimer(this);
}

void LVOpenGLLayer::didCommitLayer(LV::Transaction *t) {
  Locked hold;
  if (!(private_->flags & kLVOpenGLLayerFlushQueue)) return;
  // Cleared before sending, so each request gives one flush however many commits follow.
  private_->flags &= ~kLVOpenGLLayerFlushQueue;
  // Sent after the layer's render copy, so the render side flushes the
  // queue that copy shows.
  LV::commit_command(t ? t->context : nullptr, kFlushImageQueueCommand, LV::LVRenderObjectId(this), nullptr);
}
