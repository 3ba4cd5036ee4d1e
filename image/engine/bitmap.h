#ifndef HELVIN_IMAGE_ENGINE_BITMAP_H
#define HELVIN_IMAGE_ENGINE_BITMAP_H

#include <cstdint>

// Pixel-buffer descriptions that cross the engine's edge. A bitmap describes
// rows of one pixel format, optionally stacked in depth slices; it may own its
// memory, point into the caller's, or fetch its pixels from a provider.

struct fe_bitmap_struct;
struct fe_bitmap_provider_struct;

// Flag bits of a bitmap.
enum : uint16_t {
  FE_BITMAP_CLEARED = 1,        // a clear was asked for
  FE_BITMAP_KNOWN_ZERO = 2,     // every byte of the data is zero
  FE_BITMAP_VOLATILE = 4,       // the owned memory is currently purgeable
  FE_BITMAP_PENDING_CLEAR = 8,  // the clear is carried out when the data is next made available
};

struct fe_bitmap_provider_struct {
  // Returns a complete description of the pixels, or null.
  fe_bitmap_struct *(*fetch)(fe_bitmap_provider_struct *provider);
  // Used by the OpenGL back end to take textures straight from the provider.
  void *(*provide_texture)(fe_bitmap_provider_struct *provider, ...);
  void (*delete_texture)(fe_bitmap_provider_struct *provider, ...);
  bool (*texture_is_buffer)(fe_bitmap_provider_struct *provider, ...);
  // Returns a render buffer holding a rectangle of the bitmap. The
  // rectangle (a DXRect in bitmap space) is given and returned: the buffer
  // may hold more than was asked for (a whole tile), and the rectangle it
  // holds is written back, so that its pixels are sampled where they lie.
  void *(*buffer)(fe_bitmap_provider_struct *provider, fe_bitmap_struct *bitmap, void *rect, void *context);
  // The provider's owner follows.
};

struct fe_bitmap_struct {
  uint16_t flags;
  uint16_t format;  // pixel format code, low six bits used
  uint64_t width;
  uint64_t height;
  uint64_t depth;      // slices of a three-dimensional bitmap; 1 for a plain image
  int64_t rowbytes;    // negative when flipped; data then points at the last row in memory
  int64_t imagebytes;  // distance between slices
  void *data;          // first pixel, or null while the pixels are still to be fetched
  uint64_t data_size;  // bytes the bitmap owns; 0 for the caller's memory
  fe_bitmap_provider_struct *provider;
};

// The one initialiser of a description, which the makers below share: every
// field set, flags 0 and no bytes owned (data_size 0).
void fe_bitmap_describe(fe_bitmap_struct *bitmap, void *data, int64_t rowbytes, int64_t imagebytes,
                        uint64_t width, uint64_t height, uint64_t depth, uint32_t format,
                        fe_bitmap_provider_struct *provider);

// Describes memory that the caller keeps. Refuses (false, record untouched) a
// description of more than one slice whose row bytes are 0 or whose slice
// size is not a whole number of rows.
bool fe_bitmap_init_with_data(fe_bitmap_struct *bitmap, void *data, int64_t rowbytes,
                              int64_t imagebytes, uint64_t width, uint64_t height,
                              uint64_t depth, uint32_t format);

// Checks memory that a caller hands in by pointer and row bytes, top row
// first: null when height rows of rowbytes bytes hold width pixels of the
// format each, or why they cannot: negative row bytes, a format without a
// pixel size, a row whose byte count overflows, row bytes fewer than a row
// of the width, or rows that together overflow a signed 64-bit byte count.
// Every entry point that takes a caller's stride refuses with this check
// before it describes the memory to the engine.
const char *fe_bitmap_layout_error(int64_t rowbytes, uint64_t width, uint64_t height, uint32_t format);

#endif
