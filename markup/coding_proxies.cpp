/*
 * Wraps values that the keyed archiver is not given directly in proxy objects, which write them
 * under fixed keys and rebuild them on decoding. LVCodingCreateProxy picks the proxy class and
 * initWithObject stores the source in value_; the encodeWithCoder: message then reaches the
 * virtual encode. On the way back, initWithCoder: calls decode, which fills value_ again, and
 * callers ask for the result with decodedObject. Arrays and dictionaries repeat this for their
 * elements. The key strings and kind numbers are the archive's format, so encode and decode must
 * change together.
 */
#include "markup/coding_proxies.h"

#include <cmath>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/model/value_type.h"
#include "layer/tree/layer_coding.h"
#include "markup/proxy_coder.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/image_destination.h"
#include "platform/dizuzi/image_source.h"
#include "platform/dizuzi/path.h"
#include "platform/dizuzi/pattern.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/log.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/message.h"
#include "server/backing_store/backing_store.h"
#include "toolkit/color.h"

// Used for writing only: decode gives the image source no type. The pointer itself is not const,
// so another format can be assigned.
const char* LVCodingImageFormat = "public.tiff";

namespace {

using namespace LVProxyCoder;

// The cast relies on these functions being added to LVCodingProxy's class alone, so self is a
// proxy or an instance of a subclass.
void encodeImp(MRObject* self, MRSelector, MRObject* coder) { static_cast<LVCodingProxy*>(self)->encode(coder); }
MRObject* initWithCoderImp(MRObject* self, MRSelector, MRObject* coder) {
  // A decode that returns false turns into a nil object for the sender of initWithCoder:.
  return static_cast<LVCodingProxy*>(self)->decode(coder) ? self : nullptr;
}

// Keys and numbers are paired by index, so each list has to keep the order in which valueNumbers
// fills out.
const char* const kPointKeys[] = {"x", "y"};
const char* const kSizeKeys[] = {"width", "height"};
const char* const kRectKeys[] = {"x", "y", "width", "height"};
const char* const kMatrixKeys[] = {"m11", "m12", "m13", "m14", "m21", "m22", "m23", "m24",
                                   "m31", "m32", "m33", "m34", "m41", "m42", "m43", "m44"};

// These numbers are written to the archive under "kind". Renumbering them would make existing
// archives decode as another shape.
enum ValueKind : int32_t { kPoint = 0, kSize = 1, kRect = 2, kTransform = 3, kUnsupported = 4 };

// The boxed value's numbers in archive order, and how many.
size_t valueNumbers(ValueKind kind, const MRValue* v, double out[16]) {
  switch (kind) {
    case kPoint: {
      const DXPoint p = v->pointValue();
      out[0] = p.x, out[1] = p.y;
      return 2;
    }
    case kSize: {
      const DXSize s = v->sizeValue();
      out[0] = s.width, out[1] = s.height;
      return 2;
    }
    case kRect: {
      const DXRect r = v->rectValue();
      out[0] = r.origin.x, out[1] = r.origin.y, out[2] = r.size.width, out[3] = r.size.height;
      return 4;
    }
    case kTransform: {
      const LVTransform3D t = v->LVTransform3DValue();
      // The order here is that of kMatrixKeys; swapping two entries in only one of the lists would
      // exchange matrix cells in the archive.
      const double m[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                            t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
      for (int i = 0; i < 16; ++i) out[i] = m[i];
      return 16;
    }
    case kUnsupported: break;
  }
  // With a count of 0, an unsupported value archives its kind and no numbers.
  return 0;
}

const char* const* valueKeys(ValueKind kind) {
  switch (kind) {
    case kPoint: return kPointKeys;
    case kSize: return kSizeKeys;
    case kRect: return kRectKeys;
    // Also reached for kUnsupported, where no key is used because valueNumbers returns 0 for it.
    default: return kMatrixKeys;
  }
}

// The segment's point count by type (-1 for a type that is none).
int segmentPoints(int32_t type) {
  // The -1 serves two purposes: loops that run while i is below it do nothing, and path decoding
  // can tell an unknown type from a close, which has 0 points.
  switch (type) {
    case kDXPathElementMoveToPoint:
    case kDXPathElementAddLineToPoint: return 1;
    case kDXPathElementAddQuadCurveToPoint: return 2;
    case kDXPathElementAddCurveToPoint: return 3;
    case kDXPathElementCloseSubpath: return 0;
    default: return -1;
  }
}

// Indexed by point and then by 0 for x and 1 for y. Three rows cover the cubic curve, the segment
// with the most points.
const char* const kSegmentKeys[3][2] = {{"MVDXPathPoint0_x", "MVDXPathPoint0_y"},
                                        {"MVDXPathPoint1_x", "MVDXPathPoint1_y"},
                                        {"MVDXPathPoint2_x", "MVDXPathPoint2_y"}};

void segmentEncode(MRObject* self, MRSelector, MRObject* coder) {
  auto* s = static_cast<LVDXPathCodingSegment*>(self);
  encodeInt(coder, s->type, "MVDXPathType");
  // Only the points the type uses are written: a line stores one pair, a cubic curve three, a
  // close none.
  for (int i = 0; i < segmentPoints(s->type); ++i) {
    encodeDouble(coder, s->points[i].x, kSegmentKeys[i][0]);
    encodeDouble(coder, s->points[i].y, kSegmentKeys[i][1]);
  }
}

MRObject* segmentInit(MRObject* self, MRSelector, MRObject* coder) {
  auto* s = static_cast<LVDXPathCodingSegment*>(self);
  // The type has to be read first, as it decides how many points follow. An unknown type reads no
  // points and still yields a segment, which LVDXPathCodingProxy::decode leaves out.
  s->type = decodeInt(coder, "MVDXPathType");
  for (int i = 0; i < segmentPoints(s->type); ++i) {
    s->points[i] = DXPoint{decodeDouble(coder, kSegmentKeys[i][0]), decodeDouble(coder, kSegmentKeys[i][1])};
  }
  return self;
}

// Called by DXPathApply for the path elements; info is the vector of segments in
// LVDXPathCodingProxy::encode. The points are copied into the segment, so it does not depend on
// the element afterwards.
void pathElement(void* info, const DXPathElement* element) {
  Ref<LVDXPathCodingSegment> s = MRMake<LVDXPathCodingSegment>();
  s->type = element->type;
  for (int i = 0; i < segmentPoints(element->type); ++i) s->points[i] = element->points[i];
  static_cast<std::vector<Ref<MRObject>>*>(info)->emplace_back(s.get());
}

bool isProxy(MRObject* o) { return dynamic_cast<LVCodingProxy*>(o) != nullptr; }

// An element as the archive holds it: its proxy, the object itself, or the
// null object for nil.
Ref<MRObject> archivedElement(MRObject* element) {
  if (!element) return Ref<MRObject>(MRNull::null());
  Ref<MRObject> proxy = LVCodingCreateProxy(element);
  return proxy ? proxy : Ref<MRObject>(element);
}

// An element as decoding gives it back.
MRObject* decodedElement(MRObject* element) {
  if (auto* p = dynamic_cast<LVCodingProxy*>(element)) {
    // The pointer is borrowed from the proxy, so the container that holds the proxy must stay
    // alive until the value has been stored elsewhere. A proxy without a value becomes the null
    // object, which keeps the positions of an array's other elements.
    MRObject* value = p->decodedObject();
    return value ? value : MRNull::null();
  }
  return element;
}

}  // namespace

// The two methods are registered on the base class alone. The subclasses inherit them, and the
// virtual encode and decode select the right behaviour.
MR_DEFINE_CLASS(LVCodingProxy, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeImp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &initWithCoderImp);
})
MR_DEFINE_CLASS(MVMRValueCodingProxy, LVCodingProxy)
MR_DEFINE_CLASS(MVDXColorCodingProxy, LVCodingProxy)
MR_DEFINE_CLASS(MVDXImageCodingProxy, LVCodingProxy)
MR_DEFINE_CLASS(LVDXPathCodingProxy, LVCodingProxy)
MR_DEFINE_CLASS(MVMRArrayCodingProxy, LVCodingProxy)
MR_DEFINE_CLASS(MVMRDictionaryCodingProxy, LVCodingProxy)
MR_DEFINE_CLASS(LVDXPathCodingSegment, MRObject, [](MRClass* cls) {
  // A segment is not an LVCodingProxy, so it needs its own pair of methods.
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &segmentEncode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &segmentInit);
})

void LVCodingProxy::encode(MRObject*) const {}
// A class that does not override this cannot be decoded: initWithCoder: gives nil for it.
bool LVCodingProxy::decode(MRObject*) { return false; }

// --- Boxed geometry ----------------------------------------------------------

bool MVMRValueCodingProxy::initWithObject(MRObject* object) {
  // The value is stored before its class is checked; on false, makeProxy discards the whole proxy.
  value_ = Ref<MRObject>(object);
  return dynamic_cast<MRValue*>(object) != nullptr;
}

namespace {

// All the shapes come in the same class, MRValue, so the type encoding of the box is what tells
// them apart.
ValueKind kindOfValue(const MRValue* v) {
  const char* type = v->objCType();
  if (LVCompareTypeEncoding(type, kLVValueRect)) return kRect;
  if (LVCompareTypeEncoding(type, kLVValuePoint)) return kPoint;
  if (LVCompareTypeEncoding(type, kLVValueSize)) return kSize;
  if (LVCompareTypeEncoding(type, kLVValueTransform)) return kTransform;
  return kUnsupported;
}

}  // namespace

void MVMRValueCodingProxy::encode(MRObject* coder) const {
  auto* v = dynamic_cast<MRValue*>(value_.get());
  if (!v) return;
  const ValueKind kind = kindOfValue(v);
  // The kind is written even after this message, so decoding meets 4, takes the default case and
  // ends with no value.
  if (kind == kUnsupported) MRLog("Lumavis: unable to encode MRValue of type %s", v->objCType());
  encodeInt(coder, kind, "kind");
  if (kind == kTransform) {
    const LVTransform3D t = v->LVTransform3DValue();
    // An identity matrix is stored as its kind alone. Decoding finds no "m11" and keeps the
    // identity it started from.
    if (LVTransform3DIsIdentity_(&t)) return;
  }
  double numbers[16];
  const size_t count = valueNumbers(kind, v, numbers);
  const char* const* keys = valueKeys(kind);
  for (size_t i = 0; i < count; ++i) encodeFloat(coder, numbers[i], keys[i]);
}

// Always returns true: a kind it does not know leaves value_ null but still yields a proxy, which
// decodedElement turns into the null object.
bool MVMRValueCodingProxy::decode(MRObject* coder) {
  const int32_t kind = decodeInt(coder, "kind");
  auto get = [&](const char* name) { return decodeFloat(coder, name); };
  switch (kind) {
    case kPoint: value_ = MRValue::valueWithPoint(DXPoint{get("x"), get("y")}); break;
    case kSize: value_ = MRValue::valueWithSize(DXSize{get("width"), get("height")}); break;
    case kRect: value_ = MRValue::valueWithRect(DXRect{{get("x"), get("y")}, {get("width"), get("height")}}); break;
    case kTransform: {
      LVTransform3D t = LVTransform3DIdentity;
      // One key answers for all sixteen, because encode writes either the complete matrix or none
      // of it.
      if (contains(coder, "m11")) {
        double* m[16] = {&t.m11, &t.m12, &t.m13, &t.m14, &t.m21, &t.m22, &t.m23, &t.m24,
                         &t.m31, &t.m32, &t.m33, &t.m34, &t.m41, &t.m42, &t.m43, &t.m44};
        for (int i = 0; i < 16; ++i) *m[i] = get(kMatrixKeys[i]);
      }
      value_ = MRValue::valueWithLVTransform3D(t);
      break;
    }
    default: value_ = nullptr; break;
  }
  return true;
}

// --- Colours -----------------------------------------------------------------

bool MVDXColorCodingProxy::initWithObject(MRObject* object) {
  auto* color = dynamic_cast<DXColor*>(object);
  if (!color) return false;
  // A pattern colour archives its pattern.
  if (DXColorGetPattern(color)) {
    value_ = Ref<MRObject>(color);
    return true;
  }
  // decode uses the same colour space, so the archive needs only the four numbers and no record of
  // the space.
  DXColorSpace* generic = LVGetColorSpace(5);
  double rgba[4] = {0, 0, 0, 1};
  LV_DXColorGetRGBComponents(color, generic, rgba);
  Ref<DXColor> converted = DXColorCreate(generic, rgba);
  // Failing here makes LVCodingCreateProxy put the null object in the archive in the colour's
  // place.
  if (!converted) return false;
  value_ = converted;
  return true;
}

void MVDXColorCodingProxy::encode(MRObject* coder) const {
  auto* color = dynamic_cast<DXColor*>(value_.get());
  if (!color) return;
  if (DXPattern* pattern = DXColorGetPattern(color)) {
    // Goes through the coder addition, not straight to the archiver, so the pattern gets a proxy
    // of its own. None of the r, g, b and a keys is written in this form.
    LVCoderEncodeObjectForKey(coder, pattern, key("DXColorPattern").get(), false);
    return;
  }
  // The reads below go up to c[3], so a colour with fewer than four components writes nothing.
  if (DXColorGetNumberOfComponents(color) < 4) return;
  const double* c = DXColorGetComponents(color);
  encodeFloat(coder, c[0], "r");
  encodeFloat(coder, c[1], "g");
  encodeFloat(coder, c[2], "b");
  encodeFloat(coder, c[3], "a");
}

bool MVDXColorCodingProxy::decode(MRObject* coder) {
  // The presence of this key tells the two archived forms apart, so it is tested before any
  // component is read.
  if (contains(coder, "DXColorPattern")) {
    // A pattern that did not decode gives no colour.
    Ref<MRObject> pattern = LVCoderDecodeObjectForKey(coder, key("DXColorPattern").get());
    auto* p = dynamic_cast<DXPattern*>(pattern.get());
    value_ = p ? LV_DXPatternColorCreate(p) : nullptr;
    return value_ != nullptr;
  }
  const double rgba[4] = {decodeFloat(coder, "r"), decodeFloat(coder, "g"), decodeFloat(coder, "b"),
                          decodeFloat(coder, "a")};
  value_ = DXColorCreate(LVGetColorSpace(5), rgba);
  return value_ != nullptr;
}

// --- Images ------------------------------------------------------------------

bool MVDXImageCodingProxy::initWithObject(MRObject* object) {
  value_ = Ref<MRObject>(object);
  return dynamic_cast<DXImage*>(object) != nullptr;
}

void MVDXImageCodingProxy::encode(MRObject* coder) const {
  auto* image = dynamic_cast<DXImage*>(value_.get());
  if (!image) return;
  Ref<MRMutableData> data = MRMutableData::data();
  Ref<DXImageDestination> destination = DXImageDestinationCreateWithData(data.get(), LVCodingImageFormat, 1, nullptr);
  if (!destination) return;
  DXImageDestinationAddImage(destination.get(), image, nullptr);
  // Finalizing has to succeed before data is stored. On failure the "data" key is left out, and
  // decoding such a proxy returns false.
  if (!DXImageDestinationFinalize(destination.get())) return;
  encodeObject(coder, data.get(), "data");
}

bool MVDXImageCodingProxy::decode(MRObject* coder) {
  // Built on the first decode and shared by the later ones. The leak is deliberate in effect: the
  // dictionary has to last as long as the static pointer to it.
  static const MRDictionary* const options = [] {
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    d->setObject(MRNumber::trueValue(), key(kDXImageSourceShouldCache).get());
    d->setObject(MRNumber::trueValue(), key("kDXImageSourceShouldPreferRGB32").get());
    return static_cast<MRDictionary*>(d.leak());
  }();
  Ref<MRObject> data = decodeObject(coder, "data");
  auto* bytes = dynamic_cast<MRData*>(data.get());
  if (!bytes) return false;
  // The image source bounds what a picture may decode to.
  Ref<DXImageSource> source = DXImageSourceCreateWithData(bytes, options);
  // Only the picture at index 0 is read, matching the single one that encode adds.
  Ref<DXImage> image = source ? DXImageSourceCreateImageAtIndex(source.get(), 0, nullptr) : nullptr;
  if (!image) return false;
  value_ = image;
  return true;
}

// --- Paths -------------------------------------------------------------------

bool LVDXPathCodingProxy::initWithObject(MRObject* object) {
  value_ = Ref<MRObject>(object);
  return dynamic_cast<DXPath*>(object) != nullptr;
}

void LVDXPathCodingProxy::encode(MRObject* coder) const {
  auto* path = dynamic_cast<DXPath*>(value_.get());
  if (!path) return;
  std::vector<Ref<MRObject>> segments;
  DXPathApply(path, &segments, &pathElement);
  std::vector<MRObject*> raw;
  // raw merely borrows; segments owns the objects and has to outlive the creation of the array.
  for (auto& s : segments) raw.push_back(s.get());
  Ref<MRArray> array = MRArray::arrayWithObjects(raw.data(), raw.size());
  encodeObject(coder, array.get(), "MVDXPathSegments");
}

bool LVDXPathCodingProxy::decode(MRObject* coder) {
  Ref<MRObject> decoded = decodeObject(coder, "MVDXPathSegments");
  auto* segments = dynamic_cast<MRArray*>(decoded.get());
  // A missing array is a failure, whereas an empty one gives an empty path and true.
  if (!segments) return false;
  Ref<DXPath> path = DXPathCreateMutable();
  // Set by the first move that is kept and never cleared, not even by a close. For line, move,
  // line, close, line, only the first line is dropped.
  bool open = false;
  for (MRObject* o : *segments) {
    auto* s = dynamic_cast<LVDXPathCodingSegment*>(o);
    if (!s) continue;
    const int n = segmentPoints(s->type);
    // A close has no points, so the loop does not run and it counts as finite; an unknown type,
    // with -1, does not.
    bool finite = n >= 0;
    for (int i = 0; i < n; ++i) finite = finite && std::isfinite(s->points[i].x) && std::isfinite(s->points[i].y);
    // Segments of no known type, with points that are not finite, or that
    // need a current point before there is one, are left out.
    if (!finite || (s->type != kDXPathElementMoveToPoint && !open)) continue;
    const DXPoint* p = s->points;
    switch (s->type) {
      case kDXPathElementMoveToPoint: DXPathMoveToPoint(path.get(), nullptr, p[0].x, p[0].y); open = true; break;
      case kDXPathElementAddLineToPoint: DXPathAddLineToPoint(path.get(), nullptr, p[0].x, p[0].y); break;
      case kDXPathElementAddQuadCurveToPoint:
        DXPathAddQuadCurveToPoint(path.get(), nullptr, p[0].x, p[0].y, p[1].x, p[1].y);
        break;
      case kDXPathElementAddCurveToPoint:
        DXPathAddCurveToPoint(path.get(), nullptr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case kDXPathElementCloseSubpath: DXPathCloseSubpath(path.get()); break;
      default: break;
    }
  }
  value_ = path;
  return true;
}

// --- Containers --------------------------------------------------------------

bool MVMRArrayCodingProxy::initWithObject(MRObject* object) {
  value_ = Ref<MRObject>(object);
  return dynamic_cast<MRArray*>(object) != nullptr;
}

void MVMRArrayCodingProxy::encode(MRObject* coder) const {
  auto* array = dynamic_cast<MRArray*>(value_.get());
  if (!array) return;
  // kept owns the proxies while raw borrows them. When kept grows it moves its Refs, but the
  // objects they point to stay where they are, so the pointers in raw remain valid.
  std::vector<Ref<MRObject>> kept;
  std::vector<MRObject*> raw;
  for (MRObject* element : *array) {
    kept.push_back(archivedElement(element));
    raw.push_back(kept.back().get());
  }
  Ref<MRArray> archived = MRArray::arrayWithObjects(raw.data(), raw.size());
  encodeObject(coder, archived.get(), "array");
}

bool MVMRArrayCodingProxy::decode(MRObject* coder) {
  Ref<MRObject> decoded = decodeObject(coder, "array");
  auto* array = dynamic_cast<MRArray*>(decoded.get());
  if (!array) return false;
  std::vector<MRObject*> raw;
  // The unwrapped values belong to proxies inside decoded, which lives until this function
  // returns, after the new array has been made.
  for (MRObject* element : *array) raw.push_back(decodedElement(element));
  value_ = MRArray::arrayWithObjects(raw.data(), raw.size());
  return true;
}

bool MVMRDictionaryCodingProxy::initWithObject(MRObject* object) {
  value_ = Ref<MRObject>(object);
  return dynamic_cast<MRDictionary*>(object) != nullptr;
}

void MVMRDictionaryCodingProxy::encode(MRObject* coder) const {
  auto* dictionary = dynamic_cast<MRDictionary*>(value_.get());
  if (!dictionary) return;
  Ref<MRMutableDictionary> archived = MRMutableDictionary::dictionary();
  dictionary->forEach([&](const void* k, MRObject* value) {
    // Only the values are wrapped; the keys are archived as they are.
    Ref<MRObject> element = archivedElement(value);
    archived->setObject(element.get(), static_cast<const MRObject*>(k));
  });
  encodeObject(coder, archived.get(), "dict");
}

bool MVMRDictionaryCodingProxy::decode(MRObject* coder) {
  Ref<MRObject> decoded = decodeObject(coder, "dict");
  auto* dictionary = dynamic_cast<MRDictionary*>(decoded.get());
  if (!dictionary) return false;
  Ref<MRMutableDictionary> restored = MRMutableDictionary::dictionary();
  dictionary->forEach([&](const void* k, MRObject* value) {
    restored->setObject(decodedElement(value), static_cast<const MRObject*>(k));
  });
  // The entries were gathered in a mutable dictionary, and value_ receives a plain MRDictionary
  // made from it.
  value_ = MRDictionary::dictionaryWithDictionary(restored.get());
  return true;
}

// --- Choosing a proxy --------------------------------------------------------

namespace {

template <class P>
Ref<MRObject> makeProxy(MRObject* object) {
  Ref<P> proxy = MRMake<P>();
  // A null result means the object did not suit the proxy. LVCodingCreateProxy answers that with
  // the null object, not by archiving the object itself.
  if (!proxy->initWithObject(object)) return nullptr;
  return proxy;
}

// Values the keyed archiver stores as themselves.
bool archivedNatively(MRObject* object) {
  // Tested ahead of MRValue in LVCodingCreateProxy, so a number is stored directly even if it also
  // counts as a boxed value.
  return dynamic_cast<MRString*>(object) || dynamic_cast<MRNumber*>(object) || dynamic_cast<MRData*>(object) ||
         dynamic_cast<MRNull*>(object);
}

}  // namespace

// The result has three meanings: a null Ref says to archive the object as itself, a proxy is
// archived in its place, and the null object marks something that cannot be archived. Callers test
// only for the null Ref.
Ref<MRObject> LVCodingCreateProxy(MRObject* object) {
  // The second round exists for backing stores: the first swaps the store for its image, and the
  // next wraps that image like any other.
  for (int round = 0; round < 2 && object; ++round) {
    if (isProxy(object) || archivedNatively(object)) return nullptr;
    if (auto* v = dynamic_cast<MRValue*>(object)) return makeProxy<MVMRValueCodingProxy>(v);
    Ref<MRObject> proxy;
    if (dynamic_cast<DXColor*>(object)) {
      proxy = makeProxy<MVDXColorCodingProxy>(object);
    } else if (dynamic_cast<DXImage*>(object)) {
      proxy = makeProxy<MVDXImageCodingProxy>(object);
    } else if (dynamic_cast<DXPattern*>(object)) {
      proxy = makeProxy<LVDXPatternCodingProxy>(object);
    } else if (dynamic_cast<DXPath*>(object)) {
      proxy = makeProxy<LVDXPathCodingProxy>(object);
    } else if (dynamic_cast<MRArray*>(object)) {
      proxy = makeProxy<MVMRArrayCodingProxy>(object);
    } else if (dynamic_cast<MRDictionary*>(object)) {
      proxy = makeProxy<MVMRDictionaryCodingProxy>(object);
    } else if (LVBackingStoreIsBackingStore(object)) {
      // Unless the encoding of backing stores is switched on and the store has an image, the
      // archive holds a null for it.
      if (LVEncodingBackingStores()) {
        if (DXImage* image = LVBackingStoreGetDXImage(static_cast<LVBackingStore*>(object))) {
          object = image;
          continue;
        }
      }
      return Ref<MRObject>(MRNull::null());
    } else if (object->respondsToSelector(MR_SELECTOR("encodeWithCoder:"))) {
      return nullptr;
    }
    if (proxy) return proxy;
    // A colour that would not convert, or anything that cannot archive
    // itself, is a null in the archive.
    return Ref<MRObject>(MRNull::null());
  }
  // A null object arrives here without entering the loop, and the caller then passes null on to
  // the archiver.
  return nullptr;
}
