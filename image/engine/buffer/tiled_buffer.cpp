/*
 * Keeps rendered content as a row-major grid of render buffers, each made only when something is
 * to be drawn into it. fe_tiled_buffer_foreach lays out the grid: it picks a tile size the context
 * accepts, moves old content over when the layout changes, then hands the tiles a rectangle meets
 * to a routine. fe_tiled_buffer_copy draws tiles as textured rectangles into the current target,
 * and serves both that move and fe_tiled_buffer_ref, which flattens several tiles into one buffer.
 * Until a foreach has laid out the grid, copy and ref find no content.
 */
#include "image/engine/buffer/tiled_buffer.h"

#include <algorithm>
#include <cmath>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/texture/texture.h"
#include "platform/dizuzi/geometry.h"
#include "toolkit/allocator.h"

namespace {

// Drops the grid's one reference to each tile, then the array; a tile handed out by
// fe_tiled_buffer_ref was retained for its caller and outlives this.
void tiled_buffer_finalize(fe_object_struct *object) {
  auto *tiled = static_cast<fe_tiled_buffer_struct *>(object);
  for (uint32_t i = 0; i < tiled->tile_count; i++) fe_release(tiled->tiles[i]);
  x_free(tiled->tiles);
  tiled->tiles = nullptr;
  tiled->tile_count = 0;
}

const fe_class_struct kTiledBufferClass = {
    "fe-tiled-buffer", sizeof(fe_class_struct), sizeof(fe_tiled_buffer_struct), tiled_buffer_finalize, nullptr,
    nullptr,           nullptr,                 0,                              nullptr,
};

// Tile (row, column) of a grid, within the bounds; products in single precision.
DXRect tile_rect(const DXRect &bounds, float tile_width, float tile_height, uint32_t row, uint32_t column) {
  float x = static_cast<float>(bounds.origin.x) + static_cast<float>(column) * tile_width;
  float y = static_cast<float>(bounds.origin.y) + static_cast<float>(row) * tile_height;
  // Clipping shrinks the last row or column where the grid overshoots: bounds 1001 wide with tiles
  // of 501 give a second tile from 501 to 1001, 500 wide.
  return DXRectIntersection(DXRectMake(x, y, tile_width, tile_height), bounds);
}

// The range [first, end) of tiles along one axis that an extent meets.
void tile_range(double start, double length, double origin, float tile, uint32_t count, uint32_t *first,
                uint32_t *end) {
  // Rounding outwards takes in partly covered tiles. With origin 0 and tile 500, an extent from
  // 450 of length 100 gives floor(0.9) = 0 and ceil(1.1) = 2, so tiles 0 and 1; one ending exactly
  // at 500 stops after tile 0.
  double lo = std::floor((start - origin) / tile);
  double hi = std::ceil((start + length - origin) / tile);
  if (lo < 0) lo = 0;
  if (hi > count) hi = count;
  *first = static_cast<uint32_t>(lo);
  *end = hi > lo ? static_cast<uint32_t>(hi) : *first;
}

// The state of the setup routine while the grid is rebuilt.
struct SetupState {
  fe_context_struct *context;
  fe_buffer_struct **tiles;
  uint32_t index;
  DXRect rect;
  uint32_t format;
  // Set once rendering into the new tile has begun, so that fe_buffer_end is called only to match
  // a successful begin.
  bool ran;
};

// Runs from fe_tiled_buffer_copy just before the first old tile is drawn, so a new tile that no
// old content reaches stays null. The reference into the array stores the buffer straight in the
// new grid.
void foreach_setup(void *info) {
  auto *state = static_cast<SetupState *>(info);
  fe_buffer_struct *&tile = state->tiles[state->index];
  if (tile == nullptr) tile = fe_buffer_new(state->format, &state->rect);
  if (tile == nullptr) return;
  if (fe_buffer_begin(state->context, tile, 1, 2, false, FE_BUFFER_MODE_CLEAR)) state->ran = true;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_tiled_buffer_type_id, kTiledBufferClass, fe_object_type_id())

fe_tiled_buffer_struct *fe_tiled_buffer_new(uint32_t format, const DXRect *rect) {
  // Only bounds and format are set here. A null tiles means no grid yet everywhere else, so this
  // relies on fe_new returning cleared fields.
  auto *tiled = static_cast<fe_tiled_buffer_struct *>(fe_new(fe_tiled_buffer_type_id()));
  if (tiled == nullptr) return nullptr;
  tiled->bounds = *rect;
  tiled->format = format;
  return tiled;
}

uint32_t fe_tiled_buffer_format(const fe_tiled_buffer_struct *tiled) { return tiled->format; }

void fe_tiled_buffer_foreach(fe_context_struct *context, fe_tiled_buffer_struct *tiled, fe_tiled_buffer_fn routine,
                             void *info, const DXRect *rect) {
  const uint32_t format = fe_context_promote_format(context, tiled->format);
  // A rebuild stores the promoted format, so the grid survives later calls as long as the context
  // promotes that format to itself and still accepts the tile size.
  const bool keep = tiled->tiles != nullptr &&
                    fe_context_texture_valid_p(context, tiled->format, tiled->tile_width, tiled->tile_height) &&
                    format == tiled->format;
  if (!keep) {
    double width = tiled->bounds.size.width;
    double height = tiled->bounds.size.height;
    // Halves the longer side until the context accepts the size or neither side exceeds 32. If
    // sides up to 2048 are accepted, 5000 x 3000 goes to 2500 x 3000, 2500 x 1500 and 1250 x 1500,
    // which makes 4 x 2 tiles.
    while (!fe_context_texture_valid_p(context, format, width, height) && std::max(width, height) > 32) {
      if (width > height)
        width = std::ceil(width * 0.5);
      else
        height = std::ceil(height * 0.5);
    }
    const float tile_width = static_cast<float>(width);
    const float tile_height = static_cast<float>(height);
    const auto across = static_cast<uint32_t>(std::ceil(tiled->bounds.size.width / tile_width));
    const auto down = static_cast<uint32_t>(std::ceil(tiled->bounds.size.height / tile_height));
    const uint64_t count = static_cast<uint64_t>(across) * down;
    auto *tiles = static_cast<fe_buffer_struct **>(x_calloc(count != 0 ? count : 1, sizeof(fe_buffer_struct *)));
    // Nothing in the tiled buffer has changed yet, so a failed allocation leaves the old grid
    // whole.
    if (tiles == nullptr) return;
    if (tiled->tiles != nullptr) {
      // Carry the content of the old grid across into the new tiles.
      for (uint32_t row = 0; row < down; row++) {
        for (uint32_t column = 0; column < across; column++) {
          SetupState state = {context, tiles, row * across + column,
                              tile_rect(tiled->bounds, tile_width, tile_height, row, column), format, false};
          // The copy reads the old grid through tiled, so its tiles and layout fields must stay
          // untouched until every new tile has been filled.
          fe_tiled_buffer_copy(context, tiled, foreach_setup, &state, format, &state.rect);
          if (state.ran) fe_buffer_end(context, tiles[state.index]);
        }
      }
      for (uint32_t i = 0; i < tiled->tile_count; i++) fe_release(tiled->tiles[i]);
      x_free(tiled->tiles);
    }
    tiled->tiles = tiles;
    tiled->tiles_across = across;
    tiled->tiles_down = down;
    tiled->tile_count = static_cast<uint32_t>(count);
    tiled->tile_width = tile_width;
    tiled->tile_height = tile_height;
    tiled->format = format;
  }

  for (uint32_t row = 0; row < tiled->tiles_down; row++) {
    for (uint32_t column = 0; column < tiled->tiles_across; column++) {
      DXRect r = tile_rect(tiled->bounds, tiled->tile_width, tiled->tile_height, row, column);
      if (!DXRectIntersectsRect(r, *rect)) continue;
      fe_buffer_struct *&tile = tiled->tiles[row * tiled->tiles_across + column];
      bool first = false;
      if (tile == nullptr) {
        tile = fe_buffer_new(tiled->format, &r);
        // A tile that can't be made is passed over; the remaining ones are still visited.
        if (tile == nullptr) continue;
        first = true;
      }
      routine(context, tile, first, info);
    }
  }
}

void fe_tiled_buffer_copy(fe_context_struct *context, fe_tiled_buffer_struct *tiled, fe_tiled_buffer_setup_fn setup,
                          void *setup_info, uint32_t destination_format, const DXRect *rect) {
  if (tiled->tiles == nullptr) return;
  const DXRect &b = tiled->bounds;
  const DXRect r = DXRectIntersection(*rect, b);
  if (DXRectIsEmpty(r)) return;
  uint32_t first_column, end_column, first_row, end_row;
  tile_range(r.origin.x, r.size.width, b.origin.x, tiled->tile_width, tiled->tiles_across, &first_column, &end_column);
  tile_range(r.origin.y, r.size.height, b.origin.y, tiled->tile_height, tiled->tiles_down, &first_row, &end_row);
  const fe_context_class_struct *ops = fe_context_class(context);
  // Setup waits for a tile that has content inside the rectangle, so a caller can avoid preparing
  // a target that would stay empty.
  bool set_up = false;
  for (uint32_t row = first_row; row < end_row; row++) {
    for (uint32_t column = first_column; column < end_column; column++) {
      fe_buffer_struct *tile = tiled->tiles[row * tiled->tiles_across + column];
      if (tile == nullptr) continue;
      const DXRect s = DXRectIntersection(fe_buffer_bounds(tile), r);
      if (DXRectIsEmpty(s)) continue;
      if (!set_up) {
        set_up = true;
        if (setup != nullptr) setup(setup_info);
      }
      fe_texture_object_struct *texture = fe_buffer_texture(context, tile, 1, 2, 3);
      if (texture == nullptr) continue;
      ops->bind_texture(context, texture, 0);
      fe_context_load_id_kernel(context, tiled->format, 0, true, destination_format, false);
      // A texture with a border holds its content one texel further in.
      const float border = (texture->flags & FE_TEXTURE_OBJECT_BORDER) ? 1.0f : 0.0f;
      // Texture coordinates count texels from the tile's corner. With bounds starting at 10 and
      // tiles 500 wide, x = 530 in column 1 gives 530 - 10 - 500 = 20, or 21 with a border. Adding
      // the plain width and height draws the content unscaled.
      const float s0 = static_cast<float>(s.origin.x - b.origin.x - column * tiled->tile_width) + border;
      const float t0 = static_cast<float>(s.origin.y - b.origin.y - row * tiled->tile_height) + border;
      const auto w = static_cast<float>(s.size.width);
      const auto h = static_cast<float>(s.size.height);
      fe_context_begin(context);
      fe_context_rect(context, static_cast<float>(s.origin.x), static_cast<float>(s.origin.y),
                      static_cast<float>(s.origin.x + s.size.width), static_cast<float>(s.origin.y + s.size.height), s0,
                      t0, s0 + w, t0 + h);
      fe_context_end(context);
      ops->unbind_texture(context, 0, 0);
      fe_release(texture);
    }
  }
}

fe_buffer_struct *fe_tiled_buffer_ref(fe_context_struct *context, fe_tiled_buffer_struct *tiled, DXRect *rect,
                                      int target, int wrap) {
  if (tiled->tiles == nullptr) return nullptr;
  const DXRect &b = tiled->bounds;
  const DXRect r = DXRectIntersection(DXRectOffset(*rect, b.origin.x, b.origin.y), b);
  uint32_t first_column, end_column, first_row, end_row;
  tile_range(r.origin.x, r.size.width, b.origin.x, tiled->tile_width, tiled->tiles_across, &first_column, &end_column);
  tile_range(r.origin.y, r.size.height, b.origin.y, tiled->tile_height, tiled->tiles_down, &first_row, &end_row);
  // Exactly one tile holds the whole rectangle, so that tile itself is returned without drawing.
  // The rectangle written back is the tile's own and may be larger than the one asked for; target
  // and wrap play no part here.
  if (end_column - first_column <= 1 && end_row - first_row <= 1 && end_column > first_column && end_row > first_row) {
    fe_buffer_struct *tile = tiled->tiles[first_row * tiled->tiles_across + first_column];
    if (tile == nullptr) return nullptr;
    *rect = DXRectOffset(fe_buffer_bounds(tile), -b.origin.x, -b.origin.y);
    return fe_retain(tile);
  }
  fe_buffer_struct *buffer = fe_buffer_new(tiled->format, &r);
  if (buffer == nullptr) return nullptr;
  if (!fe_buffer_begin(context, buffer, target, wrap, false, FE_BUFFER_MODE_CLEAR)) {
    fe_release(buffer);
    return nullptr;
  }
  // No setup routine is needed, as the new buffer has already been begun as the target.
  fe_tiled_buffer_copy(context, tiled, nullptr, nullptr, tiled->format, &r);
  fe_buffer_end(context, buffer);
  *rect = DXRectOffset(r, -b.origin.x, -b.origin.y);
  return buffer;
}
