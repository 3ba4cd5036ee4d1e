// Coding proxies: archivable stand-ins for the layer model's values that
// do not archive themselves (boxed points, sizes, rectangles and 3D
// transforms, 2D-graphics colours, images, patterns (pattern_proxy.cpp)
// and paths, and arrays and
// dictionaries holding such values), and the coder additions through which
// the layer model's keyed coding goes.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "helvin/LVTransform3D.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

// The image file type of archived images ("public.tiff" at start; a
// program may set "public.png").
extern "C" HELVIN_EXPORT const char* LVCodingImageFormat;

// The base of the proxies: stands for nothing.
class HELVIN_EXPORT LVCodingProxy : public MRObject {
  MR_DECLARE_CLASS(LVCodingProxy, MRObject)

 public:
  LVCodingProxy() = default;
  // The value the proxy stands for (not retained for the caller), or null.
  virtual MRObject* decodedObject() const { return nullptr; }
  // Writes the proxy's keys; reads them back (false: no value).
  virtual void encode(MRObject* coder) const;
  virtual bool decode(MRObject* coder);
};

// One element of an archived path.
class HELVIN_EXPORT LVDXPathCodingSegment : public MRObject {
  MR_DECLARE_CLASS(LVDXPathCodingSegment, MRObject)

 public:
  LVDXPathCodingSegment() = default;
  int32_t type = 0;
  DXPoint points[3] = {};
};

#define LV_DECLARE_PROXY(Name)              \
  class HELVIN_EXPORT Name : public LVCodingProxy { \
    MR_DECLARE_CLASS(Name, LVCodingProxy)   \
                                            \
   public:                                  \
    Name() = default;                       \
    MRObject* decodedObject() const override { return value_.get(); } \
    void encode(MRObject* coder) const override; \
    bool decode(MRObject* coder) override;  \
    bool initWithObject(MRObject* object);  \
                                            \
   private:                                 \
    Ref<MRObject> value_;                   \
  };

LV_DECLARE_PROXY(MVMRValueCodingProxy)
LV_DECLARE_PROXY(MVDXColorCodingProxy)
LV_DECLARE_PROXY(MVDXImageCodingProxy)
LV_DECLARE_PROXY(LVDXPatternCodingProxy)
LV_DECLARE_PROXY(LVDXPathCodingProxy)
LV_DECLARE_PROXY(MVMRArrayCodingProxy)
LV_DECLARE_PROXY(MVMRDictionaryCodingProxy)
#undef LV_DECLARE_PROXY

// The proxy that archives the object, or null when the object is archived
// as it is; the null object for values that cannot be archived at all.
Ref<MRObject> LVCodingCreateProxy(MRObject* object);

// The coder additions: LV_encodeObject:forKey:conditional:,
// LV_decodeObjectForKey:, LV_encodeDXFloatArray:count:forKey: and
// LV_decodeDXFloatArray:count:forKey: on the keyed archiver and
// unarchiver. Installed once; archiving a layer tree installs them.
void LVInstallCoderAdditions();  // also declared in layer/model/coding_hooks.h
void LVCoderEncodeObjectForKey(MRObject* coder, MRObject* object, const MRString* key, bool conditional);
Ref<MRObject> LVCoderDecodeObjectForKey(MRObject* coder, const MRString* key);
void LVCoderEncodeFloatArray(MRObject* coder, const double* values, size_t count, const MRString* key);
bool LVCoderDecodeFloatArray(MRObject* coder, double* values, size_t count, const MRString* key);
