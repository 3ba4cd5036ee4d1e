// LVConstraint: one immutable linear relation of constraint layout,
// attribute = source attribute × scale + offset, where the source is the
// sibling layer of that name or "superlayer". Attribute codes 0 to 3 are
// the x axis (minimum, middle, maximum, width), 4 to 7 the y axis.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

enum LVConstraintAttribute : int32_t {
  kLVConstraintMinX = 0,
  kLVConstraintMidX = 1,
  kLVConstraintMaxX = 2,
  kLVConstraintWidth = 3,
  kLVConstraintMinY = 4,
  kLVConstraintMidY = 5,
  kLVConstraintMaxY = 6,
  kLVConstraintHeight = 7,
};

class HELVIN_EXPORT LVConstraint : public MRObject {
  MR_DECLARE_CLASS(LVConstraint, MRObject)

 public:
  LVConstraint() = default;
  // initWithAttribute:relativeTo:attribute:scale:offset: (the name is copied).
  LVConstraint(int32_t attribute, const MRString* sourceName, int32_t sourceAttribute, double scale, double offset);
  ~LVConstraint() override;

  static Ref<LVConstraint> constraintWithAttribute(int32_t attribute, const MRString* sourceName,
                                                   int32_t sourceAttribute, double scale = 1, double offset = 0);

  int32_t attribute() const { return attr_; }
  MRString* sourceName() const { return srcId_; }
  int32_t sourceAttribute() const { return srcAttr_; }
  double scale() const { return scale_; }
  double offset() const { return offset_; }

  // "[MinX = superlayer.MinX + 10]" and the like.
  Ref<MRString> description() const override;
  // The markup text, "minx = superlayer.minx * 0.5 + 10" (scale and offset
  // only when they are not 1 and 0).
  Ref<MRString> markupText() const;

  // Keyed coding: "LVAttr", "LVSrcId", "LVSrcAttr", and "LVScale" and
  // "LVOffset" unless they are 1 and 0. Decoding is false for an archive
  // whose attributes are no attribute codes or whose source is no string.
  void encodeWithCoder(MRObject* coder) const;
  bool initWithCoder(MRObject* coder);

 private:
  MRString* srcId_ = nullptr;  // owned
  int16_t srcAttr_ = 0;
  int16_t attr_ = 0;
  double scale_ = 1;
  double offset_ = 0;
};

// The markup and description names of an attribute code ("?" for others).
const char* LVConstraintMarkupName(int32_t attribute);
const char* LVConstraintDescriptionName(int32_t attribute);
