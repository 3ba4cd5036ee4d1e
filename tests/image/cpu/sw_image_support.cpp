/*
 * Both helpers wrap the image in a temporary sampler, pass it with the vectors as an untyped
 * argument array, and return what the kernel application gives.
 */
#include "tests/image/cpu/sw_image_support.h"

#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/sampler.h"

fe_image_struct *sw_test_apply(fe_kernel_struct *kernel, fe_image_struct *image, const float vector[4]) {
  fe_sampler_struct *sampler = fe_sampler_new(image, nullptr);
  if (sampler == nullptr) return nullptr;
  // The argument array holds non-const pointers, so the const input is copied.
  float copy[4] = {vector[0], vector[1], vector[2], vector[3]};
  void *arguments[2] = {sampler, copy};
  fe_image_struct *applied = fe_kernel_applyv(kernel, nullptr, arguments);
  // Released on success and failure alike; a null result passes through.
  fe_release(sampler);
  return applied;
}

fe_image_struct *sw_test_apply2(fe_kernel_struct *kernel, fe_image_struct *image, const float a[2], const float b[2]) {
  fe_sampler_struct *sampler = fe_sampler_new(image, nullptr);
  if (sampler == nullptr) return nullptr;
  // Pads each pair with zeros: {0.25, 0.5} becomes {0.25, 0.5, 0, 0}.
  float first[4] = {a[0], a[1], 0, 0}, second[4] = {b[0], b[1], 0, 0};
  void *arguments[3] = {sampler, first, second};
  fe_image_struct *applied = fe_kernel_applyv(kernel, nullptr, arguments);
  fe_release(sampler);
  return applied;
}
