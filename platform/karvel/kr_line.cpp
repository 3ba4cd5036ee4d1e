// Lines: measuring, flush offsets, truncation, justification and drawing.

#include <algorithm>
#include <cmath>

#include "platform/dizuzi/color.h"
#include "platform/karvel/karvel_internal.h"

// Treats a line as a flat list of glyphs in drawing order, where every width is a sum of advances
// and each glyph picks its style by index from the line's own list. Truncation and justification
// never change the line they are given: they return that same object or fill a new LineData and
// pass it to make_line. Both set trailing white space aside before comparing with the wanted
// width. Drawing and the list of placed glyphs walk the glyphs with a running pen position.
MR_DEFINE_CLASS(KRLine, MRObject)

KRLine::KRLine() : data(std::make_unique<kr::LineData>()) {}
KRLine::~KRLine() = default;

namespace kr {

double LineData::width() const {
  double w = 0;
  for (const Glyph &g : glyphs) w += g.advance;
  return w;
}

// Each of the three results is the largest among the styles in use, taken separately, so ascent
// and descent may come from different fonts.
void LineData::metrics(double *ascent, double *descent, double *leading) const {
  double a = 0, d = 0, l = 0;
  bool any = false;
  auto take = [&](const Style &s) {
    a = std::max(a, s.font->ascent());
    d = std::max(d, s.font->descent());
    l = std::max(l, s.font->leading());
    any = true;
  };
  // The styles the glyphs use, in style order; lines mostly have one.
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (const Glyph &g : glyphs) {
    lowest = std::min(lowest, g.style);
    highest = std::max(highest, g.style);
  }
  // A single style needs no table of flags. Without glyphs lowest stays UINT32_MAX, which passes
  // over both branches and leaves the choice to the fallback below.
  if (lowest == highest && lowest < styles.size()) {
    take(styles[lowest]);
  } else if (lowest < styles.size()) {
    std::vector<uint8_t> used(styles.size(), 0);
    for (const Glyph &g : glyphs)
      if (g.style < used.size()) used[g.style] = 1;
    for (size_t i = 0; i < styles.size(); ++i)
      if (used[i]) take(styles[i]);
  }
  // An empty line still has the height of its text's font.
  if (!any && !styles.empty()) take(styles.front());
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  if (leading) *leading = l;
}

Ref<KRLine> make_line(LineData data) {
  Ref<KRLine> line = MRMake<KRLine>();
  *line->data = std::move(data);
  return line;
}

}  // namespace kr

namespace {

// [begin, end) glyph ranges of whole clusters.
std::vector<std::pair<size_t, size_t>> clusters(const std::vector<kr::Glyph> &glyphs) {
  // Neighbours with the same cluster number form one range: numbers 0, 0, 2, 3 give [0, 2), [2,
  // 3), [3, 4). Adjacent token glyphs all carry -1, so a line truncated a second time keeps or
  // loses its earlier token as a whole.
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < glyphs.size();) {
    size_t j = i + 1;
    while (j < glyphs.size() && glyphs[j].cluster == glyphs[i].cluster) ++j;
    out.emplace_back(i, j);
    i = j;
  }
  return out;
}

double span_width(const std::vector<kr::Glyph> &glyphs, size_t begin, size_t end) {
  double w = 0;
  for (size_t i = begin; i < end; ++i) w += glyphs[i].advance;
  return w;
}

// The number of glyphs at the end of the line that are trailing white
// space (by the line's trailing width).
size_t trailing_glyphs(const kr::LineData &d) {
  // The result is the count of glyphs before the trailing white space, that is, the index where it
  // begins: ten glyphs ending in two spaces give 8.
  size_t n = d.glyphs.size();
  double left = d.trailing;
  // The small tolerance absorbs the rounding left by repeated subtraction, which could otherwise
  // take one space too many.
  while (n > 0 && left > 1e-9 && (d.glyphs[n - 1].space || d.glyphs[n - 1].hidden)) {
    left -= d.glyphs[n - 1].advance;
    --n;
  }
  while (n > 0 && d.glyphs[n - 1].hidden) --n;
  return n;
}

}  // namespace

double KRLineGetTypographicBounds(const KRLine *line, double *ascent, double *descent, double *leading) {
  if (!line) {
    if (ascent) *ascent = 0;
    if (descent) *descent = 0;
    if (leading) *leading = 0;
    return 0;
  }
  line->data->metrics(ascent, descent, leading);
  return line->data->width();
}

double KRLineGetTrailingWhitespaceWidth(const KRLine *line) { return line ? line->data->trailing : 0; }

void KRLineGetStringRange(const KRLine *line, size_t *start, size_t *count) {
  if (start) *start = line ? line->data->start : 0;
  if (count) *count = line ? line->data->count : 0;
}

double KRLineGetPenOffsetForFlush(const KRLine *line, double flush, double width) {
  if (!line || !std::isfinite(flush) || !std::isfinite(width)) return 0;
  flush = std::clamp(flush, 0.0, 1.0);
  const double room = width - (line->data->width() - line->data->trailing);
  return room > 0 ? room * flush : 0;
}

Ref<KRLine> KRLineCreateTruncatedLine(const KRLine *line, double width, KRLineTruncationType type,
                                      const KRLine *token) {
  if (!line || std::isnan(width)) return nullptr;
  const kr::LineData &d = *line->data;
  if (d.width() - d.trailing <= width) return Ref<KRLine>(const_cast<KRLine *>(line));
  const double token_width = token ? token->data->width() : 0;
  const double room = width - token_width;
  // Room of exactly 0 goes on: the result can then be the token alone.
  if (room < 0) return nullptr;
  std::vector<kr::Glyph> kept(d.glyphs.begin(), d.glyphs.begin() + ptrdiff_t(trailing_glyphs(d)));
  const auto parts = clusters(kept);
  // Whole clusters from the front and from the back that fit in the room.
  size_t head = 0, tail = parts.size();
  double used = 0;
  // Clusters head to tail - 1 are the ones to be dropped. Both takers draw on the same used width
  // and change nothing when their cluster does not fit, so the loops below can simply stop at the
  // first refusal.
  auto take_head = [&] {
    const double w = span_width(kept, parts[head].first, parts[head].second);
    if (used + w > room) return false;
    used += w;
    ++head;
    return true;
  };
  auto take_tail = [&] {
    const double w = span_width(kept, parts[tail - 1].first, parts[tail - 1].second);
    if (used + w > room) return false;
    used += w;
    --tail;
    return true;
  };
  switch (type) {
    case kKRLineTruncationStart:
      while (tail > head && take_tail()) {}
      break;
    case kKRLineTruncationMiddle: {
      // The ends take turns, front first. With five clusters of 10 and room 30, the front gives
      // one, the back one, the front another; the next does not fit, so head is 2, tail is 4, and
      // the third and fourth clusters go.
      bool front = true;
      while (head < tail) {
        if (!(front ? take_head() : take_tail())) break;
        front = !front;
      }
      break;
    }
    // Any value other than start or middle truncates at the end.
    default:
      while (head < tail && take_head()) {}
      break;
  }
  kr::LineData out;
  // The string range stays that of the whole line, dropped text included. trailing is left at 0,
  // because kept no longer holds the line's trailing white space.
  out.start = d.start;
  out.count = d.count;
  out.styles = d.styles;
  auto push_range = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out.glyphs.push_back(kept[i]);
  };
  const size_t head_end = head ? parts[head - 1].second : 0;
  // When nothing was kept from the back this is kept.size(), so the second push_range adds
  // nothing.
  const size_t tail_begin = tail < parts.size() ? parts[tail].first : kept.size();
  push_range(0, head_end);
  // White space before the token at the end goes.
  while (type != kKRLineTruncationStart && !out.glyphs.empty() && out.glyphs.back().space) out.glyphs.pop_back();
  if (token) {
    const kr::LineData &t = *token->data;
    // The token's styles go behind the line's own, so its indices shift by that many: with two
    // styles in the line, token style 0 becomes 2.
    const uint32_t base = uint32_t(out.styles.size());
    out.styles.insert(out.styles.end(), t.styles.begin(), t.styles.end());
    for (kr::Glyph g : t.glyphs) {
      g.style += base;
      g.cluster = -1;
      // Justifying the truncated line later must not stretch spaces inside the token.
      g.space = false;
      out.glyphs.push_back(g);
    }
  }
  push_range(tail_begin, kept.size());
  return kr::make_line(std::move(out));
}

Ref<KRLine> KRLineCreateJustifiedLine(const KRLine *line, double factor, double width) {
  if (!line || !std::isfinite(factor) || !std::isfinite(width)) return nullptr;
  const kr::LineData &d = *line->data;
  const double trimmed = d.width() - d.trailing;
  const double extra = width - trimmed;
  Ref<KRLine> same(const_cast<KRLine *>(line));
  // A factor of 0.25 with width 200 leaves lines shorter than 0.75 * 200 = 150 as they are; at 1
  // the limit is 0.
  if (!(extra > 0) || factor <= 0 || trimmed < (1.0 - std::min(factor, 1.0)) * width) return same;
  // trailing is copied along with the rest, so the white space still hangs past the new width.
  kr::LineData out = d;
  const size_t body = trailing_glyphs(d);
  size_t spaces = 0;
  for (size_t i = 0; i < body; ++i) spaces += out.glyphs[i].space ? 1 : 0;
  if (spaces > 0) {
    // An extra of 12 over three spaces widens each by 4. Spaces in the trailing part are not
    // counted and not widened.
    const double each = extra / double(spaces);
    for (size_t i = 0; i < body; ++i)
      if (out.glyphs[i].space) out.glyphs[i].advance += each;
    return kr::make_line(std::move(out));
  }
  std::vector<kr::Glyph> lead(out.glyphs.begin(), out.glyphs.begin() + ptrdiff_t(body));
  const auto parts = clusters(lead);
  if (parts.size() < 2) return same;
  const double each = extra / double(parts.size() - 1);
  // The gap goes on the last glyph of a cluster, so glyphs that belong together stay together. The
  // last cluster gets none, or the visible text would end short of the width.
  for (size_t p = 0; p + 1 < parts.size(); ++p) out.glyphs[parts[p].second - 1].advance += each;
  return kr::make_line(std::move(out));
}

std::vector<KRPlacedGlyph> KRLineCopyPlacedGlyphs(const KRLine *line) {
  std::vector<KRPlacedGlyph> out;
  if (!line) return out;
  const kr::LineData &d = *line->data;
  double x = 0;
  for (const kr::Glyph &g : d.glyphs) {
    if (!g.hidden) out.push_back(KRPlacedGlyph{d.styles[g.style].font.get(), g.id, DXPoint{x + g.dx, g.dy}});
    x += g.advance;
  }
  return out;
}

void KRLineDraw(const KRLine *line, DXContextRef context) {
  if (!line || !context) return;
  const kr::LineData &d = *line->data;
  const DXPoint origin = DXContextGetTextPosition(context);
  DXContextSaveGState(context);
  // Kept per thread, so that drawing a line allocates nothing once warm.
  thread_local std::vector<uint32_t> id_buffer;
  thread_local std::vector<DXPoint> at_buffer;
  // The two buffers always grow together and never shrink, so checking one size covers both.
  if (id_buffer.size() < d.glyphs.size()) {
    id_buffer.resize(d.glyphs.size());
    at_buffer.resize(d.glyphs.size());
  }
  uint32_t *const ids = id_buffer.data();
  DXPoint *const at = at_buffer.data();
  double x = 0;
  size_t i = 0;
  // One drawing call serves each stretch of neighbouring glyphs with the same style, while x runs
  // on across stretches. The inner loop moves i itself, so a stretch of hidden glyphs can be
  // skipped without stalling.
  while (i < d.glyphs.size()) {
    const uint32_t style = d.glyphs[i].style;
    size_t n = 0;
    for (; i < d.glyphs.size() && d.glyphs[i].style == style; ++i) {
      const kr::Glyph &g = d.glyphs[i];
      if (!g.hidden) {
        ids[n] = g.id;
        at[n] = DXPoint{x + g.dx, g.dy};
        ++n;
      }
      x += g.advance;
    }
    if (n == 0) continue;
    const kr::Style &s = d.styles[style];
    // A missing colour and an object of another class both give null here and so draw in black.
    if (auto *color = dynamic_cast<DXColor *>(s.color.get()))
      DXContextSetFillColorWithColor(context, color);
    else
      DXContextSetGrayFillColor(context, 0, 1);
    DXContextShowGlyphsAtPositions(context, s.font->graphicsFont(), s.font->size(), ids, at, n);
  }
  DXContextRestoreGState(context);
  // Set after the restore, so that nothing the restore puts back can undo the move.
  DXContextSetTextPosition(context, origin.x + x, origin.y);
}
