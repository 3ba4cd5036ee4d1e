// The C-object reader of the markup: a document context whose types make
// the layer C API's objects (layers, animations, filters, timing and value
// functions, vectors) and base-library values.
#pragma once

#include <cstddef>

#include "helvin/Boquel.h"
#include "markup/reader_context.h"

namespace LVML {

enum LVBQTypeId : uint32_t {
  kTypeNull,
  kTypeBool,
  kTypeInteger,
  kTypeReal,
  kTypeString,
  kTypeArray,
  kTypeDictionary,
  kTypeURL,
  kTypePoint,
  kTypeSize,
  kTypeRect,
  kTypeColor,
  kTypeFont,
  kTypeImage,
  kTypePath,
  kTypePDFDocument,
  kTypeLayer,
  kTypeTransformLayer,
  kTypeBasicAnimation,
  kTypeKeyframeAnimation,
  kTypeTransition,
  kTypeAnimationGroup,
  kTypeFilter,
  kTypeTimingFunction,
  kTypeTransform3D,
  kTypeValueFunction,
  kLVBQTypeCount
};

// A type of this reader: the base-library type id of the values it makes.
class LVBQType : public Type {
 public:
  using Start = void (*)(Context*, State*, Attribute*);
  using End = void (*)(Context*, State*, char*, size_t);
  LVBQType(const char* type_name, BQTypeID id, Start start_fn, End end_fn, bool numeric = false)
      : Type(type_name), type_id(id), start_(start_fn), end_(end_fn), numeric_(numeric) {}

  void start(Context* context, State* state, Attribute* attributes) override;
  void end(Context* context, State* state, char* text, size_t length) override;
  bool is_numeric() const override { return numeric_; }

  const BQTypeID type_id;

 private:
  Start start_;
  End end_;
  bool numeric_;
};

class LVBQContext : public Context {
 public:
  LVBQContext() = default;
  ~LVBQContext() override;

  // The built-in type of an index below kLVBQTypeCount, else null.
  static LVBQType* builtin_type(uint32_t index);

  Type* lookup_type(const char* type_name) override;
  bool check_type(Type* needed, Type* found) override;
};

// The declared types and setters of the object types' properties
// (bq_reader_properties.cpp).
Type* layer_property_type(LVAtom key);
void layer_set_property(Context* context, BQTypeRef layer, LVAtom key, BQTypeRef value);
Type* animation_property_type(LVAtom key);
void animation_set_property(Context* context, BQTypeRef animation, LVAtom key, BQTypeRef value);
// Numbers (reals, points, sizes, rects) set straight from an attribute's
// text, as Type::set_property_from_text.
bool layer_set_property_from_text(Context* context, BQTypeRef layer, LVAtom key, const char* text);
bool animation_set_property_from_text(Context* context, BQTypeRef animation, LVAtom key, const char* text);
Type* filter_property_type(LVAtom key);

// Values as the setters read them: numbers and booleans, anything else 0.
int int_value(BQTypeRef value);
double double_value(BQTypeRef value);
float float_value(BQTypeRef value);

}  // namespace LVML
