// Typesetters: the string shaped once, run by run, with HarfBuzz (left to
// right), and its break opportunities from ICU's line-break iterator;
// lines are cut from the shaped glyphs.

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dizuzi/color.h"
#include "platform/karvel/karvel_internal.h"

// Shapes each run that has a font and notes, for every unit of the text, its advance, whether a
// cluster starts there, whether it is white space and whether a line may break before it.
// Suggesting a break reads only these per-unit arrays; creating a line cuts a span from the glyph
// list. Everything is filled in at creation and only read afterwards. A layout loop asks for a
// break, creates a line of that many units and goes on from its end until the suggestion is 0.
MR_DEFINE_CLASS(KRTypesetter, MRObject)

KRTypesetter::KRTypesetter() : data(std::make_unique<kr::TypesetterData>()) {}
KRTypesetter::~KRTypesetter() = default;

namespace {

bool is_white(char16_t u) {
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x0B ||
         u == 0x0C || u == 0x85 || u == 0x3000 || u == 0x00A0 || (u >= 0x2000 && u <= 0x200A);
}

// A tab lies below 0x20 as well, so it takes no room.
bool is_hidden(char16_t u) { return u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029; }

void shape_run(kr::TypesetterData &d, size_t start, size_t length, uint32_t style) {
  KRFont *font = d.styles[style].font.get();
  hb_buffer_t *buffer = hb_buffer_create();
  // The whole text is passed, with the run given as a span in it: shaping sees the characters
  // around the run, and cluster numbers come back as positions in the full string, not in the run.
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(d.text.data()), int(d.text.size()),
                      unsigned(start), int(length));
  // This guesses script and language, but also a direction, so the direction has to be set after
  // it.
  hb_buffer_guess_segment_properties(buffer);
  // Lines are laid out left to right.
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_shape(font->data->hb, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  const double scale = font->data->scale();
  for (unsigned i = 0; i < n; ++i) {
    const size_t cluster = info[i].cluster;
    const char16_t u = cluster < d.text.size() ? d.text[cluster] : u' ';
    kr::Glyph g{};
    g.style = style;
    g.id = info[i].codepoint;
    g.hidden = is_hidden(u);
    g.advance = g.hidden ? 0 : pos[i].x_advance * scale;
    g.dx = pos[i].x_offset * scale;
    g.dy = pos[i].y_offset * scale;
    g.cluster = int64_t(cluster);
    g.space = u == u' ' || u == 0x00A0 || u == 0x3000 || (u >= 0x2000 && u <= 0x200A);
    d.glyphs.push_back(g);
    // Added, not assigned, as several glyphs can share a cluster. For a ligature over units 4 and
    // 5 the whole advance lands on unit 4, while unit 5 keeps 0 and is not marked as a start.
    d.unit_advance[cluster] += g.advance;
    d.cluster_start[cluster] = 1;
  }
  hb_buffer_destroy(buffer);
}

void find_breaks(kr::TypesetterData &d) {
  const size_t n = d.text.size();
  d.brk.assign(n + 1, 0);
  d.brk[n] = 2;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator *it = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar *>(d.text.data()), int32_t(n), &status);
  if (U_FAILURE(status) || !it) {
    // Without ICU's rules: after white space.
    for (size_t i = 1; i < n; ++i)
      if (is_white(d.text[i - 1]) && !is_white(d.text[i])) d.brk[i] = 1;
    if (it) ubrk_close(it);
    return;
  }
  // Asking for the boundary after 0 leaves out the start of the text, which is no break.
  for (int32_t at = ubrk_following(it, 0); at != UBRK_DONE && size_t(at) <= n; at = ubrk_next(it)) {
    // The status describes the boundary just reached. In "a\nb" the hard break is at 2, after the
    // line feed, so the line feed belongs to the line it ends.
    const bool hard = ubrk_getRuleStatus(it) >= UBRK_LINE_HARD && ubrk_getRuleStatus(it) < UBRK_LINE_HARD_LIMIT;
    if (size_t(at) < n) d.brk[size_t(at)] = hard ? 2 : 1;
  }
  ubrk_close(it);
}

}  // namespace

Ref<KRTypesetter> KRTypesetterCreateWithAttributedString(const KRAttributedString *string) {
  if (!string) return nullptr;
  Ref<KRTypesetter> made = MRMake<KRTypesetter>();
  kr::TypesetterData &d = *made->data;
  d.text = string->units();
  const size_t n = d.text.size();
  d.unit_style.assign(n, UINT32_MAX);
  d.unit_advance.assign(n, 0);
  // One entry more than there are units, so that the end of the text also counts as a cluster
  // boundary.
  d.cluster_start.assign(n + 1, 0);
  d.cluster_start[n] = 1;
  d.white.assign(n, 0);
  for (size_t i = 0; i < n; ++i) d.white[i] = is_white(d.text[i]);
  for (const KRAttributedString::Run &run : string->runs()) {
    MRDictionary *attributes = run.attributes.get();
    // A value of another class under this key counts as no font.
    KRFont *font = attributes ? dynamic_cast<KRFont *>(attributes->objectForKey(MRSTR(kKRFontAttributeName).get())) : nullptr;
    MRObject *color = attributes ? attributes->objectForKey(MRSTR(kKRForegroundColorAttributeName).get()) : nullptr;
    if (!font) {
      // No glyphs; the units still break as clusters of their own.
      for (size_t i = run.start; i < run.start + run.length; ++i) d.cluster_start[i] = 1;
      continue;
    }
    const uint32_t style = uint32_t(d.styles.size());
    d.styles.push_back(kr::Style{Ref<KRFont>(font), Ref<MRObject>(color)});
    for (size_t i = run.start; i < run.start + run.length; ++i) d.unit_style[i] = style;
    shape_run(d, run.start, run.length, style);
  }
  // Breaks come from the text as a whole, so a change of run inside a word does not open a break
  // there.
  find_breaks(d);
  return made;
}

size_t KRTypesetterGetLength(const KRTypesetter *t) { return t ? t->data->text.size() : 0; }

size_t KRTypesetterSuggestLineBreak(const KRTypesetter *t, size_t start, double width) {
  if (!t) return 0;
  const kr::TypesetterData &d = *t->data;
  const size_t n = d.text.size();
  if (start >= n) return 0;
  if (std::isnan(width)) width = INFINITY;
  double used = 0;
  size_t last_break = 0;      // 0: none yet
  size_t first_cluster = 0;   // end of the first cluster
  size_t fitting = 0;         // end of the clusters that fit
  for (size_t i = start; i < n; ++i) {
    if (i > start && d.cluster_start[i]) {
      // Breaks are looked at only where a cluster starts, so none can split a ligature. One at
      // start itself is passed over by the test above, since it ended the line before.
      if (d.brk[i] == 2) return i - start;
      if (d.brk[i] == 1) last_break = i;
      if (!first_cluster) first_cluster = i;
    }
    // White space skips the width test and only adds to used, so it can hang past the width but
    // still counts before the next word.
    if (d.cluster_start[i] && !d.white[i]) {
      // The end of this cluster.
      size_t end = i + 1;
      while (end < n && !d.cluster_start[end]) ++end;
      double cluster = 0;
      for (size_t k = i; k < end; ++k) cluster += d.unit_advance[k];
      // For "aa bb" with every advance 10 and width 35, the first b would reach 40; last_break is
      // 3 by then, so the line takes "aa" and its space.
      if (used + cluster > width) {
        if (last_break > start) return last_break - start;
        // With no break to go back to, "aaaa" at 10 each in width 25 gives 2. In width 5 nothing
        // fits and the next line still returns 1, which keeps a layout loop moving.
        if (fitting > start) return fitting - start;
        return (first_cluster ? std::min(first_cluster, end) : end) - start;
      }
      used += cluster;
      fitting = end;
    } else {
      // Later units of a cluster come here too, but their advance is 0, so nothing is counted
      // twice.
      used += d.unit_advance[i];
    }
  }
  return n - start;
}

Ref<KRLine> KRTypesetterCreateLine(const KRTypesetter *t, size_t start, size_t count) {
  if (!t) return nullptr;
  const kr::TypesetterData &d = *t->data;
  const size_t n = d.text.size();
  if (start >= n) return nullptr;
  if (count == 0 || count > n - start) count = n - start;
  const size_t end = start + count;
  kr::LineData line;
  line.start = start;
  line.count = count;
  // All styles are copied, used or not, so the glyphs' indices hold without renumbering.
  line.styles = d.styles;
  auto before = [](const kr::Glyph &g, int64_t c) { return g.cluster < c; };
  // The binary search relies on glyphs lying in ascending cluster order. A cluster goes to the
  // line that holds its first unit.
  auto first = std::lower_bound(d.glyphs.begin(), d.glyphs.end(), int64_t(start), before);
  auto last = std::lower_bound(first, d.glyphs.end(), int64_t(end), before);
  line.glyphs.assign(first, last);
  for (size_t i = end; i > start && d.white[i - 1]; --i) line.trailing += d.unit_advance[i - 1];
  return kr::make_line(std::move(line));
}
