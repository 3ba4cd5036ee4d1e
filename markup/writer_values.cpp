// The markup type names and contents of base values, boxed geometry and
// 2D-graphics values, for objects that do not describe themselves.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "layer/model/value_type.h"
#include "markup/writer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/image_source.h"
#include "platform/dizuzi/path.h"
#include "platform/dizuzi/pdf_document.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/message.h"
#include "toolkit/color.h"
#include "toolkit/transform_decompose.h"
#include "toolkit/value_string.h"

namespace {

// Turns base values, boxed geometry and 2D-graphics objects into the type names and content text
// of their elements. A thread-local class cache sorts an object into a kind, and the type, leaf
// and content functions each switch on that kind. An object's own LVMLType and
// encodeWithLVMLWriter: come before the built-in answers. LVMLWriterValueText does the same for
// raw values by code, so its texts and precision have to stay in step with
// LVMLWriterEncodeContent, or a value would be written differently boxed and unboxed.
constexpr double kDegrees = 57.29577951308232;

enum class Kind { Null, String, Number, Array, Dictionary, URL, Rect, Point, Size, Transform, Value, Color, Resource, Path, Other };

// The kind an object's C++ class gives (Value for every boxed value).
Kind classKind(MRObject* object) {
  // The tests run from specific to general: MRNumber comes before MRValue so that a number keeps
  // its own kind even where its class derives from MRValue.
  if (dynamic_cast<MRNull*>(object)) return Kind::Null;
  if (dynamic_cast<MRString*>(object)) return Kind::String;
  if (dynamic_cast<MRNumber*>(object)) return Kind::Number;
  if (dynamic_cast<MRArray*>(object)) return Kind::Array;
  if (dynamic_cast<MRDictionary*>(object)) return Kind::Dictionary;
  if (dynamic_cast<MRURL*>(object)) return Kind::URL;
  if (dynamic_cast<MRValue*>(object)) return Kind::Value;
  if (dynamic_cast<DXColor*>(object)) return Kind::Color;
  if (dynamic_cast<DXImage*>(object) || dynamic_cast<DXImageSource*>(object) || dynamic_cast<DXPDFDocument*>(object)) {
    return Kind::Resource;
  }
  if (dynamic_cast<DXPath*>(object)) return Kind::Path;
  return Kind::Other;
}

// Refines classKind for boxed values by their type encoding. *value is set just for boxed values,
// so callers may use it in the Rect, Point, Size, Transform and Value cases and nowhere else. A
// null object counts as Null, like an MRNull.
Kind kindOf(MRObject* object, const MRValue** value) {
  if (!object) return Kind::Null;
  // The class's kind, remembered for the few classes a document meets
  // most (objects of one class record are of one C++ class).
  struct Slot {
    const MRClass* cls = nullptr;
    Kind kind = Kind::Other;
  };
  // Thread-local, so lookups need no lock and threads don't overwrite each other's slots.
  thread_local Slot slots[16];
  const MRClass* cls = object->isa();
  // The slot comes from address bits 4 to 7: a class record at 0x1230 takes slot 3, and so does
  // one at 0x1330. Such classes replace each other on the next line, which costs a new
  // classification but gives no wrong answer, as the full pointer is compared.
  Slot& slot = slots[(reinterpret_cast<uintptr_t>(cls) >> 4) & 15];
  if (slot.cls != cls) slot = Slot{cls, classKind(object)};
  // Kind::Value is as far as the cache can go: two boxes of one class can hold a rect and a point,
  // so the encoding is read again for each object.
  if (slot.kind != Kind::Value) return slot.kind;
  auto* v = static_cast<MRValue*>(object);
  *value = v;
  const char* type = v->objCType();
  if (LVCompareTypeEncoding(type, kLVValueRect)) return Kind::Rect;
  if (LVCompareTypeEncoding(type, kLVValuePoint)) return Kind::Point;
  if (LVCompareTypeEncoding(type, kLVValueSize)) return Kind::Size;
  if (LVCompareTypeEncoding(type, kLVValueTransform)) return Kind::Transform;
  return Kind::Value;
}

// The numbers' text as the element's content (none when a number does not
// fit its share of the text).
void setNumbers(LVMLWriter* writer, const double* values, size_t count, double precision) {
  // Kept between calls for its capacity, hence the clear before appending.
  thread_local std::string text;
  text.clear();
  if (LVAppendDoubleArrayText(&text, values, count, precision)) writer->setContentText(text);
}

// Three %g numbers of at most 13 characters each, plus the short function names used here, stay
// well within the buffer; a longer format would be cut by snprintf. Formats that use fewer numbers
// ignore the extra arguments.
void appendFormat(std::string* out, const char* format, double a, double b = 0, double c = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  *out += buffer;
}

// Appends the text of up to four numbers at the default precision; false,
// having appended nothing, when a number does not fit its share.
bool appendNumbers(std::string* out, const double* values, size_t count) {
  // Room for four numbers of 32 characters; a count above 4 would need a larger buffer.
  char text[4 * 32];
  const char* end = LVWriteDoubleArrayText(text, values, count, 1e-6);
  if (!end) return false;
  out->append(text, static_cast<size_t>(end - text));
  return true;
}

// The tolerance keeps rounding noise from the decomposition out of the text: a translation of 1e-9
// is treated as 0 and its function is left out.
bool differs(double value, double neutral) { return std::fabs(value - neutral) >= 1e-6; }

struct PathText {
  std::string text;
};

// Callback for DXPathApply; info is the PathText being filled. Operands come before their
// operator, so a move to (0, 0), a line to (10, 0) and a close give "0 0 m 10 0 l h".
void pathElement(void* info, const DXPathElement* element) {
  auto* out = &static_cast<PathText*>(info)->text;
  int points = 0;
  // The close operator is the default because it has no points; the other cases replace both
  // letter and count.
  char letter = 'h';
  switch (element->type) {
    case kDXPathElementMoveToPoint: points = 1; letter = 'm'; break;
    case kDXPathElementAddLineToPoint: points = 1; letter = 'l'; break;
    case kDXPathElementAddQuadCurveToPoint: points = 2; letter = 'q'; break;
    case kDXPathElementAddCurveToPoint: points = 3; letter = 'c'; break;
    case kDXPathElementCloseSubpath: break;
  }
  if (!out->empty()) *out += ' ';
  if (points > 0) {
    // Large enough for the three points of a cubic curve, the most an element has here.
    double values[6];
    for (int i = 0; i < points; ++i) {
      values[2 * i] = element->points[i].x;
      values[2 * i + 1] = element->points[i].y;
    }
    LVAppendDoubleArrayText(out, values, static_cast<size_t>(2 * points), 1e-6);
    *out += ' ';
  }
  *out += letter;
}

}  // namespace

// Prefers readable functions and falls back to the matrix when the transform can't be decomposed
// or its perspective has an x, y or w part that a single perspective() can't express. The
// functions follow a fixed order, perspective first and scale last, since transforms don't
// commute. Parts at their neutral value are left out, so the identity gives an empty string.
std::string LVMLWriterTransformText(const LVTransform3D& t) {
  LVTransform3DDecomposition d;
  if (LVTransform3DDecompose(&t, &d, false) && std::fabs(d.perspective[0]) < 1e-6 &&
      std::fabs(d.perspective[1]) < 1e-6 && std::fabs(d.perspective[3] - 1) < 1e-6) {
    std::string out;
    // Compared with exactly 0, not through differs, because ordinary perspective terms are small:
    // -0.002 gives perspective(500). The test also guards the division.
    if (d.perspective[2] != 0) appendFormat(&out, "perspective(%g) ", -1 / d.perspective[2]);
    if (differs(d.translation[0], 0) || differs(d.translation[1], 0) || differs(d.translation[2], 0)) {
      appendFormat(&out, "translate(%g, %g, %g) ", d.translation[0], d.translation[1], d.translation[2]);
    }
    // The decomposition's angles are in radians; 1.570796 is printed as rotate(90deg). The z axis
    // is the default, so the y and x rotations below name their axis.
    if (differs(d.rotation[2], 0)) appendFormat(&out, "rotate(%gdeg) ", d.rotation[2] * kDegrees);
    if (differs(d.rotation[1], 0)) appendFormat(&out, "rotate(%gdeg, 0, 1, 0) ", d.rotation[1] * kDegrees);
    if (differs(d.rotation[0], 0)) appendFormat(&out, "rotate(%gdeg, 1, 0, 0) ", d.rotation[0] * kDegrees);
    if (differs(d.skew[2], 0)) appendFormat(&out, "shearYZ(%gdeg) ", d.skew[2] * kDegrees);
    if (differs(d.skew[1], 0)) appendFormat(&out, "shearXZ(%gdeg) ", d.skew[1] * kDegrees);
    if (differs(d.skew[0], 0)) appendFormat(&out, "shearXY(%gdeg) ", d.skew[0] * kDegrees);
    if (differs(d.scale[0], 1) || differs(d.scale[1], 1) || differs(d.scale[2], 1)) {
      // Equal factors shorten to one number: (2, 2, 2) gives scale(2), while (2, 2, 1) needs all
      // three.
      if (!differs(d.scale[0], d.scale[1]) && !differs(d.scale[0], d.scale[2])) {
        appendFormat(&out, "scale(%g) ", d.scale[0]);
      } else {
        appendFormat(&out, "scale(%g, %g, %g) ", d.scale[0], d.scale[1], d.scale[2]);
      }
    }
    // Each function is appended with a trailing space as separator; the last one is dropped.
    if (!out.empty()) out.pop_back();
    return out;
  }
  const double m[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                        t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
  std::string out = "matrix(";
  LVAppendDoubleArrayText(&out, m, 16, 1e-6);
  return out + ")";
}

// Looks for the name in three steps: a string answered by LVMLType, the class name of an object
// that encodes itself, then the built-in name of its kind. An LVMLType answer that isn't a string
// falls through to the next step. A null object answers no selector and ends up as "null".
std::string_view LVMLWriterTypeText(MRObject* object, Ref<MRString>* held, bool* encodesItself) {
  static const MRSelector typeSel = MR_SELECTOR("LVMLType");
  static const MRSelector encodeSel = MR_SELECTOR("encodeWithLVMLWriter:");
  const bool encodes = object && object->respondsToSelector(encodeSel);
  if (encodesItself) *encodesItself = encodes;
  if (object && object->respondsToSelector(typeSel)) {
    if (auto* s = dynamic_cast<MRString*>(MRSend<MRObject*>(object, typeSel))) {
      *held = Ref<MRString>(s);
      return s->UTF8String();
    }
  }
  // An object that writes its own content and names no type (a layer, an
  // animation) is no base value: its class names it.
  if (encodes) return MRStringFromClass(object->isa());
  const MRValue* value = nullptr;
  switch (kindOf(object, &value)) {
    case Kind::Null: return "null";
    case Kind::String: return "string";
    case Kind::Number: {
      const double v = static_cast<MRNumber*>(object)->doubleValue();
      // 3.0 is an "integer" and 2.5 a "real", whatever type the number was made from. Infinity
      // equals its own floor, so isfinite is needed to make it "real".
      return std::isfinite(v) && v == std::floor(v) ? "integer" : "real";
    }
    case Kind::Array: return "MRArray";
    case Kind::Dictionary: return "MRDictionary";
    case Kind::URL: return "MRURL";
    case Kind::Rect: return "DXRect";
    case Kind::Point: return "DXPoint";
    case Kind::Size: return "DXSize";
    case Kind::Transform: return "LVTransform3D";
    case Kind::Value: return "MRValue";
    case Kind::Color: return "DXColor";
    case Kind::Resource:
      // One kind stands for three classes, so the class is tested again for its name.
      return dynamic_cast<DXImage*>(object) ? "DXImage" : dynamic_cast<DXImageSource*>(object) ? "DXImageSource"
                                                                                               : "DXPDFDocument";
    case Kind::Path: return "DXPath";
    case Kind::Other: return MRStringFromClass(object->isa());
  }
  return {};
}

Ref<MRString> LVMLWriterTypeOf(MRObject* object) {
  Ref<MRString> held;
  const std::string_view text = LVMLWriterTypeText(object, &held);
  if (held) return held;
  // Copied into a std::string first, because a string_view doesn't promise the terminating zero
  // this call needs.
  return MRString::stringWithUTF8String(std::string(text).c_str());
}

// The visitor passes the code as a compile-time constant, so each instance reads value as the C
// type of that code; value must point to such an object. Check the result for null before
// *hasText, which starts out true and stays so for codes no branch handles.
const char* LVMLWriterValueText(int code, const void* value, std::string* text, bool* hasText) {
  *hasText = true;
  const char* type = nullptr;
  LVVisitValueType(code, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    using T = LVValueCType<kCode>;
    const T& v = *static_cast<const T*>(value);
    if constexpr (LVValueTypeIsScalar(kCode)) {
      const double d = static_cast<double>(v);
      type = std::isfinite(d) && d == std::floor(d) ? "integer" : "real";
      *hasText = appendNumbers(text, &d, 1);
    } else if constexpr (kCode == kLVValuePoint) {
      const double p[2] = {v.x, v.y};
      type = "DXPoint";
      *hasText = appendNumbers(text, p, 2);
    } else if constexpr (kCode == kLVValueSize) {
      const double p[2] = {v.width, v.height};
      type = "DXSize";
      *hasText = appendNumbers(text, p, 2);
    } else if constexpr (kCode == kLVValueRect) {
      const double p[4] = {v.origin.x, v.origin.y, v.size.width, v.size.height};
      type = "DXRect";
      *hasText = appendNumbers(text, p, 4);
    } else if constexpr (kCode == kLVValueTransform) {
      type = "LVTransform3D";
      *text += LVMLWriterTransformText(v);
    }
  });
  return type;
}

// Goes by the C++ class alone and doesn't ask whether the object describes itself. New kinds fall
// into the default and count as leaves, so one that holds elements or needs a URL from the writer
// must be listed with the exceptions.
bool LVMLWriterIsLeafValue(MRObject* object) {
  const MRValue* value = nullptr;
  switch (kindOf(object, &value)) {
    case Kind::Array:
    case Kind::Dictionary:
    case Kind::Resource:
    case Kind::Other:
      return false;
    default:
      return true;
  }
}

void LVMLWriterEncodeContent(LVMLWriter* writer, MRObject* object, bool encodesItself) {
  static const MRSelector encodeSel = MR_SELECTOR("encodeWithLVMLWriter:");
  // The object must not be null here; LVMLWriterTypeText reports false for null.
  if (encodesItself) {
    MRSend<void>(object, encodeSel, static_cast<MRObject*>(writer));
    return;
  }
  const MRValue* value = nullptr;
  switch (kindOf(object, &value)) {
    // These get an element with a type but no content.
    case Kind::Null:
    case Kind::Value:
    case Kind::Other:
      return;
    case Kind::String:
      writer->setContentText(static_cast<MRString*>(object)->UTF8String());
      return;
    case Kind::Number: {
      const double v = static_cast<MRNumber*>(object)->doubleValue();
      setNumbers(writer, &v, 1, 1e-6);
      return;
    }
    case Kind::Array:
      for (MRObject* element : *static_cast<MRArray*>(object)) writer->encodeObject(element);
      return;
    case Kind::Dictionary: {
      auto* dictionary = static_cast<MRDictionary*>(object);
      // Sorted so that the output doesn't depend on the dictionary's own order.
      Ref<MRArray> keys = dictionary->allKeys()->sortedArrayUsingCompare();
      for (MRObject* key : *keys) {
        auto* k = dynamic_cast<MRString*>(key);
        // Property elements are named by strings, so entries with other keys are left out. The
        // skip comes before beginPropertyElement, which keeps begin and end paired.
        if (!k) continue;
        writer->beginPropertyElement(k);
        writer->encodeObject(dictionary->objectForKey(k));
        writer->endElement();
      }
      return;
    }
    case Kind::URL:
      writer->setElementContent(static_cast<MRURL*>(object)->relativeString());
      return;
    case Kind::Rect: {
      const DXRect r = value->rectValue();
      const double v[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
      setNumbers(writer, v, 4, 1e-6);
      return;
    }
    case Kind::Point: {
      const DXPoint p = value->pointValue();
      const double v[2] = {p.x, p.y};
      setNumbers(writer, v, 2, 1e-6);
      return;
    }
    case Kind::Size: {
      const DXSize s = value->sizeValue();
      const double v[2] = {s.width, s.height};
      setNumbers(writer, v, 2, 1e-6);
      return;
    }
    case Kind::Transform: {
      writer->setContentText(LVMLWriterTransformText(value->LVTransform3DValue()));
      return;
    }
    case Kind::Color:
      LVMLWriterEncodeDXColor(writer, static_cast<DXColor*>(object));
      return;
    case Kind::Resource: {
      Ref<MRString> url = writer->URLStringForResource(object);
      // Without a URL the element keeps its type and gets no source attribute.
      if (url) writer->setAttributeText(kLVMLWriterSrc, url->UTF8String());
      return;
    }
    case Kind::Path: {
      PathText text;
      DXPathApply(static_cast<DXPath*>(object), &text, &pathElement);
      writer->setContentText(text.text);
      return;
    }
  }
}

// Colour components are converted once per cached colour; later uses take the texts from the
// writer's entry. A colour of 1, 0.5, 0 at alpha 0.5 gives the content "1 0.5 0" and an opacity of
// 0.5.
void LVMLWriterEncodeDXColor(LVMLWriter* writer, DXColor* color) {
  if (!writer || !color) return;
  const LVMLWriter::ColorText* texts = writer->writtenColor(color);
  if (!texts) {
    double rgba[4] = {0, 0, 0, 1};
    LV_DXColorGetRGBComponents(color, LVGetColorSpace(6), rgba);
    LVMLWriter::ColorText* entry = writer->newColorEntry(color);
    // The entry may have served another colour before, and the calls below append, so old text has
    // to go first.
    entry->opacity.clear();
    entry->text.clear();
    // At alpha 1 the && stops before any text is made, and no opacity attribute is written.
    entry->has_opacity = rgba[3] != 1 && LVAppendDoubleArrayText(&entry->opacity, &rgba[3], 1, 0.001);
    entry->has_text = LVAppendDoubleArrayText(&entry->text, rgba, 3, 0.001);
    texts = entry;
  }
  if (texts->has_opacity) writer->setAttributeText("opacity", texts->opacity);
  if (texts->has_text) writer->setContentText(texts->text);
}
