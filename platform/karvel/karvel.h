#ifndef HELVIN_PLATFORM_KARVEL_KARVEL_H
#define HELVIN_PLATFORM_KARVEL_KARVEL_H

// Text layout (Karvel): fonts found by name through fontconfig (with its
// substitutions: "Helvetica" becomes whatever fontconfig offers for it),
// attributed strings, typesetters that shape a string once with HarfBuzz
// and suggest line breaks from ICU's line-break rules, and lines that are
// measured, truncated, justified and drawn into a 2D-graphics context.
//
// Indices and lengths count UTF-16 units, as strings do. Text is laid out
// left to right; a suggested break always takes at least one cluster while
// text remains, so a layout loop always advances.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/font.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

namespace kr {
struct FontData;
struct TypesetterData;
struct LineData;
}  // namespace kr

// Attribute names of attributed strings.
HELVIN_EXPORT extern const char *const kKRFontAttributeName;             // a KRFont
HELVIN_EXPORT extern const char *const kKRForegroundColorAttributeName;  // a DXColor

// A font at a size: the face of a font file, with the metrics and shaping
// of that face.
class HELVIN_EXPORT KRFont : public MRObject {
  MR_DECLARE_CLASS(KRFont, MRObject)

 public:
  KRFont();
  ~KRFont() override;

  double size() const;
  // Ascent and descent (both positive) and the line gap, at the size.
  double ascent() const;
  double descent() const;
  double leading() const;
  // The graphics font that draws the glyphs.
  DXFont *graphicsFont() const;
  // The family name fontconfig gave for the face.
  MRString *familyName() const;

  std::unique_ptr<kr::FontData> data;
};

// The font fontconfig chooses for the name (a family, or a fontconfig
// pattern text), at the size. Null for a null or empty name, a size that is
// not finite or not above 0, or when no font is installed at all.
HELVIN_EXPORT Ref<KRFont> KRFontCreateWithName(const MRString *name, double size);
// The face of a graphics font at the size (null on the same sizes).
HELVIN_EXPORT Ref<KRFont> KRFontCreateWithGraphicsFont(DXFont *font, double size);
// The same face at another size.
HELVIN_EXPORT Ref<KRFont> KRFontCreateCopyWithAttributes(KRFont *font, double size);
HELVIN_EXPORT double KRFontGetSize(const KRFont *font);

// A string with attributes: runs of text, each with one attribute
// dictionary.
class HELVIN_EXPORT KRAttributedString : public MRObject {
  MR_DECLARE_CLASS(KRAttributedString, MRObject)

 public:
  KRAttributedString() = default;
  struct Run {
    size_t start, length;
    Ref<MRDictionary> attributes;
  };
  // The whole string with one dictionary (null: none).
  static Ref<KRAttributedString> create(const MRString *string, MRDictionary *attributes);
  // Appends a piece of text with its attributes.
  void append(const MRString *string, MRDictionary *attributes);

  const std::u16string &units() const { return units_; }
  size_t length() const { return units_.size(); }
  const std::vector<Run> &runs() const { return runs_; }
  Ref<MRString> string() const;
  Ref<MRObject> copy() const override;

 private:
  std::u16string units_;
  std::vector<Run> runs_;
};

class HELVIN_EXPORT KRLine : public MRObject {
  MR_DECLARE_CLASS(KRLine, MRObject)

 public:
  KRLine();
  ~KRLine() override;
  std::unique_ptr<kr::LineData> data;
};

class HELVIN_EXPORT KRTypesetter : public MRObject {
  MR_DECLARE_CLASS(KRTypesetter, MRObject)

 public:
  KRTypesetter();
  ~KRTypesetter() override;
  std::unique_ptr<kr::TypesetterData> data;
};

// Shapes the string once; null for a null string. Runs without a font use
// no glyphs (they take no room and draw nothing).
HELVIN_EXPORT Ref<KRTypesetter> KRTypesetterCreateWithAttributedString(const KRAttributedString *string);
HELVIN_EXPORT size_t KRTypesetterGetLength(const KRTypesetter *typesetter);
// How many units from start fit in width: up to the last break
// opportunity that fits (white space at the end of a line hangs past the
// width), a mandatory break ends a line; when not even one word fits, as
// many whole clusters as fit, at least one. 0 at or past the end; a width
// that is not a number counts as unlimited.
HELVIN_EXPORT size_t KRTypesetterSuggestLineBreak(const KRTypesetter *typesetter, size_t start, double width);
// The line of count units from start (count 0: the rest), null at or past
// the end.
HELVIN_EXPORT Ref<KRLine> KRTypesetterCreateLine(const KRTypesetter *typesetter, size_t start, size_t count);

// The width of the line (its advances, trailing white space included) and
// its ascent, descent and leading (any of them may be null).
HELVIN_EXPORT double KRLineGetTypographicBounds(const KRLine *line, double *ascent, double *descent, double *leading);
HELVIN_EXPORT double KRLineGetTrailingWhitespaceWidth(const KRLine *line);
HELVIN_EXPORT void KRLineGetStringRange(const KRLine *line, size_t *start, size_t *count);
// The pen offset that places the line, without its trailing white space,
// in width: flush 0 at the left, 1 at the right, 0.5 centred (0 when the
// line does not fit).
HELVIN_EXPORT double KRLineGetPenOffsetForFlush(const KRLine *line, double flush, double width);
enum KRLineTruncationType : uint32_t { kKRLineTruncationStart = 0, kKRLineTruncationEnd = 1, kKRLineTruncationMiddle = 2 };
// The line itself when it fits in width (trailing white space hangs);
// otherwise whole clusters are dropped at the start, end or middle and the
// token line put in their place. Null when the token alone is wider than
// width, for a width that is not a number, or a null line.
HELVIN_EXPORT Ref<KRLine> KRLineCreateTruncatedLine(const KRLine *line, double width, KRLineTruncationType type,
                                                    const KRLine *token);
// The line stretched to width (trailing white space aside) at its spaces,
// else between its clusters; factor in (0, 1] is how short a line may be
// and still be stretched (1: any line). The line itself when it is already
// as wide or cannot stretch; null for a null line or bad numbers.
HELVIN_EXPORT Ref<KRLine> KRLineCreateJustifiedLine(const KRLine *line, double factor, double width);
// Draws the line at the context's text position (its origin on the
// baseline) and moves the text position past it. Each run is filled with
// its foreground colour, black without one.
HELVIN_EXPORT void KRLineDraw(const KRLine *line, DXContextRef context);

// What a line draws (for tests and tools): glyph i of the font at its
// origin relative to the line's origin.
struct KRPlacedGlyph {
  KRFont *font;  // not retained
  uint32_t glyph;
  DXPoint position;
};
HELVIN_EXPORT std::vector<KRPlacedGlyph> KRLineCopyPlacedGlyphs(const KRLine *line);

#endif
