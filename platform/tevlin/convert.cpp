#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/tevlin/layout.h"
#include "platform/tevlin/rows.h"
#include "platform/tevlin/tevlin.h"

namespace {

std::once_flag g_init_once;
std::atomic<bool> g_initialized{false};
bool g_vector = false;

constexpr uint32_t kChunk = 256;  // pixels per pass through the colour buffer; even

bool aligned_for_floats(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

// The flags that change colours between unpacking and packing: intensity
// only for a luminance source, clamping only for a float destination (the
// packing of every other destination saturates anyway).
uint32_t effective_flags(const tvg::Layout &src, const tvg::Layout &dst, uint32_t flags) {
  uint32_t f = flags & kTVGFlagOpaqueSource;
  if ((flags & kTVGFlagIntensity) && src.luminance) f |= kTVGFlagIntensity;
  const bool float_destination =
      !dst.ycbcr && (dst.type == tvg::Component::F32 || dst.type == tvg::Component::Half);
  if ((flags & kTVGFlagClamp) && float_destination) f |= kTVGFlagClamp;
  return f;
}

void apply_flags(uint32_t flags, float *c, uint32_t n) {
  const bool intensity = flags & kTVGFlagIntensity;
  const bool opaque = flags & kTVGFlagOpaqueSource;
  const bool clamp = flags & kTVGFlagClamp;
  if (!intensity && !opaque && !clamp) return;
  for (uint32_t i = 0; i < n; i++, c += 4) {
    if (intensity) c[3] = c[0];
    if (opaque) c[3] = 1.0f;
    if (clamp) {
      for (int k = 0; k < 4; k++) c[k] = tvg::clamp_unit(c[k]);
    }
  }
}

void convert_row(const tvg::Layout &src, const tvg::Layout &dst, uint32_t flags,
                 const uint8_t *source, uint8_t *destination, uint32_t width) {
  alignas(16) float buffer[4 * kChunk];
  flags = effective_flags(src, dst, flags);
  for (uint32_t x = 0; x < width; x += kChunk) {
    const uint32_t n = std::min(kChunk, width - x);
    const uint8_t *sp = source + static_cast<size_t>(x) * src.pixel_bytes;
    uint8_t *dp = destination + static_cast<size_t>(x) * dst.pixel_bytes;
    if (src.rgba_float() && flags == 0 && aligned_for_floats(sp)) {
      // The source row already holds colours.
      const float *colours = reinterpret_cast<const float *>(sp);
      if (!(g_vector && tvg::pack_row_vector(dst, colours, dp, n))) {
        tvg::pack_row(dst, colours, dp, n, x, width);
      }
      continue;
    }
    const bool direct = dst.rgba_float() && aligned_for_floats(dp);
    float *colours = direct ? reinterpret_cast<float *>(dp) : buffer;
    if (src.rgba_float()) {
      std::memcpy(colours, sp, static_cast<size_t>(n) * 16);
    } else if (!(g_vector && tvg::unpack_row_vector(src, sp, colours, n))) {
      tvg::unpack_row(src, sp, colours, n, x, width);
    }
    apply_flags(flags, colours, n);
    if (direct) continue;
    if (!(g_vector && tvg::pack_row_vector(dst, colours, dp, n))) {
      tvg::pack_row(dst, colours, dp, n, x, width);
    }
  }
}

}  // namespace

extern "C" {

int32_t tvgInitializeLibrary(void) {
  std::call_once(g_init_once, [] {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    g_vector = __builtin_cpu_supports("sse2");
#endif
    g_initialized.store(true, std::memory_order_release);
  });
  return kTVGNoErr;
}

int32_t tvgConvertPixels(const tvgConversion *c) {
  if (!g_initialized.load(std::memory_order_acquire)) return kTVGErrNotInitialized;
  if (c == nullptr || c->operation != kTVGOperationConvert) return kTVGErrBadParameter;
  tvg::Layout src, dst;
  if (!tvg::describe_layout(c->source_format, c->source_type, &src) ||
      !tvg::describe_layout(c->destination_format, c->destination_type, &dst)) {
    return kTVGErrUnsupported;
  }
  if (c->width == 0 || c->height == 0) return kTVGNoErr;
  if (c->source == nullptr || c->destination == nullptr) return kTVGErrBadParameter;
  const uint64_t source_row = static_cast<uint64_t>(c->width) * src.pixel_bytes;
  const uint64_t destination_row = static_cast<uint64_t>(c->width) * dst.pixel_bytes;
  if (c->height > 1 && (c->source_rowbytes < source_row || c->destination_rowbytes < destination_row)) {
    return kTVGErrBadParameter;
  }
  auto *s = static_cast<const uint8_t *>(c->source);
  auto *d = static_cast<uint8_t *>(c->destination);
  const bool same = effective_flags(src, dst, c->flags) == 0 && !src.ycbcr &&
                    c->source_format == c->destination_format &&
                    c->source_type == c->destination_type;
  for (uint32_t y = 0; y < c->height; y++) {
    const uint8_t *row = s + static_cast<size_t>(y) * c->source_rowbytes;
    uint8_t *out = d + static_cast<size_t>(y) * c->destination_rowbytes;
    if (same) {
      std::memcpy(out, row, source_row);
    } else {
      convert_row(src, dst, c->flags, row, out, c->width);
    }
  }
  return kTVGNoErr;
}

}  // extern "C"
