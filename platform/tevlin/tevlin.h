// Tevlin: pixel conversion between memory layouts.
//
// A conversion is described by a 64-byte record: two addresses and row
// strides, a format and a type code for each side, an operation, flags and
// the size in pixels. Pixels go through colours of four floats (red, green,
// blue, alpha; premultiplication is not changed): each source row is
// unpacked to such colours and packed into the destination layout.
//
// Formats name the components and their order, types how each is stored:
//   format 3 alpha, 4 RGBA, 5 ARGB, 6 BGRA, 8 RGB, 10 luminance,
//          11 luminance and alpha, 16 YCbCr 4:2:2;
//   type 0 8-bit, 2 16-bit (host order), 6 half float, 7 float, and for the
//          four-component formats 18 and 19, 8-bit components of a 32-bit
//          word named from its most significant byte (18) or from its least
//          (19): in memory, 19 keeps the format's order and 18 reverses it;
//          for YCbCr, 25 the byte order Cb Y0 Cr Y1 and 26 Y0 Cb Y1 Cr.
//
// Unpacking gives alpha 1 to layouts without alpha, (0, 0, 0, a) to alpha
// layouts, (l, l, l, 1) to luminance and (l, l, l, a) to luminance with
// alpha. Packing luminance takes red. Integer components are read as
// v / 255 or v / 65535 and written as floor(clamp(c, 0, 1) * max + 0.5), a
// NaN as 0; half floats round to nearest even. YCbCr is BT.601 with video
// levels (Y 16 to 235, Cb and Cr 16 to 240 around 128): unpacked colours are
// clamped to [0, 1], packed pairs share the mean chroma of their two pixels,
// and the last pixel of an odd row holds Y and Cb only (its Cr taken as 128).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum : uint32_t {
  kTVGFormatAlpha = 3,
  kTVGFormatRGBA = 4,
  kTVGFormatARGB = 5,
  kTVGFormatBGRA = 6,
  kTVGFormatRGB = 8,
  kTVGFormatLuminance = 10,
  kTVGFormatLuminanceAlpha = 11,
  kTVGFormatYCbCr422 = 16,
};

enum : uint32_t {
  kTVGTypeUInt8 = 0,
  kTVGTypeUInt16 = 2,
  kTVGTypeHalf = 6,
  kTVGTypeFloat = 7,
  kTVGTypeUInt8888 = 18,
  kTVGTypeUInt8888Rev = 19,
  kTVGTypeCbYCrY = 25,
  kTVGTypeYCbYCr = 26,
};

// The operation word: the only operation is the conversion through colours.
enum : uint32_t { kTVGOperationConvert = 2 };

enum : uint32_t {
  // The source's luminance is an intensity: it is also the alpha.
  kTVGFlagIntensity = 0x4000,
  // The source has no alpha (any fourth component it stores is padding):
  // alpha is 1.
  kTVGFlagOpaqueSource = 0x8000,
  // Clamp colours to [0, 1] before packing. Integer destinations are always
  // saturated so; the flag matters for float destinations.
  kTVGFlagClamp = 0x80000,
};

enum : int32_t {
  kTVGNoErr = 0,
  kTVGErrBadParameter = -1,  // null addresses, strides shorter than a row, unknown operation
  kTVGErrUnsupported = -2,   // a format and type that do not make a layout
  kTVGErrNotInitialized = -3,
};

struct tvgConversion {
  const void *source;             // first (lowest) source row
  void *destination;              // first (lowest) destination row
  uint32_t source_rowbytes;
  uint32_t source_format;
  uint32_t source_type;
  uint32_t destination_rowbytes;
  uint32_t destination_format;
  uint32_t destination_type;
  uint32_t operation;
  uint32_t flags;
  uint32_t reserved0;
  uint32_t width;
  uint32_t height;
  uint32_t reserved1;
};

// Prepares the library once per process (thread-safe, idempotent): chooses
// the vector routines when the processor has them.
int32_t tvgInitializeLibrary(void);

// Converts width x height pixels. Source and destination must not overlap.
// A width or height of 0 converts nothing.
int32_t tvgConvertPixels(const tvgConversion *conversion);

}  // extern "C"

static_assert(sizeof(tvgConversion) == 64, "the conversion record is 64 bytes");
static_assert(offsetof(tvgConversion, source_rowbytes) == 16);
static_assert(offsetof(tvgConversion, destination_rowbytes) == 28);
static_assert(offsetof(tvgConversion, operation) == 40);
static_assert(offsetof(tvgConversion, flags) == 44);
static_assert(offsetof(tvgConversion, width) == 52);
static_assert(offsetof(tvgConversion, height) == 56);
