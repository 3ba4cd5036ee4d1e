#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_ROW_EXACT_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_ROW_EXACT_H

// LV::ScanConverter::ExactRow: one row of a coverage mask from the pieces of
// curve crossing it, exact wherever the fill rule is not affine over a
// pixel's windings as well as where it is.
//
// Each piece is given, instead of its direction, the step it makes in the
// fill rule's value (0 or 1) between its left and its right side: that
// value's area average over a pixel is then the sum of each piece's step
// times the pixel's share to its right, with no fill rule to apply after.
// A piece's step changes only where the winding to its left does: where
// another piece crosses it or begins or ends to its left. Pieces that meet
// end to end within the row are chained into strands; single straight
// strands spanning the row cross where their order at the row's top and
// bottom differ (found as the inversions of the one order into the other);
// the few strands that begin or end within the row, run through several
// pieces or turn, are compared with those near them in x piece by piece (a
// curve against the other where the two meet, so that two crossings within
// the row are seen). Each strand is then cut at those heights into parts
// of one step, and the row is swept left to right over the pieces and
// their parts as over pieces of one winding.

#include <cstddef>
#include <cstdint>

#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

class StraightRow;

// A curve's piece within one row, as the row sweep sees it.
struct RowPiece {
  const Curve *curve;
  float ya, yb;  // its y range within the row, ya < yb
  float xa, xb;  // x at ya and at yb
  float min_x, max_x;  // its extent in x within the row
  bool curved;   // turns too much within the row to be taken as straight
};

class ExactRow {
 public:
  ExactRow() = default;
  ExactRow(const ExactRow &) = delete;
  ExactRow &operator=(const ExactRow &) = delete;
  ~ExactRow();

  // Writes the coverage of pixels x0 <= x < x1 of row y into bytes[x - x0]
  // from the row's n pieces, given in ascending order of min_x; runs of
  // zero coverage away from the pieces are left as they were. Returns
  // false, having written nothing, when the row needs more working memory
  // than it may take (the caller then evaluates it otherwise).
  bool render(const RowPiece *pieces, size_t n, uint8_t *bytes, int32_t x0, int32_t x1, int32_t y,
              bool even_odd);

  // The heights found in the last row rendered where the winding left of
  // a strand changes.
  size_t crossings() const { return event_count_; }

  // The sweep of straight rows render hands rows of straight pieces to,
  // for a caller that sets such rows up for it directly (made on first
  // use; null where there was no memory for it).
  StraightRow *straight_row();

  // Rows of straight pieces take StraightRow (scan_converter_row_straight.h)
  // unless this is turned off; on by default.
  void set_straight_rows(bool on) { straight_rows_ = on; }

 private:
  struct Strand;
  struct Event;
  struct End;
  struct Part;
  struct Item;

  bool reserve(size_t pieces, size_t events);
  bool reserve_events(size_t events);
  bool add_event(uint32_t strand, float t, int32_t dw);
  float x_at(const Strand &s, float y) const;
  bool left_near(const Strand &q, const Strand &s, float y, float limit) const;
  float crossing(const Strand &s, const Strand &q, float lo, float hi, bool q_left_at_lo) const;
  void sweep(Item *list, uint8_t *bytes, int32_t x0, int32_t x1);
  float remaining_weight(const Item &r) const;
  static float curve_share(Part &q, const Curve &c, float x);

  const RowPiece *pieces_ = nullptr;
  float top_ = 0, bottom_ = 0;
  // Per piece: the next piece of its strand, whether it has a previous one.
  int32_t *next_ = nullptr;
  uint8_t *has_prev_ = nullptr;
  uint32_t *starts_ = nullptr;  // pieces beginning within the row
  uint32_t *chain_ = nullptr;   // the pieces of each strand in turn
  Strand *strands_ = nullptr;
  uint32_t *order_ = nullptr;     // strands in order of x at the row's top
  uint32_t *spanning_ = nullptr;  // strands spanning the row
  uint32_t *bottom_order_ = nullptr;  // strands in order of x at the row's bottom
  uint32_t *bucket_ = nullptr;    // per strand: its first event once sorted
  End *ends_ = nullptr;         // where strands begin or end within the row
  Part *parts_ = nullptr;
  Item *items_ = nullptr;  // per piece
  size_t item_capacity_ = 0;
  size_t piece_capacity_ = 0;
  Event *events_ = nullptr;
  Event *sorted_events_ = nullptr;
  size_t event_capacity_ = 0;
  size_t event_count_ = 0;
  size_t event_limit_ = 0;
  size_t part_count_ = 0;
  size_t part_capacity_ = 0;
  StraightRow *straight_ = nullptr;  // made on first use
  bool straight_rows_ = true;
};

}  // namespace LV::ScanConverter

#endif
