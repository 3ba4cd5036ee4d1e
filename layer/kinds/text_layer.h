// A layer that draws a plain or attributed string into its own contents,
// laid out in lines by the text layout library (Karvel). The typesetter
// built from the string is cached per layer behind a mutex, since drawing
// may run on another thread than the one that changes the layer; so are the
// lines last laid out from it, reused while the geometry stays the same.
#pragma once

#include <memory>

#include "helvin/HelvinExport.h"
#include "layer/tree/layer.h"
#include "platform/karvel/karvel.h"

HELVIN_EXPORT extern const char *const kLVAlignmentNatural;
HELVIN_EXPORT extern const char *const kLVAlignmentLeft;
HELVIN_EXPORT extern const char *const kLVAlignmentRight;
HELVIN_EXPORT extern const char *const kLVAlignmentCenter;
HELVIN_EXPORT extern const char *const kLVAlignmentJustified;
HELVIN_EXPORT extern const char *const kLVTruncationNone;
HELVIN_EXPORT extern const char *const kLVTruncationStart;
HELVIN_EXPORT extern const char *const kLVTruncationEnd;
HELVIN_EXPORT extern const char *const kLVTruncationMiddle;

struct LVTextLayerPrivate;

// The function called for each laid-out line: (layer, info, line, text
// origin of the line).
typedef void (*LVTextLayerLineFunction)(class LVTextLayer *layer, void *info, KRLine *line, DXPoint origin);

class HELVIN_EXPORT LVTextLayer : public LVLayer {
  MR_DECLARE_CLASS(LVTextLayer, LVLayer)

 public:
  LVTextLayer();
  ~LVTextLayer() override;
  static Ref<LVTextLayer> layer() { return MRMake<LVTextLayer>(); }

  // string: a string or a KRAttributedString (copied).
  MRObject *string();
  void setString(MRObject *string);
  // font: a KRFont, a DXFont or a font name (retained).
  MRObject *font();
  void setFont(MRObject *font);
  double fontSize();
  void setFontSize(double size);
  MRObject *foregroundColor();
  void setForegroundColor(MRObject *color);
  bool isWrapped();
  void setWrapped(bool wrapped);
  MRString *alignmentMode();
  void setAlignmentMode(MRString *mode);
  MRString *truncationMode();
  void setTruncationMode(MRString *mode);
  MRObject *truncationString();
  void setTruncationString(MRObject *string);

  // initWithLayer: shares the other layer's cached typesetter.
  void initWithLayer(LVTextLayer *other);
  void didChangeValueForKey(const MRString *key) override;
  MRObject *actionForKey(const MRString *key) override;

  // Lays the text out and calls the function for each line.
  void applyLinesToFunction(LVTextLayerLineFunction function, void *info);
  void drawTextInContext(DXContextRef context);
  DXSize preferredTextFrameSize();

  // The helpers: each returns a new reference (or null).
  Ref<KRTypesetter> retainTypesetter();
  Ref<MRDictionary> createStringDict();
  Ref<KRLine> createTruncationToken();
  // Whether a typesetter is cached (tests).
  bool hasCachedTypesetter();

 private:
  std::unique_ptr<LVTextLayerPrivate> private_;
};
