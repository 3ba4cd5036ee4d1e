// JXImage: an immutable, lazy image over one node of the image engine.
// Making, transforming, cropping or compositing an image only builds new
// nodes; nothing is computed until a context renders it. This file holds
// the constructors that need no rendering (2D-graphics images, colours,
// the shared empty and noise images) and the operations that derive new
// images.
#pragma once

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_filter_shape.h"
#include "image/engine/image.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/server/region.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class DXColorSpace;
class JXColor;
class MRData;
class JXFilterShape;
class JXSampler;
class MRDictionary;
struct fe_params_struct;

class HELVIN_EXPORT JXImage : public MRObject {
  MR_DECLARE_CLASS(JXImage, MRObject)

 public:
  JXImage() = default;
  ~JXImage() override;

  // The designated initialiser: takes over one reference to the node; null
  // gives null.
  static Ref<JXImage> _imageWithfeImage(fe_image_struct* node);

  // A buffer image over the 2D-graphics image with the options (colour
  // space, flipped, opaque, premultiplied and the engine's buffer options);
  // its metadata "colorspace" is the image's colour space. Null for a null
  // image.
  static Ref<JXImage> imageWithDXImage(DXImage* image, const MRDictionary* options = nullptr);
  // A buffer image over the data's bytes, which the image keeps (the data
  // object is retained until the engine lets go of the pixels): rows of
  // bytesPerRow bytes, floor(size) pixels, the engine format code; the
  // engine takes the first row as the top one unless the options set
  // "flipped" to false. Null for
  // a format the engine does not know, row bytes too short for a row of the
  // format, or data shorter than bytesPerRow x height.
  static Ref<JXImage> imageWithBitmapData(const MRData* data, size_t bytesPerRow, DXSize size, int32_t format,
                                          const MRDictionary* options = nullptr);
  // The same with the option "color_space" (when the space is not null);
  // the metadata "colorspace" is the space.
  static Ref<JXImage> imageWithBitmapData_colorSpace(const MRData* data, size_t bytesPerRow, DXSize size,
                                                     int32_t format, DXColorSpace* colorSpace);
  static Ref<JXImage> _imageWithBitmapData_params(const MRData* data, size_t bytesPerRow, DXSize size,
                                                  int32_t format, const fe_params_struct* params);
  // An image of infinite extent filled with the colour; the empty image for
  // a colour whose alpha is not above 0; null for a null colour.
  static Ref<JXImage> imageWithColor(const JXColor* color);
  // An image over an OpenGL texture of the target (2D unless given) and the
  // size (RGBA, premultiplied), rows bottom-up unless flipped; read back in
  // the current OpenGL context when another back end draws it. A texture
  // that is only measured is never read. Null for a negative or not finite
  // size or a target the engine does not know.
  static Ref<JXImage> imageWithTexture(uint32_t name, DXSize size, bool flipped, DXColorSpace* colorSpace,
                                       uint32_t glTarget = 0x0DE1);
  // The engine's shared null image (made once, kept for the process).
  static JXImage* emptyImage();
  static JXImage* nullImage() { return emptyImage(); }
  // A shared 256 x 256 ARGB_8 image of pseudo-random bytes, not colour
  // matched and sampled without limit outside its extent.
  static JXImage* noiseImage();

  fe_image_struct* _feImage() const { return node_; }
  // The engine sampler of a new default sampler over the image; the
  // sampler is autoreleased, so the engine sampler lives as long as the
  // current autorelease pool.
  struct fe_sampler_struct* _feSampler() const;

  DXRect extent() const;
  Ref<JXFilterShape> definition() const { return _region(0); }
  // Null when the image has no opaque area.
  Ref<JXFilterShape> opaqueShape() const;
  Ref<JXFilterShape> _region(int kind) const;

  // The receiver for the identity; else an affine-matrix node.
  Ref<JXImage> imageByApplyingTransform(DXAffineTransform transform) const;
  // The receiver when the rectangle contains the extent; a crop node for an
  // integral rectangle; otherwise the output of the crop filter made by
  // name, which needs the filter registry: until filters can be made by
  // name there is none, and the answer is null.
  Ref<JXImage> imageByCroppingToRect(DXRect rect) const;
  Ref<JXImage> _imageByCroppingToRect(DXRect rect) const;
  // The receiver for a null region.
  Ref<JXImage> imageByCroppingToRegion(DXSRegionRef region) const;
  Ref<JXImage> imageByCroppingToShape(const JXFilterShape* shape) const;
  // The receiver for a null background.
  Ref<JXImage> imageByCompositingOverImage(const JXImage* background) const;
  Ref<JXImage> promotedImage(int32_t format) const;

  // The 2D-graphics image of the whole extent, asked of the engine without
  // a context: only an image made from a 2D-graphics image answers (with
  // that image, or the part of it the extent covers); null for every other
  // image and for an infinite extent.
  Ref<DXImage> dxImageRepresentation() const;

  // The opaque area (the infinite plane for a shape without a region).
  void setOpaqueShape(const JXFilterShape* shape);
  // The pixels under the shape or rectangle changed: what the engine
  // derived from them is dropped (a shape without a region: everything).
  void invalidateShape(const JXFilterShape* shape);
  void invalidateRect(DXRect rect);

  bool cacheHint() const;
  void setCacheHint(bool hint);
  MRObject* userInfo() const;
  void setUserInfo(MRObject* info);
  // The metadata "colorspace", or null.
  DXColorSpace* colorSpace() const;

  // Keyed archiving (jx_image_coding.cpp): pixels only, of an image made
  // from a 2D-graphics image or over a bitmap; other images write their
  // user information alone. A coder that is not keyed raises
  // "JXRequiresKeyedArchiver" when encoding and gives false when decoding.
  void encodeWithCoder(MRObject* coder) const;
  bool initWithCoder(MRObject* coder);

  // Renders the extent (1024 x 1024 at the origin for an infinite one) in
  // 16-bit RGBA into generic RGB through one shared context and writes it
  // to a TIFF file at the path (jx_image_tiff.cpp); reports nothing.
  void writeToTIFF(const MRString* path) const;
  // The engine's printed description of the node, or "{JXImage}".
  Ref<MRString> description() const override;

  // Images are immutable: a copy is the receiver.
  Ref<MRObject> copy() const override { return Ref<MRObject>(const_cast<JXImage*>(this)); }

 protected:
  // For subclasses that make their own node (switch images, promises):
  // takes over one reference to it; false for a null node.
  bool _initWithfeImage(fe_image_struct* node);
  void* _priv() const { return priv_; }
  void _setPriv(void* priv) { priv_ = priv; }

 private:
  Ref<JXImage> derived(fe_image_struct* node) const;

  fe_image_struct* node_ = nullptr;  // one engine reference
  void* priv_ = nullptr;             // a subclass's own record
};
