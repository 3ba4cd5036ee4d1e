// The C-object reader's types: one process-wide table of 26 built-in
// types, looked up by name, and the starts and ends of the kinds that make
// layer C API objects.
#include "markup/bq_reader.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "helvin/LVBQ.h"
#include "markup/value_syntax.h"
#include "markup/value_types.h"
#include "platform/boquel/type_registry.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/font.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/path.h"
#include "platform/dizuzi/pdf_document.h"
#include "platform/razador/dictionary.h"

namespace LVML {

// Turns markup elements into base-library values and layer C API objects. Simple types carry plain
// start and end functions, which the two forwarding methods call when present, while object types
// override the methods and route properties to their setters. Either way the finished value is
// left in the State. A context finds types by name in one shared table, built on first use, and
// decides by base-library type id whether a found value fits where another type is needed.
void LVBQType::start(Context* context, State* state, Attribute* attributes) {
  if (start_) start_(context, state, attributes);
}

// A type without an end function, such as an array or image, has its text ignored here.
void LVBQType::end(Context* context, State* state, char* text, size_t length) {
  if (end_) end_(context, state, text, length);
}

namespace {

// For objects from Create functions: the state must hold its own reference, since the one passed
// in is given up here. Null is allowed and sets a null value. Objects from Get functions go to
// set_value directly, as releasing them would drop a reference this code does not own.
void take_owned(State* state, BQTypeRef object) {
  state->set_value(object);
  if (object) BQRelease(object);
}

// The caller releases the result, and checks it for null first.
BQStringRef new_string(const char* text) { return BQStringCreateWithCString(text, kBQStringEncodingUTF8); }

// Object types: layers and animations of one kind, filters, dictionaries.
// A layer or animation type makes its object of its kind and reads and
// sets the properties of its family.
class KindType : public LVBQType {
 public:
  // The functions that differ between layers and animations. One KindType class serves both, so a
  // new kind in a family needs only a table entry with its constant.
  struct Family {
    BQTypeID (*type_id)();
    BQTypeRef (*create)(BQStringRef kind);
    Type* (*property_type)(LVAtom key);
    void (*set_property)(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value);
    bool (*set_property_from_text)(Context* context, BQTypeRef object, LVAtom key, const char* text);
  };
  // Start and end functions are null because start is overridden below and the inherited end then
  // does nothing.
  KindType(const char* type_name, LVBQConstant kind, const Family& family)
      : LVBQType(type_name, family.type_id(), nullptr, nullptr), kind_(kind), family_(family) {}
  void start(Context*, State* state, Attribute*) override {
    take_owned(state, family_.create(LVBQGetConstant(kind_)));
    state->name = state_object;
  }
  Type* property_type(Context*, BQTypeRef, LVAtom key) override { return family_.property_type(key); }
  void set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) override {
    family_.set_property(context, object, key, value);
  }
  bool set_property_from_text(Context* context, BQTypeRef object, LVAtom key, const char* text) override {
    return family_.set_property_from_text(context, object, key, text);
  }

 private:
  LVBQConstant kind_;
  Family family_;
};

// The return type is spelled out because a captureless lambda converts to the create pointer only
// when the signatures match, and LVBQLayerCreate returns its own reference type.
const KindType::Family kLayers = {LVBQLayerGetTypeID, [](BQStringRef kind) -> BQTypeRef { return LVBQLayerCreate(kind); },
                                  layer_property_type, layer_set_property, layer_set_property_from_text};
const KindType::Family kAnimations = {LVBQAnimationGetTypeID,
                                      [](BQStringRef kind) -> BQTypeRef { return LVBQAnimationCreate(kind); },
                                      animation_property_type, animation_set_property,
                                      animation_set_property_from_text};

// Separate from KindType because a filter cannot be made from the type alone: its kind comes from
// the element's "filter" attribute.
class FilterType : public LVBQType {
 public:
  FilterType() : LVBQType("LVFilter", LVBQFilterGetTypeID(), nullptr, nullptr) {}
  void start(Context* context, State* state, Attribute* attributes) override {
    if (const char* name = memq_(attributes, "filter", true)) {
      BQStringRef type = new_string(name);
      LVBQFilterRef filter = type ? LVBQFilterCreate(type) : nullptr;
      if (type) BQRelease(type);
      if (filter) {
        take_owned(state, filter);
      } else {
        context->error("Unable to create filter: %s", name);
      }
    } else {
      context->error("Filter name not specified");
    }
    // Reached after both errors too, so the state is named an object even when no filter was made.
    state->name = state_object;
  }
  Type* property_type(Context*, BQTypeRef, LVAtom key) override { return filter_property_type(key); }
  void set_property(Context*, BQTypeRef object, LVAtom key, BQTypeRef value) override {
    LVBQFilterSetValue(static_cast<LVBQFilterRef>(const_cast<void*>(object)), LVAtomGetString(key), value);
  }
};

class DictionaryType : public LVBQType {
 public:
  DictionaryType() : LVBQType("MRDictionary", BQDictionaryGetTypeID(), dictionary_start, nullptr) {}
  void set_property(Context*, BQTypeRef object, LVAtom key, BQTypeRef value) override {
    BQStringRef name = LVAtomGetString(key);
    auto* dictionary = static_cast<BQMutableDictionaryRef>(const_cast<void*>(object));
    // Entries are stored under the atom's string; a key that has none is skipped.
    if (name) BQDictionarySetValue(dictionary, name, value);
  }
};

// ---- Ends of the leaf kinds of this reader ----------------------------------------

void vector_value(State* state, size_t count, const double* values) {
  take_owned(state, LVBQVectorCreate(count, values));
}

// Points have no object of their own here: x 3, y 4 becomes the vector [3, 4]. The parser returns
// where it stopped, and check_trailer looks at what is left.
void point_end(Context* context, State* state, char* text, size_t) {
  DXPoint p;
  check_trailer(context, parse_point(&p, text));
  const double values[] = {p.x, p.y};
  vector_value(state, 2, values);
}

// Width comes first, then height. The result has the same type id as a point, so check_type
// accepts one for the other.
void size_end(Context* context, State* state, char* text, size_t) {
  DXSize s;
  check_trailer(context, parse_size(&s, text));
  const double values[] = {s.width, s.height};
  vector_value(state, 2, values);
}

void rect_end(Context* context, State* state, char* text, size_t) {
  DXRect r;
  check_trailer(context, parse_rect(&r, text));
  take_owned(state, LVBQVectorCreateRect(r));
}

void transform_end(Context* context, State* state, char* text, size_t) {
  LVTransform3D m;
  parse_transform(context, text, &m);
  // Row by row: m12 lands at index 1, m21 at 4 and m41 at 12. Readers of the vector depend on this
  // order.
  const double values[] = {m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                           m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
  vector_value(state, 16, values);
}

void timing_function_end(Context* context, State* state, char* text, size_t length) {
  trim_whitespace(&text, &length);
  const char c = text[0];
  // The first character after trimming picks the form: "linear" goes to the lookup by name, while
  // ".42" or "-1" is read as numbers. Empty text also takes the number path.
  if (c && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+') {
    BQStringRef name = new_string(text);
    LVBQTimingFunctionRef function = name ? LVBQTimingFunctionGetFunctionWithName(name) : nullptr;
    if (name) BQRelease(name);
    if (function) {
      // Not take_owned: this function came from a Get call, so there is no reference to give up.
      state->set_value(function);
    } else {
      context->error("Unknown timing function: %s", text);
    }
    return;
  }
  const char* p = text;
  float points[4];
  // Each call moves p past the number it read, so the order in the text is the order of the
  // control values: 0.25, 0.1, 0.25, 1 fill points[0] to points[3]. Afterwards p marks the
  // trailer.
  for (float& v : points) v = float(parse_float(p, &p, true));
  take_owned(state, LVBQTimingFunctionCreate(points[0], points[1], points[2], points[3]));
  check_trailer(context, p);
}

// The value comes from the "name" attribute, so the work is done at the start and the element's
// text plays no part. Without a name the state is left unset and no error is raised here.
void value_function_start(Context* context, State* state, Attribute* attributes) {
  const char* name = memq_(attributes, "name", true);
  if (!name) return;
  BQStringRef string = new_string(name);
  LVBQValueFunctionRef function = string ? LVBQValueFunctionGetFunctionWithName(string) : nullptr;
  if (string) BQRelease(string);
  if (function) {
    state->set_value(function);
  } else {
    context->error("Unknown value function: %s", name);
  }
}

// Adapts dxcolor_start, which takes a fourth argument, to the three-parameter Start signature.
void color_start(Context* context, State* state, Attribute* attributes) {
  dxcolor_start(context, state, attributes, true);
}

// Values backed by runtime classes get their type id from the class record, so check_type can
// compare them like the C types.
template <class T>
BQTypeID class_type_id() {
  return bq::typeIDForClass(T::classRecord());
}

// Both members point to the same type objects: the array by LVBQTypeId, the map by markup name,
// where one type may have several names.
struct Table {
  LVBQType* types[kLVBQTypeCount];
  std::unordered_map<std::string, LVBQType*> by_name;
};

// The table, made by the first context that needs it and never changed.
const Table& types() {
  // A local static is initialized once even when several threads arrive together. The types are
  // never deleted, so pointers handed out by the lookups stay valid for the life of the process.
  static const Table table = [] {
    Table t{};
    const BQTypeID vector = LVBQVectorGetTypeID();
    const BQTypeID number = BQNumberGetTypeID();
    t.types[kTypeNull] = new LVBQType("null", BQNullGetTypeID(), nullptr, null_end);
    t.types[kTypeBool] = new LVBQType("bool", BQBooleanGetTypeID(), nullptr, bool_end);
    // Integer and real are the two types flagged numeric, which check_type uses to let one stand
    // for the other.
    t.types[kTypeInteger] = new LVBQType("integer", number, nullptr, integer_end, true);
    t.types[kTypeReal] = new LVBQType("real", number, nullptr, real_end, true);
    t.types[kTypeString] = new LVBQType("string", BQStringGetTypeID(), nullptr, string_end);
    t.types[kTypeArray] = new LVBQType("MRArray", BQArrayGetTypeID(), array_start, nullptr);
    t.types[kTypeDictionary] = new DictionaryType();
    t.types[kTypeURL] = new LVBQType("MRURL", BQURLGetTypeID(), nullptr, url_end);
    t.types[kTypePoint] = new LVBQType("DXPoint", vector, nullptr, point_end);
    t.types[kTypeSize] = new LVBQType("DXSize", vector, nullptr, size_end);
    t.types[kTypeRect] = new LVBQType("DXRect", vector, nullptr, rect_end);
    t.types[kTypeColor] = new LVBQType("DXColor", class_type_id<DXColor>(), color_start, dxcolor_end);
    t.types[kTypeFont] = new LVBQType("DXFont", class_type_id<DXFont>(), nullptr, dxfont_end);
    t.types[kTypeImage] = new LVBQType("DXImage", class_type_id<DXImage>(), dximage_start, nullptr);
    t.types[kTypePath] = new LVBQType("DXPath", class_type_id<DXPath>(), nullptr, dxpath_end);
    t.types[kTypePDFDocument] =
        new LVBQType("DXPDFDocument", class_type_id<DXPDFDocument>(), dxpdfdocument_start, nullptr);
    t.types[kTypeLayer] = new KindType("LVLayer", kLVBQConstantLayer, kLayers);
    t.types[kTypeTransformLayer] = new KindType("LVTransformLayer", kLVBQConstantTransformLayer, kLayers);
    t.types[kTypeBasicAnimation] = new KindType("LVBasicAnimation", kLVBQConstantBasicAnimation, kAnimations);
    t.types[kTypeKeyframeAnimation] = new KindType("LVKeyframeAnimation", kLVBQConstantKeyframeAnimation, kAnimations);
    t.types[kTypeTransition] = new KindType("LVTransition", kLVBQConstantTransition, kAnimations);
    t.types[kTypeAnimationGroup] = new KindType("LVAnimationGroup", kLVBQConstantAnimationGroup, kAnimations);
    t.types[kTypeFilter] = new FilterType();
    t.types[kTypeTimingFunction] =
        new LVBQType("LVMediaTimingFunction", LVBQTimingFunctionGetTypeID(), nullptr, timing_function_end);
    t.types[kTypeTransform3D] = new LVBQType("LVTransform3D", vector, nullptr, transform_end);
    t.types[kTypeValueFunction] =
        new LVBQType("LVValueFunction", LVBQValueFunctionGetTypeID(), value_function_start, nullptr);
    // Reads the name of every entry, so each index below kLVBQTypeCount must be filled by now. A
    // new enum value without an entry above would be a null pointer here.
    for (LVBQType* type : t.types) t.by_name.emplace(type->name, type);
    // A second name for the string type; both lookups return the same object, so check_type sees
    // them as equal.
    t.by_name.emplace("MRString", t.types[kTypeString]);
    return t;
  }();
  return table;
}

}  // namespace

// Once this body ends, virtual calls from the base destructor no longer reach lookup_type and
// check_type of this class, so elements still pending must be finished now.
LVBQContext::~LVBQContext() {
  // Finish here, while the reader's own hooks are still in place.
  result();
}

// The first call may build the whole table. Index 25 gives the value function type, 26 gives null.
LVBQType* LVBQContext::builtin_type(uint32_t index) {
  return index < kLVBQTypeCount ? types().types[index] : nullptr;
}

// Names match exactly, including case. An unknown one records an error and returns null, which
// callers must handle.
Type* LVBQContext::lookup_type(const char* type_name) {
  const auto& table = types().by_name;
  auto it = table.find(type_name);
  if (it != table.end()) return it->second;
  error("No such class `%s'", type_name);
  return nullptr;
}

bool LVBQContext::check_type(Type* needed, Type* found) {
  if (found == needed) return true;
  auto* n = static_cast<LVBQType*>(needed);
  auto* f = static_cast<LVBQType*>(found);
  // Passes whatever cannot be judged: no found type, or one without a type id. Otherwise equal ids
  // are enough, so a DXSize fits where a DXPoint is needed, both being vectors.
  if (!f || f->type_id == kBQNotATypeID || (n && f->type_id == n->type_id)) return true;
  // With no needed type, a found type that has an id is refused. Bool lacks the numeric flag, so
  // it does not pass as a real by this test.
  return n && n->is_numeric() && f->is_numeric();
}

}  // namespace LVML
