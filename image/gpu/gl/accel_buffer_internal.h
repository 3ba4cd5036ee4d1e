#ifndef HELVIN_IMAGE_GPU_GL_ACCEL_BUFFER_INTERNAL_H
#define HELVIN_IMAGE_GPU_GL_ACCEL_BUFFER_INTERNAL_H

// What the accel-buffer files share.

#include "image/gpu/gl/accel_buffer.h"

// The attached plane of an accel context that has none.
constexpr uint8_t FE_ACCEL_NO_PLANE = 0xFF;

// An accel context in use for the buffer's texture owner (retained), or
// none; called with the accelerator's lock held.
fe_accel_context_struct *accel_context_for_owner(fe_accel_buffer_struct *buffer);

// Gives a buffer without plane textures the accelerator's spare ones when
// they suit its storage format, size and the accel context's share group;
// false when they don't. Called with the accelerator's lock held.
bool fe_accel_take_spare(fe_accel_buffer_struct *buffer, fe_accel_context_struct *context);

// The display mask pbuffers are attached with: the accelerator's, or for
// a software accelerator (mask 0) that of the context's screen.
uint32_t pbuffer_display_mask(const fe_accel_struct *accel, const fe_accel_context_struct *context);

#endif
