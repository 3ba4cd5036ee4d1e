/*
 * Typesets a string into lines, draws them and measures the size they need. Drawing goes from
 * drawInContext: through drawTextInContext to applyLinesToFunction, which lays the lines out and
 * passes each one to a callback; measuring uses the same typesetter but breaks the lines on its
 * own. The typesetter and the last layout are cached behind one mutex. A change to a display key
 * drops both in didChangeValueForKey, and the next use builds them again. Any new property that
 * affects the text must therefore be added to kDisplayKeys, or old text stays on screen.
 */
#include "layer/kinds/text_layer.h"

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "helvin/Boquel.h"
#include "helvin/LVAtom.h"
#include "layer/kinds/kind_layer.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/layer_defaults.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "toolkit/thread.h"

const char *const kLVAlignmentNatural = "natural";
const char *const kLVAlignmentLeft = "left";
const char *const kLVAlignmentRight = "right";
const char *const kLVAlignmentCenter = "center";
const char *const kLVAlignmentJustified = "justified";
const char *const kLVTruncationNone = "none";
const char *const kLVTruncationStart = "start";
const char *const kLVTruncationEnd = "end";
const char *const kLVTruncationMiddle = "middle";

// The lines last laid out, with what they were laid out from: the
// typesetter (held, so that a new one is never taken for it), the rectangle
// inside the margins, the width lines break at, the alignment and the
// truncation.
struct LVTextLayerLines {
  // Compared by address in laidOutFrom. A changed string, font or colour shows up here as a
  // different typesetter, so those values need no fields of their own.
  Ref<KRTypesetter> typesetter;
  DXRect rect;
  double width = 0, flush = 0;
  bool justify = false;
  int truncation = -1;
  // Records just whether there was a token. Its text needs no comparison, because a new
  // truncationString drops these lines altogether.
  bool token = false;
  std::vector<std::pair<Ref<KRLine>, DXPoint>> lines;

  // Exact floating-point comparison is enough, since unchanged inputs give the same values again.
  // applyLinesToFunction turns away rectangles that are not finite, so a NaN, which never equals
  // itself, doesn't get this far.
  bool laidOutFrom(const LVTextLayerLines &o) const {
    return typesetter.get() == o.typesetter.get() && rect.origin.x == o.rect.origin.x &&
           rect.origin.y == o.rect.origin.y && rect.size.width == o.rect.size.width &&
           rect.size.height == o.rect.size.height && width == o.width &&
           flush == o.flush && justify == o.justify && truncation == o.truncation && token == o.token;
  }
};

// The mutex guards both pointers. They belong together: the lines are only worth keeping while the
// typesetter they came from is the current one.
struct LVTextLayerPrivate {
  pthread_mutex_t mutex;
  Ref<KRTypesetter> typesetter;
  // Redisplay with the same typesetter and geometry calls the line
  // function with these lines instead of laying the text out again.
  std::shared_ptr<const LVTextLayerLines> lines;

  LVTextLayerPrivate() { x_thread_init_mutex(&mutex, false); }
  ~LVTextLayerPrivate() { pthread_mutex_destroy(&mutex); }
};

namespace {

// Unlocks on each way out of a scope, early returns included.
struct Hold {
  pthread_mutex_t *m;
  explicit Hold(pthread_mutex_t *mutex) : m(mutex) { pthread_mutex_lock(m); }
  ~Hold() { pthread_mutex_unlock(m); }
};

LVAtom atom(const char *name) { return LVInternAtomWithCString(name, true); }

// The keys whose change redraws the text (and drops the typesetter).
constexpr const char *kDisplayKeys[] = {"alignmentMode", "font", "fontSize", "foregroundColor", "margin",
                                        "string", "style", "truncationMode", "truncationString", "wrapped"};
// Its length is repeated as 2 in actionForKey.
constexpr const char *kImplicit[] = {"fontSize", "foregroundColor"};

bool isDisplayKey(const char *k) {
  for (const char *name : kDisplayKeys)
    if (std::strcmp(k, name) == 0) return true;
  return false;
}

// The size matches the default fontSize of 36, so createStringDict can use this very font and
// needs no resized copy. May be null if the font can't be made.
MRObject *defaultFont() {
  static MRObject *const font = KRFontCreateWithName(MRSTR("Helvetica").get(), 36).leak();
  return font;
}

// Own defaults first, then the general layer defaults; a null key goes straight to the latter.
MRObject *defaultValueForKey(MRObject *, MRSelector, MRObject *key) {
  static const auto *const table = [] {
    MRAutoreleasePool pool;
    auto *d = MRMutableDictionary::dictionary().leak();
    d->setObject(MRNumber::numberWithDouble(36).get(), MRSTR("fontSize").get());
    if (MRObject *font = defaultFont()) d->setObject(font, MRSTR("font").get());
    Ref<DXColorSpace> grey = DXColorSpaceCreateDeviceGray();
    // A grey level of 1 and an alpha of 1, which is opaque white.
    const double white[2] = {1, 1};
    if (Ref<DXColor> color = DXColorCreate(grey.get(), white)) d->setObject(color.get(), MRSTR("foregroundColor").get());
    d->setObject(MRSTR(kLVAlignmentNatural).get(), MRSTR("alignmentMode").get());
    d->setObject(MRSTR(kLVTruncationNone).get(), MRSTR("truncationMode").get());
    const char16_t ellipsis = 0x2026;
    d->setObject(MRString::stringWithCharacters(&ellipsis, 1).get(), MRSTR("truncationString").get());
    d->setObject(MRSTR("topLeft").get(), MRSTR("contentsGravity").get());
    // Lines are placed from the bounds, so a change of bounds has to redraw them.
    d->setObject(MRNumber::numberWithBool(true).get(), MRSTR("needsDisplayOnBoundsChange").get());
    return d;
  }();
  if (MRObject *found = key ? table->objectForKey(static_cast<MRString *>(key)) : nullptr) return found;
  return LVLayerDefaultValueForKey(static_cast<MRString *>(key));
}

// Answers for the text keys itself and leaves the rest, null included, to LVLayer.
bool needsDisplayForKey(MRObject *, MRSelector, MRObject *key) {
  auto *k = dynamic_cast<MRString *>(key);
  if (k && isDisplayKey(k->UTF8String())) return true;
  return MRSend<bool>(LVLayer::classRecord(), MR_SELECTOR("needsDisplayForKey:"), key);
}

MRDictionary *attributes() {
  static MRDictionary *const table = [] {
    MRAutoreleasePool pool;
    return LVKindAttributeTable(
        LVLayer::classRecord(),
        {{"string", LVKindCannedAttribute("MRString")},
         {"font", LVKindCannedAttribute("MRString")},
         {"truncationMode",
          LVKindAttribute_("MRString", "enum", {{"enumNames", LVKindNames({"none", "start", "middle", "end"})}})},
         {"alignmentMode", LVKindAttribute_("MRString", "enum",
                                            {{"enumNames", LVKindNames({"natural", "left", "right", "center",
                                                                        "justified"})}})}});
  }();
  return table;
}

void prepareContext(MRObject *, MRSelector, DXContext *context) {
  DXContextSetShouldSmoothFonts(context, false);
  DXContextSetAllowsFontSubpixelQuantization(context, false);
}

void drawInContextThunk(MRObject *self, MRSelector, DXContext *context) {
  static_cast<LVTextLayer *>(self)->drawTextInContext(context);
}

DXSize preferredFrameSizeThunk(MRObject *self, MRSelector) {
  return static_cast<LVTextLayer *>(self)->preferredTextFrameSize();
}

// An object of another class becomes null here, and initWithLayer then does nothing.
void initWithLayerThunk(MRObject *self, MRSelector, MRObject *other) {
  static_cast<LVTextLayer *>(self)->initWithLayer(dynamic_cast<LVTextLayer *>(other));
}

// The function arrives as an untyped pointer and is cast back, so the sender must pass one with
// exactly the LVTextLayerLineFunction signature.
void applyLinesThunk(MRObject *self, MRSelector, void *function, void *info) {
  static_cast<LVTextLayer *>(self)->applyLinesToFunction(reinterpret_cast<LVTextLayerLineFunction>(function), info);
}

// False if any part is NaN or infinite.
bool finiteRect(DXRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// The object framework's font class, looked up by name once; null when the
// process has none.
const MRClass *frameworkFontClass() {
  static const MRClass *const cls = MRClassFromString("MRFont");
  return cls;
}

// False for a null object, and for any object when the process has no such class.
bool isFrameworkFont(MRObject *object) {
  const MRClass *cls = frameworkFontClass();
  return cls && object && object->isKindOfClass(cls);
}

// The attributed string of s with the layer's attributes, or null.
Ref<KRAttributedString> attributedString(LVTextLayer *layer, MRObject *s) {
  // An attributed string is used as it is, so the layer's font, size and colour have no effect on
  // it.
  if (auto *attributed = dynamic_cast<KRAttributedString *>(s)) return Ref<KRAttributedString>(attributed);
  auto *plain = dynamic_cast<MRString *>(s);
  if (!plain) return nullptr;
  Ref<MRDictionary> dict = layer->createStringDict();
  // The dictionary is null when the layer has no usable font, and the string is then created
  // without the layer's attributes.
  return KRAttributedString::create(plain, dict.get());
}

// The layer in the line callbacks.
void drawLine(LVTextLayer *, void *info, KRLine *line, DXPoint point) {
  auto *context = static_cast<DXContextRef>(info);
  DXContextSetTextPosition(context, point.x, point.y);
  KRLineDraw(line, context);
}

}  // namespace

// The class methods and thunks registered here are how messages sent by selector reach the C++
// methods. G names a getter that differs from the key, as isWrapped does for "wrapped".
MR_DEFINE_CLASS(LVTextLayer, LVLayer, [](MRClass *cls) {
  cls->addProperty("string", "T@,C,D");
  cls->addProperty("font", "T@,&,D");
  cls->addProperty("fontSize", "Td,D");
  cls->addProperty("foregroundColor", "T@\"DXColor\",&,D");
  cls->addProperty("wrapped", "Tc,D,GisWrapped");
  cls->addProperty("alignmentMode", "T@\"MRString\",C,D");
  cls->addProperty("truncationMode", "T@\"MRString\",C,D");
  cls->addProperty("truncationString", "T@,C,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &needsDisplayForKey);
  LVKindAddAttributesMethod<&attributes>(cls);
  cls->addMethod(MR_SELECTOR("_prepareContext:"), &prepareContext);
  cls->addMethod(MR_SELECTOR("drawInContext:"), &drawInContextThunk);
  cls->addMethod(MR_SELECTOR("preferredFrameSize"), &preferredFrameSizeThunk);
  cls->addMethod(MR_SELECTOR("initWithLayer:"), &initWithLayerThunk);
  cls->addMethod(MR_SELECTOR("_applyLinesToFunction:info:"), &applyLinesThunk);
})

LVTextLayer::LVTextLayer() : LVLayer(LVTextLayer::classRecord()), private_(std::make_unique<LVTextLayerPrivate>()) {}

// Defined here, where LVTextLayerPrivate is a complete type, as the unique_ptr needs that to
// delete it.
LVTextLayer::~LVTextLayer() = default;

// --- Properties ----------------------------------------------------------------

#define LV_TEXT_OBJECT_PROPERTY(getter, setter, key, code)      \
  MRObject *LVTextLayer::getter() {                              \
    MRObject *v = nullptr;                                       \
    LVLayer_getter(this, atom(key), code, &v);                   \
    return v;                                                    \
  }                                                              \
  void LVTextLayer::setter(MRObject *v) { LVLayer_setter(this, atom(key), code, &v); }
// Each line expands to a getter and a setter. The getter returns the object without adding a
// reference, and the value code has to agree with the C or & in the key's property string.
LV_TEXT_OBJECT_PROPERTY(string, setString, "string", kLVValueCopiedPointer)
LV_TEXT_OBJECT_PROPERTY(font, setFont, "font", kLVValueRetainedPointer)
LV_TEXT_OBJECT_PROPERTY(foregroundColor, setForegroundColor, "foregroundColor", kLVValueRetainedPointer)
LV_TEXT_OBJECT_PROPERTY(truncationString, setTruncationString, "truncationString", kLVValueCopiedPointer)
#undef LV_TEXT_OBJECT_PROPERTY

double LVTextLayer::fontSize() { return LVKindGet<double, kLVValueDouble>(this, "fontSize"); }
void LVTextLayer::setFontSize(double size) { LVKindSet<double, kLVValueDouble>(this, "fontSize", size); }
bool LVTextLayer::isWrapped() { return LVKindGet<signed char, kLVValueChar>(this, "wrapped") != 0; }
void LVTextLayer::setWrapped(bool w) { LVKindSet<signed char, kLVValueChar>(this, "wrapped", w ? 1 : 0); }
// The cast gives null for a stored object that is not a string, which applyLinesToFunction treats
// as an empty name.
MRString *LVTextLayer::alignmentMode() {
  MRObject *v = nullptr;
  LVLayer_getter(this, atom("alignmentMode"), kLVValueCopiedPointer, &v);
  return dynamic_cast<MRString *>(v);
}
void LVTextLayer::setAlignmentMode(MRString *mode) {
  MRObject *v = mode;
  LVLayer_setter(this, atom("alignmentMode"), kLVValueCopiedPointer, &v);
}
MRString *LVTextLayer::truncationMode() {
  MRObject *v = nullptr;
  LVLayer_getter(this, atom("truncationMode"), kLVValueCopiedPointer, &v);
  return dynamic_cast<MRString *>(v);
}
void LVTextLayer::setTruncationMode(MRString *mode) {
  MRObject *v = mode;
  LVLayer_setter(this, atom("truncationMode"), kLVValueCopiedPointer, &v);
}

// --- Life ----------------------------------------------------------------------

void LVTextLayer::initWithLayer(LVTextLayer *other) {
  if (!other || other == this) return;
  Ref<KRTypesetter> shared;
  {
    // The two mutexes are locked one after the other and never together, so two layers copying
    // from each other can't deadlock.
    Hold hold(&other->private_->mutex);
    shared = other->private_->typesetter;
  }
  Hold hold(&private_->mutex);
  private_->typesetter = shared;
}

bool LVTextLayer::hasCachedTypesetter() {
  Hold hold(&private_->mutex);
  return private_->typesetter != nullptr;
}

// Drops the cached text first and then tells the base class, so whatever that call sets off
// already finds the cache empty.
void LVTextLayer::didChangeValueForKey(const MRString *key) {
  if (key && isDisplayKey(key->UTF8String())) {
    // Wrapped text doesn't get its size from its lines, and a new colour doesn't change the size
    // of any text, so both skip this step.
    if (!isWrapped() && std::strcmp(key->UTF8String(), "foregroundColor") != 0) {
      // A width of 0 makes preferredTextFrameSize measure again and not return its stored size.
      setSizeRequisition(DXSize{0, 0});
      if (LVLayer *super = superlayer()) super->setNeedsLayout();
    }
    // Declared outside the locked block, so the old objects are released after the mutex has been
    // unlocked.
    Ref<KRTypesetter> dropped;
    std::shared_ptr<const LVTextLayerLines> dropped_lines;
    {
      Hold hold(&private_->mutex);
      dropped = std::move(private_->typesetter);
      dropped_lines = std::move(private_->lines);
    }
  }
  LVLayer::didChangeValueForKey(key);
}

// An action found by the base class wins. Otherwise fontSize and foregroundColor may get an
// implicit animation, provided the executable is linked on or after version 6.
MRObject *LVTextLayer::actionForKey(const MRString *key) {
  if (MRObject *action = LVLayer::actionForKey(key)) return action;
  if (!_BQExecutableLinkedOnOrAfter(6)) return nullptr;
  return LVLayerImplicitActionForKind(this, key, kImplicit, 2, nullptr, 0);
}

// --- Typesetting ---------------------------------------------------------------

Ref<MRDictionary> LVTextLayer::createStringDict() {
  MRObject *f = font();
  if (!f) return nullptr;
  // Rounding to float and back turns 12.1 into about 12.10000038, and that rounded value is what
  // the comparison with the font's own size sees.
  const double size = double(float(fontSize()));
  Ref<MRObject> made;
  if (auto *graphics = dynamic_cast<DXFont *>(f)) {
    made = KRFontCreateWithGraphicsFont(graphics, size);
  } else if (auto *name = dynamic_cast<MRString *>(f)) {
    made = KRFontCreateWithName(name, size);
  } else if (auto *karvel = dynamic_cast<KRFont *>(f)) {
    // A font that already has the right size is shared; any other size needs a copy.
    if (KRFontGetSize(karvel) == size)
      made = Ref<MRObject>(karvel);
    else
      made = KRFontCreateCopyWithAttributes(karvel, size);
  } else if (isFrameworkFont(f)) {
    // Taken as it is, so fontSize has no influence on a font of this class.
    made = Ref<MRObject>(f);
  }
  if (!made) return nullptr;
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setObject(made.get(), MRSTR(kKRFontAttributeName).get());
  if (MRObject *color = foregroundColor()) d->setObject(color, MRSTR(kKRForegroundColorAttributeName).get());
  return Ref<MRDictionary>(d.get());
}

// Builds the typesetter with the mutex held. A key change on another thread waits in
// didChangeValueForKey and then drops what was stored here, so text from old values doesn't
// linger. Null if the string is neither plain nor attributed.
Ref<KRTypesetter> LVTextLayer::retainTypesetter() {
  Hold hold(&private_->mutex);
  if (private_->typesetter) return private_->typesetter;
  Ref<KRAttributedString> text = attributedString(this, string());
  if (!text) return nullptr;
  private_->typesetter = KRTypesetterCreateWithAttributedString(text.get());
  return private_->typesetter;
}

// The token gets its own typesetter, separate from the cached one, and is made afresh for each
// layout that truncates. Null means the lines are not truncated.
Ref<KRLine> LVTextLayer::createTruncationToken() {
  Ref<KRAttributedString> text = attributedString(this, truncationString());
  if (!text) return nullptr;
  Ref<KRTypesetter> setter = KRTypesetterCreateWithAttributedString(text.get());
  return setter ? KRTypesetterCreateLine(setter.get(), 0, 0) : nullptr;
}

// --- Layout and drawing --------------------------------------------------------

void LVTextLayer::applyLinesToFunction(LVTextLayerLineFunction function, void *info) {
  // The inputs are gathered first and compared with the kept layout; only if they differ are the
  // lines made anew. The function is called without the mutex held, so it may use the layer.
  if (!function) return;
  // Bounds, margins or a size that are not numbers lay out nothing.
  const DXRect b = bounds();
  const DXSize margin = LVLayerGetMargin(this);
  const DXRect r{{b.origin.x + margin.width, b.origin.y + margin.height},
                 {b.size.width - 2 * margin.width, b.size.height - 2 * margin.height}};
  if (!finiteRect(r) || !std::isfinite(fontSize())) return;
  Ref<KRTypesetter> setter = retainTypesetter();
  if (!setter) return;
  const size_t length = KRTypesetterGetLength(setter.get());
  // Layout starts at the top edge and works downwards, with y growing upwards.
  double y = r.origin.y + r.size.height;
  MRString *alignment = alignmentMode();
  const char *a = alignment ? alignment->UTF8String() : "";
  const bool justify = std::strcmp(a, kLVAlignmentJustified) == 0;
  // The share of the free space that goes to the left of a line: 0 for left, natural and
  // justified, 0.5 for center, 1 for right.
  double flush = 0;
  if (std::strcmp(a, kLVAlignmentRight) == 0) flush = 1;
  if (std::strcmp(a, kLVAlignmentCenter) == 0) flush = 0.5;
  MRString *truncation = truncationMode();
  const char *t = truncation ? truncation->UTF8String() : "";
  // -1 means no truncation, which also covers null and unknown names.
  int type = -1;
  if (std::strcmp(t, kLVTruncationStart) == 0) type = kKRLineTruncationStart;
  if (std::strcmp(t, kLVTruncationEnd) == 0) type = kKRLineTruncationEnd;
  if (std::strcmp(t, kLVTruncationMiddle) == 0) type = kKRLineTruncationMiddle;
  Ref<KRLine> token = type >= 0 ? createTruncationToken() : nullptr;
  LVTextLayerLines from;
  from.typesetter = setter;
  from.rect = r;
  // Text that isn't wrapped gets a width no real line reaches, so the width never forces a break.
  from.width = isWrapped() ? r.size.width : 1e10;
  from.flush = flush;
  from.justify = justify;
  from.truncation = type;
  from.token = token != nullptr;
  std::shared_ptr<const LVTextLayerLines> kept;
  {
    // Copying the shared pointer under the lock keeps these lines alive even if another thread
    // drops them during the loop below.
    Hold hold(&private_->mutex);
    kept = private_->lines;
  }
  if (kept && kept->laidOutFrom(from)) {
    for (const auto &[line, origin] : kept->lines) function(this, info, line.get(), origin);
    return;
  }
  // from has been compared by now, so its contents can be moved. This object becomes the next kept
  // layout.
  auto made = std::make_shared<LVTextLayerLines>(std::move(from));
  const double width = made->width;
  for (size_t i = 0;;) {
    const size_t n = KRTypesetterSuggestLineBreak(setter.get(), i, width);
    Ref<KRLine> line = KRTypesetterCreateLine(setter.get(), i, n);
    if (!line) break;
    if (type >= 0 && token) {
      // Cut to the width of the rectangle, not to the breaking width, which is 1e10 for text that
      // isn't wrapped.
      line = KRLineCreateTruncatedLine(line.get(), r.size.width, KRLineTruncationType(type), token.get());
      if (!line) break;
    }
    // The last line, where i + n reaches length, keeps its natural spacing and isn't stretched.
    if (justify && i + n < length) {
      line = KRLineCreateJustifiedLine(line.get(), 1.0, r.size.width);
      if (!line) break;
    }
    double ascent = 0, descent = 0, leading = 0;
    KRLineGetTypographicBounds(line.get(), &ascent, &descent, &leading);
    // Measured against the rectangle as well; with the breaking width of 1e10, right-aligned text
    // would land far outside.
    const double offset = flush != 0 ? KRLineGetPenOffsetForFlush(line.get(), flush, r.size.width) : 0;
    const double baseline = y - ascent;
    // Only the drawn position is rounded to a whole unit. y goes on from the exact baseline, so
    // rounding errors don't add up: from y = 100, an ascent of 27.7 gives 72.3, drawn at 72, and a
    // descent of 8.3 leaves y at 64.
    const DXPoint origin{r.origin.x + offset, std::floor(baseline + 0.5)};
    made->lines.emplace_back(line, origin);
    function(this, info, line.get(), origin);
    y = baseline - descent - leading;
    // A line that crosses the bottom edge is still delivered, but none after it. The check for n
    // == 0 prevents an endless loop, since i would no longer advance.
    if (y < r.origin.y || i + n >= length || n == 0) break;
    i += n;
  }
  // Kept unless the typesetter was dropped meanwhile.
  Hold hold(&private_->mutex);
  // If a key changed during the layout, the lines come from outdated text. They have been
  // delivered, but must not be kept for the next call.
  if (private_->typesetter.get() == setter.get()) private_->lines = std::move(made);
}

void LVTextLayer::drawTextInContext(DXContextRef context) {
  if (!context) return;
  // Attributed strings of the object framework draw through its graphics
  // context; this process has none unless the class exists.
  static const MRClass *const graphics = MRClassFromString("MRGraphicsContext");
  bool saved = false;
  if (graphics) {
    // Paired with restoreGraphicsState at the end, so the current graphics context is put back
    // after drawing.
    MRSend<void>(graphics, MR_SELECTOR("saveGraphicsState"));
    Ref<MRObject> made(MRSend<MRObject *>(graphics, MR_SELECTOR("graphicsContextWithGraphicsPort:flipped:"),
                                          static_cast<void *>(context), false));
    MRSend<void>(graphics, MR_SELECTOR("setCurrentContext:"), made.get());
    saved = true;
  }
  // Maps y to height - y: with a height of 100, a baseline at 72 ends up at 28. It has to be
  // applied before the lines are drawn.
  if (contentsAreFlipped()) DXContextConcatCTM(context, DXAffineTransform{1, 0, 0, -1, 0, size().height});
  applyLinesToFunction(&drawLine, context);
  if (saved) MRSend<void>(graphics, MR_SELECTOR("restoreGraphicsState"));
}

// Returns the stored size if there is one, otherwise measures the text, adds the margins and
// applies the layer's transform.
DXSize LVTextLayer::preferredTextFrameSize() {
  DXSize s = sizeRequisition();
  if (s.width > 0) return s;
  // Wrapped text takes its width from the layer, so there is nothing to measure; one unit of width
  // and one font size of height stand in for it.
  if (isWrapped()) {
    s.height = fontSize();
    s.width = 1;
  } else if (Ref<KRTypesetter> setter = retainTypesetter()) {
    const size_t length = KRTypesetterGetLength(setter.get());
    for (size_t i = 0; i < length;) {
      const size_t n = KRTypesetterSuggestLineBreak(setter.get(), i, 1e10);
      Ref<KRLine> line = KRTypesetterCreateLine(setter.get(), i, n);
      if (!line || n == 0) break;
      double ascent = 0, descent = 0, leading = 0;
      const double w = KRLineGetTypographicBounds(line.get(), &ascent, &descent, &leading);
      // The widest line counts, plus one unit. Lines of 80 and 120.5, each 36 high, give 121.5 by
      // 72.
      s.width = std::max(w + 1, s.width);
      s.height += ascent + descent + leading;
      i += n;
    }
  }
  const DXSize margin = LVLayerGetMargin(this);
  double w = s.width + 2 * margin.width, h = s.height + 2 * margin.height;
  const DXAffineTransform m = affineTransform();
  // Uses only the linear part of the transform, as moving the layer doesn't change its size. With
  // margins of 5 and the identity, 121.5 by 72 becomes 131.5 by 82 and is rounded up to 132 by 82.
  double tw = std::ceil(m.a * w + m.c * h), th = std::ceil(m.b * w + m.d * h);
  // A size that is not a number is no size.
  if (!std::isfinite(tw)) tw = 0;
  if (!std::isfinite(th)) th = 0;
  const DXSize out{tw, th};
  // Stored for the next call, until didChangeValueForKey resets it.
  setSizeRequisition(out);
  return out;
}
