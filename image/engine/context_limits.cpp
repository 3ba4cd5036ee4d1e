/*
 * Answers what a context can handle: how large a texture may be, which target a kernel has to be
 * compiled for, and whether a kernel would load. The common part computes a default answer, and an
 * optional slot of the back end may then adjust or replace it.
 */
#include <cstring>

#include "image/engine/context.h"
#include "image/engine/format.h"

namespace {

constexpr double kDefaultMaxTextureSize = 32768;
constexpr uint64_t kDefaultMaxTextureBytes = 16777216;

constexpr uint32_t kMaxKeySamplers = 32;  // one bit per sampler input in the key's masks
constexpr uint32_t kMaxKeyResults = 4;    // one bit per result in the key's nibbles

}  // namespace

void fe_context_texture_limits(fe_context_struct *context, double max_size[2], uint64_t *max_bytes) {
  double size[2] = {kDefaultMaxTextureSize, kDefaultMaxTextureSize};
  uint64_t bytes = kDefaultMaxTextureBytes;
  const fe_context_class_struct *ops = fe_context_class(context);
  // The slot works on locals that already hold the defaults, so it may change just one of them,
  // and the caller may pass null for either output.
  if (ops != nullptr && ops->texture_limits != nullptr) ops->texture_limits(context, size, &bytes);
  if (max_size != nullptr) {
    max_size[0] = size[0];
    max_size[1] = size[1];
  }
  if (max_bytes != nullptr) *max_bytes = bytes;
}

bool fe_context_texture_valid_p(fe_context_struct *context, uint32_t format, double width, double height) {
  double max_size[2];
  uint64_t max_bytes;
  fe_context_texture_limits(context, max_size, &max_bytes);
  // Written as a negated test so that a NaN size, for which each comparison is false, is rejected
  // as well.
  if (!(width <= max_size[0] && height <= max_size[1])) return false;
  // With the default limits, 2048 by 2048 at 32 bits per pixel is 16777216 bytes and just passes,
  // while one more column fails. The product is formed in double, so large sizes do not wrap
  // round.
  double bytes = width * height * (fe_format_bits_per_pixel(format) / 8);
  return bytes <= static_cast<double>(max_bytes);
}

void fe_context_kernel_target(fe_context_struct *context, const fe_kernel_request *request,
                              fe_kernel_target *target) {
  // The masks below are only ever added to, so they must start from zero.
  std::memset(target, 0, sizeof *target);
  target->version = static_cast<uint8_t>(context->version);
  for (int32_t i = 0; i < request->n_samplers && static_cast<uint32_t>(i) < kMaxKeySamplers; i++) {
    const fe_kernel_request_entry &entry = request->samplers[i];
    // Only the low six bits name the format.
    uint32_t format = entry.format & 63;
    // The loop bound of 32 keeps this shift defined; samplers beyond it leave no mark in the key.
    // If samplers 0 and 2 are opaque, sampler_opaque becomes 5.
    uint32_t bit = 1u << i;
    if (format == FE_FORMAT_RGBA_14v0) target->sampler_14v0 |= bit;
    if (format == FE_FORMAT_RGBA_14) target->sampler_14 |= bit;
    if (entry.flags & 1) target->sampler_opaque |= bit;
  }
  for (int32_t i = 0; i < request->n_results && static_cast<uint32_t>(i) < kMaxKeyResults; i++) {
    const fe_kernel_request_entry &entry = request->results[i];
    uint32_t format = entry.format & 63;
    // The low four bits mark results in one format and the high four those in the other: result 1
    // in FE_FORMAT_RGBA_14 sets bit 5, which is 0x20.
    if (format == FE_FORMAT_RGBA_14v0) target->result_scale_bias |= 1u << i;
    if (format == FE_FORMAT_RGBA_14) target->result_scale_bias |= 1u << (i + 4);
    if (entry.flags & 1) target->result_flags |= 1u << i;
  }
  const fe_context_class_struct *ops = fe_context_class(context);
  // The back end comes last, so it sees the common fields filled in and may overwrite them.
  if (ops != nullptr && ops->kernel_target != nullptr) ops->kernel_target(context, request, target);
}

bool fe_context_test_kernel(fe_context_struct *context, fe_kernel_struct *kernel,
                            const fe_kernel_target *target) {
  const fe_context_class_struct *ops = fe_context_class(context);
  // Without a loader nothing speaks against the kernel, so the test passes, although
  // fe_context_load_kernel returns false in the same case.
  if (ops == nullptr || ops->load_kernel == nullptr) return true;
  return ops->load_kernel(context, kernel, target, true);
}
