#ifndef HELVIN_PLATFORM_KARVEL_KARVEL_INTERNAL_H
#define HELVIN_PLATFORM_KARVEL_KARVEL_INTERNAL_H

// The records behind Karvel's objects.

#include <hb.h>

#include <string>
#include <vector>

#include "platform/karvel/karvel.h"

namespace kr {

struct FontData {
  Ref<DXFont> graphics;
  Ref<MRString> family;
  hb_font_t *hb = nullptr;  // scaled to units per em, shared read-only
  double size = 0;
  double units_per_em = 1000;
  // In font units.
  double ascender = 0, descender = 0, line_gap = 0;

  double scale() const { return size / units_per_em; }
};

// The style of glyphs: font and colour of the run they come from.
struct Style {
  Ref<KRFont> font;
  Ref<MRObject> color;
};

struct Glyph {
  uint32_t style;
  uint32_t id;
  double advance;  // including any stretch of justification
  double dx, dy;   // offset from the pen
  int64_t cluster;  // first unit of the cluster in the string (-1: token)
  bool space;       // stretches when the line is justified
  bool hidden;      // control characters: no room, nothing drawn
};

struct TypesetterData {
  std::u16string text;
  std::vector<Style> styles;
  std::vector<uint32_t> unit_style;  // style of each unit (or UINT32_MAX: no font)
  std::vector<Glyph> glyphs;          // logical order, clusters ascending
  std::vector<double> unit_advance;   // advance of the cluster starting at the unit
  std::vector<uint8_t> cluster_start; // 1 where a cluster starts
  std::vector<uint8_t> brk;           // at unit i: 0 none, 1 allowed, 2 mandatory
  std::vector<uint8_t> white;         // 1 for white space and line ends
};

struct LineData {
  std::vector<Style> styles;
  std::vector<Glyph> glyphs;
  size_t start = 0, count = 0;
  double trailing = 0;

  double width() const;
  void metrics(double *ascent, double *descent, double *leading) const;
};

Ref<KRLine> make_line(LineData data);

}  // namespace kr

#endif
