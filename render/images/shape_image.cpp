// Shape images: the grid of a path piece written into cell and edge
// bitmaps, and the pool of idle bitmaps.

#include "render/images/shape_image.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "render/images/pixel_format.h"
#include "render/objects/path.h"
#include "toolkit/half_float.h"
#include "toolkit/heap.h"
#include "toolkit/scan_converter_grid.h"
#include "toolkit/scan_converter_path.h"

namespace LV::Render {
namespace {

using SCGrid = LV::ScanConverter::Grid;

// --- The pool of idle bitmaps ------------------------------------------------

struct PoolEntry {
  PoolEntry *next;
  Shmem *bitmap;  // the pool's reference
  double time;    // 0 until stamped
};

// collect takes entries off the head until the pool is down to this many bytes. release_shmem does
// not test the limit, so the pool may exceed it between two collects.
constexpr uint64_t kPoolBytes = 262144;

// Guards the list, its links and the byte count together.
sys::SpinLock _unused_shmem_lock;
PoolEntry *g_pool_head = nullptr;
PoolEntry *g_pool_tail = nullptr;
uint64_t _unused_shmem_bytes = 0;

// Unlinks the head entry and hands its bitmap to the caller. Under the
// lock.
Shmem *pop_head() {
  // The pool must not be empty, as the head is read without a test. The pool's reference goes
  // along with the pointer, so the caller has to unref it.
  PoolEntry *e = g_pool_head;
  g_pool_head = e->next;
  if (!g_pool_head) g_pool_tail = nullptr;
  _unused_shmem_bytes -= e->bitmap->size();
  Shmem *bitmap = e->bitmap;
  delete e;
  return bitmap;
}

// --- Writing the bitmaps -------------------------------------------------------

// Records fill the edge bitmap in 8 × 8 blocks, left to right and then the
// next row of blocks, in Morton order over the even columns inside a block.
struct EdgeCursor {
  // counter counts texels and stays even, because a record takes two texels side by side. x and y
  // tell where the next record's first texel goes.
  uint32_t counter = 0, x = 0, y = 0, block_x = 0, block_y = 0;
  // Has to be a multiple of 8, or blocks would run past the end of a row. The height is not
  // checked here, so the bitmap must be sized for all records beforehand.
  uint32_t width;

  explicit EdgeCursor(uint32_t w) : width(w) {}
  void next() {
    counter += 2;
    if (counter % 64 == 0) {
      block_x += 8;
      if (block_x >= width) {
        block_x = 0;
        block_y += 8;
      }
    }
    // The bits of i go in turn to x and y. Counters 0, 2, 4, 6 and 8 give (0,0), (0,1), (2,0),
    // (2,1) and (0,2); 16 gives (4,0), and 64 starts the next block.
    const uint32_t i = counter % 64;
    x = block_x + ((i & 1) | ((i >> 1) & 2) | ((i >> 2) & 4));
    y = block_y + (((i >> 1) & 1) | ((i >> 2) & 2) | ((i >> 3) & 4));
  }
};

struct Texels {
  uint8_t *data;
  size_t rowbytes;
  uint16_t *at(uint32_t x, uint32_t y) const {
    return reinterpret_cast<uint16_t *>(data + size_t(y) * rowbytes + size_t(x) * 8);
  }
};

void put(uint16_t *texel, float a, float b, float c, float d) {
  texel[0] = HalfFloat::from_float(a);
  texel[1] = HalfFloat::from_float(b);
  texel[2] = HalfFloat::from_float(c);
  texel[3] = HalfFloat::from_float(d);
}

// Writes the path's elements into the scan-converter path in local units.
void feed(LV::ScanConverter::Path &sc, const Path *path, DXRect rect, double scale) {
  // p advances by the number of points each code takes, so it stays in step with the codes.
  const DXPoint *p = path->points();
  auto lx = [&](const DXPoint &q) { return (q.x - rect.origin.x) / scale; };
  auto ly = [&](const DXPoint &q) { return (q.y - rect.origin.y) / scale; };
  for (const uint8_t *c = path->codes(); *c != Path::kCodeEnd; ++c) {
    switch (*c) {
      case Path::kCodeClose:
        sc.closepath();
        break;
      case Path::kCodeMove:
        sc.moveto(lx(p[0]), ly(p[0]), 1);
        break;
      case Path::kCodeLine:
        sc.lineto(lx(p[0]), ly(p[0]), 1);
        break;
      case Path::kCodeQuad:
        sc.quadto(lx(p[0]), ly(p[0]), 1, lx(p[1]), ly(p[1]), 1);
        break;
      case Path::kCodeCubic:
        sc.cubeto(lx(p[0]), ly(p[0]), 1, lx(p[1]), ly(p[1]), 1, lx(p[2]), ly(p[2]), 1);
        break;
      default:
        // Such a code adds no element, but its points are still skipped below.
        break;
    }
    p += Path::points_of(*c);
  }
  // Closes a last subpath that the codes left open.
  sc.closepath();
}

bool has_records(const SCGrid::Cell &cell) { return cell.curves || cell.spans; }

uint64_t record_count(const SCGrid::Cell &cell) {
  uint64_t n = 0;
  for (const SCGrid::CurveEntry *e = cell.curves; e; e = e->next) ++n;
  for (const SCGrid::Span *s = cell.spans; s; s = s->next) ++n;
  return n;
}

}  // namespace

uint32_t shape_image_cell_size(uint64_t n) {
  if (n <= 64) return 64;
  if (n <= 256) return 32;
  if (n <= 1024) return 16;
  if (n <= 4096) return 8;
  return 4;
}

void shape_image_edge_size(uint64_t records, uint32_t *width, uint32_t *height) {
  // k is the number of rows needed at width w, as 8 texels hold 4 records. Doubling the width
  // halves the rows, rounded up, until the bitmap is no higher than wide. 100 records give k = 26,
  // then w = 16 and k = 13; the height rounds up to 16, which is room for 128 records.
  uint64_t w = 8, k = records / 4 + 1;
  while (w < k) {
    w *= 2;
    k = (k + 1) / 2;
  }
  const uint64_t h = (k + 7) / 8 * 8;
  *width = w > UINT32_MAX ? UINT32_MAX : uint32_t(w);
  *height = h > UINT32_MAX ? UINT32_MAX : uint32_t(h);
}

Ref<Shmem> ShapeImage::allocate_shmem(uint32_t width, uint32_t height) {
  {
    std::lock_guard<sys::SpinLock> guard(_unused_shmem_lock);
    PoolEntry *prev = nullptr;
    for (PoolEntry *e = g_pool_head; e; prev = e, e = e->next) {
      const ShmemBitmap *b = e->bitmap->bitmap();
      // A bitmap of the right size whose use count is not zero stays in the pool. The acquire load
      // keeps the new owner's writes from moving ahead of this test.
      if (!b || b->width != width || b->height != height || b->use_count.load(std::memory_order_acquire) != 0)
        continue;
      if (prev) prev->next = e->next;
      else g_pool_head = e->next;
      if (g_pool_tail == e) g_pool_tail = prev;
      _unused_shmem_bytes -= e->bitmap->size();
      Shmem *bitmap = e->bitmap;
      delete e;
      // The pool's reference becomes the caller's, with no change of the count. The old texels are
      // still there: new_image overwrites every cell texel, but edge texels after the last record
      // keep their old values.
      return Ref<Shmem>::adopt(bitmap);
    }
  }
  return Shmem::new_bitmap(kFormatRGBAh, width, height, 1);
}

void ShapeImage::release_shmem(Shmem *bitmap) {
  // The pool takes a reference of its own; the caller still holds, and later drops, the one it
  // had.
  if (!bitmap || !bitmap->ref()) return;
  auto *e = new (std::nothrow) PoolEntry{nullptr, bitmap, 0};
  if (!e) {
    bitmap->unref();
    return;
  }
  std::lock_guard<sys::SpinLock> guard(_unused_shmem_lock);
  if (g_pool_tail) g_pool_tail->next = e;
  else g_pool_head = e;
  g_pool_tail = e;
  _unused_shmem_bytes += bitmap->size();
}

void ShapeImage::collect(double time, bool) {
  // At most 64 bitmaps leave per turn of the lock, as this array sits on the stack; more asks for
  // another turn.
  Shmem *dropped[64];
  for (;;) {
    size_t n = 0;
    bool more = false;
    {
      std::lock_guard<sys::SpinLock> guard(_unused_shmem_lock);
      if (!g_pool_head) return;
      for (PoolEntry *e = g_pool_head; e && e->time == 0; e = e->next) e->time = time;
      while (g_pool_head) {
        if (n == 64) {
          more = true;
          break;
        }
        if (_unused_shmem_bytes > kPoolBytes || time > g_pool_head->time + 1.0) {
          dropped[n++] = pop_head();
        } else {
          break;
        }
      }
    }
    // Released outside the lock: freeing pages is no work for a spin lock.
    for (size_t i = 0; i < n; ++i) dropped[i]->unref();
    if (!more) return;
  }
}

uint64_t ShapeImage::pooled_bytes() {
  std::lock_guard<sys::SpinLock> guard(_unused_shmem_lock);
  return _unused_shmem_bytes;
}

ShapeImage::ShapeImage(uint32_t width, uint32_t height, Ref<Shmem> cells, Ref<Shmem> edges)
    : Texture(kTypeShapeImage, 0, width, height, nullptr), cells_(std::move(cells)), edges_(std::move(edges)) {
  // Either image may come out null, which a constructor cannot return; new_image tests both
  // afterwards.
  for (auto [shmem, image] : {std::pair{cells_.get(), &cell_image_}, std::pair{edges_.get(), &edge_image_}}) {
    const ShmemBitmap *b = shmem->bitmap();
    *image = Image::new_image(kFormatRGBAh, b->width, b->height, 1, nullptr, shmem, nullptr);
    if (*image) (*image)->change_flags(Texture::kFlagFlipped, 0);
  }
}

ShapeImage::~ShapeImage() {
  // The images over the bitmaps go first, so that they no longer refer to them once the pool can
  // hand them out. The members' own references drop after this body, leaving the pool's.
  cell_image_ = nullptr;
  edge_image_ = nullptr;
  release_shmem(cells_.get());
  release_shmem(edges_.get());
}

Ref<ShapeImage> ShapeImage::new_image(Path *path, uint32_t width, uint32_t height, DXRect rect, double scale) {
  // The negated comparison also turns NaN away.
  if (!path || width == 0 || height == 0 || !std::isfinite(scale) || !(scale > 0) ||
      !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
      !std::isfinite(rect.size.height) || !(rect.size.width > 0) || !(rect.size.height > 0))
    return nullptr;
  alignas(16) char stack[8192];
  x_heap *heap = x_heap_new_with_ptr(8192, stack, sizeof stack);
  if (!heap) return nullptr;
  // Declared before the path and the grid, so it is destroyed after them and their memory outlives
  // them.
  struct HeapFree {
    x_heap *h;
    ~HeapFree() { x_heap_free(h); }
  } heap_free{heap};

  const double W = rect.size.width / scale, H = rect.size.height / scale;
  LV::ScanConverter::Path sc(heap);
  const double grow = 12.8 / scale;
  sc.clip_box = LV::ScanConverter::Box{-grow, -grow, W + grow, H + grow};
  feed(sc, path, rect, scale);

  const uint32_t cell = shape_image_cell_size(sc.count);
  // The division rounds down, so cells grow rather than shrink to fill the piece. W = 200 with 10
  // curves takes cell size 64, hence 3 columns about 66.7 wide. The limit applies before the cast,
  // which a huge double would overflow.
  const double fc = std::floor(W / cell), fr = std::floor(H / cell);
  const uint32_t columns = fc >= 1 ? (fc > 65536 ? 65536 : uint32_t(fc)) : 1;
  const uint32_t rows = fr >= 1 ? (fr > 65536 ? 65536 : uint32_t(fr)) : 1;
  const DXSize margin{W / columns / 10, H / rows / 10};
  SCGrid grid(heap, columns, rows, DXRect{{0, 0}, {W, H}}, margin);
  if (!grid.cells) return nullptr;
  grid.add_path(sc);

  // This count must skip the same cells as the writing loop below, or the cursor would leave the
  // edge bitmap. In a run of equal cells only the first one counts.
  uint64_t records = 0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      const SCGrid::Cell &cur = grid.cell(c, r);
      if (!has_records(cur) || (c > 0 && cur == grid.cell(c - 1, r))) continue;
      records += record_count(cur);
    }
  uint32_t edge_w, edge_h;
  shape_image_edge_size(records, &edge_w, &edge_h);
  if (edge_w > uint32_t(kMaxEdgeSide) || edge_h > uint32_t(kMaxEdgeSide)) return nullptr;

  Ref<Shmem> cells = allocate_shmem(columns, rows);
  if (!cells) return nullptr;
  Ref<Shmem> edges = allocate_shmem(edge_w, edge_h);
  if (!edges) {
    release_shmem(cells.get());
    return nullptr;
  }
  ShmemBitmap *cb = cells->bitmap();
  ShmemBitmap *eb = edges->bitmap();
  const Texels ct{cb->lod_data(0), cb->lod_rowbytes(0)};
  const Texels et{eb->lod_data(0), eb->lod_rowbytes(0)};
  // Added to a record's x address, this reaches its second texel.
  const float step = 1.0f / float(edge_w);
  auto address_x = [&](uint32_t x) { return (float(x) + 0.5f) / float(edge_w); };
  auto address_y = [&](uint32_t y) { return (float(y) + 0.5f) / float(edge_h); };

  EdgeCursor cursor(edge_w);
  for (uint32_t r = 0; r < rows; ++r) {
    // The address of the list that an equal right neighbour may share; -1 stands for no list.
    float left_x = -1, left_y = -1;
    for (uint32_t c = 0; c < columns; ++c) {
      const SCGrid::Cell &cur = grid.cell(c, r);
      uint16_t *texel = ct.at(c, r);
      const float winding = float(cur.winding);
      if (!has_records(cur)) {
        put(texel, -1, -1, step, winding);
        left_x = left_y = -1;
        continue;
      }
      if (c > 0 && cur == grid.cell(c - 1, r)) {
        put(texel, left_x, left_y, step, winding);
        continue;
      }
      // Taken before the first write, which moves the cursor on.
      left_x = address_x(cursor.x);
      left_y = address_y(cursor.y);
      put(texel, left_x, left_y, step, winding);
      uint16_t *last = nullptr;
      auto write = [&](float v0, float v1, float a, float slope, float u, float w) {
        uint16_t *first = et.at(cursor.x, cursor.y);
        uint16_t *second = et.at(cursor.x + 1, cursor.y);
        // The cursor moves before the texels are filled, so the address stored in the first texel
        // is that of the following record.
        cursor.next();
        put(first, address_x(cursor.x), address_y(cursor.y), v0, v1);
        put(second, a, slope, u, w);
        last = first;
      };
      for (const SCGrid::CurveEntry *e = cur.curves; e; e = e->next) {
        const LV::ScanConverter::Curve &k = *e->curve;
        // Turns x = a·y² + b·y + c into fractions of the piece, u = x / W and v = y / H, then
        // anchors it at the curve's top. With W = H = 100, a = 0.01, b = 0, c = 20 and top 50, a2
        // is 1, the slope at v = 0.5 is 1 and u there is 0.45.
        const double a2 = double(k.a) * H * H / W;
        const double b2 = double(k.b) * H / W;
        const double c2 = double(k.c) / W;
        const double vt = double(k.top) / H, vb = double(k.bottom) / H;
        write(float(vt), float(vb), float(a2), float(2 * a2 * vt + b2), float(c2 + (a2 * vt + b2) * vt),
              k.direction);
      }
      // A span is written as a vertical line at the cell's left side, moved out by the margin. In
      // column 1, with cells 66.7 wide, margin 6.7 and W = 200, that is u = 0.3; in column 0 it is
      // negative.
      const float span_u = float((double(c) * grid.cell_width - margin.width) / W);
      for (const SCGrid::Span *s = cur.spans; s; s = s->next)
        write(float(s->start / H), float(s->end / H), 0, 0, span_u, float(s->winding));
      if (last) {
        // The last record points at the next cell's first one by now; -1 ends the list here.
        last[0] = HalfFloat::from_float(-1);
        last[1] = HalfFloat::from_float(-1);
      }
    }
  }
  // A pooled bitmap returns with new texels, and the seed marks the change. It is raised after the
  // writes, and the release order keeps them ahead of it.
  std::atomic_ref<uint32_t>(cb->seed).fetch_add(1, std::memory_order_acq_rel);
  std::atomic_ref<uint32_t>(eb->seed).fetch_add(1, std::memory_order_acq_rel);
  Ref<ShapeImage> image = Ref<ShapeImage>::adopt(new (std::nothrow) ShapeImage(width, height, cells, edges));
  if (!image) {
    release_shmem(cells.get());
    release_shmem(edges.get());
    return nullptr;
  }
  // The bitmaps are not released here: destroying the image already puts them into the pool, and a
  // second call would pool them twice.
  if (!image->cell_image() || !image->edge_image()) return nullptr;
  return image;
}

}  // namespace LV::Render
