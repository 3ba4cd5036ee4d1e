// Kernel applications over images for the software context's tests, made in
// a file of their own: the engine's sampler header and the CPU back end's
// fragment state name the same wrap and filter codes.
#pragma once

struct fe_image_struct;
struct fe_kernel_struct;

// The kernel applied to a sampler over the image (point sampling) and one
// vector argument: a new reference, or null.
fe_image_struct *sw_test_apply(fe_kernel_struct *kernel, fe_image_struct *image, const float vector[4]);

// The kernel applied to a sampler over the image and two 2-vector
// arguments: a new reference, or null.
fe_image_struct *sw_test_apply2(fe_kernel_struct *kernel, fe_image_struct *image, const float a[2], const float b[2]);
