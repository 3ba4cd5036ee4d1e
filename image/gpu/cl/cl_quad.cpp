// The quad: one NDRange launch of the current kernel (or the pass-through
// or fake kernel) over the integral bounds of a quad in the active buffer
// or the destination, with the arguments the generated programs expect.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/cpu/span.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "image/gpu/cl/cl_texture.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

namespace {

fe_context_cl_struct *cl_of(fe_context_struct *context) { return static_cast<fe_context_cl_struct *>(context); }

bool finite_quad(const fe_vertex_struct v[4]) {
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 2; k++)
      if (!std::isfinite(v[i].position[k]) || !std::isfinite(v[i].texcoord[0][k])) return false;
  return true;
}

struct bounds {
  double x0, y0, x1, y1;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

bounds bounds_of(const fe_vertex_struct v[4]) {
  bounds b{v[0].position[0], v[0].position[1], v[0].position[0], v[0].position[1]};
  for (int i = 1; i < 4; i++) {
    b.x0 = std::min<double>(b.x0, v[i].position[0]);
    b.y0 = std::min<double>(b.y0, v[i].position[1]);
    b.x1 = std::max<double>(b.x1, v[i].position[0]);
    b.y1 = std::max<double>(b.y1, v[i].position[1]);
  }
  return b;
}

template <class T>
bool set_arg(const fe_cl_api *cl, cl_kernel kernel, cl_uint index, const T &value, const char *message) {
  const cl_int error = cl->clSetKernelArg(kernel, index, sizeof value, &value);
  if (error == CL_SUCCESS) return true;
  x_log(message, fe_cl_get_error_string(error));
  return false;
}

// Whether the kernel writes rows counted from the image's bottom: always
// into the destination, and into an active buffer flipped while no
// destination is set.
bool flipped_rows(const fe_context_cl_struct *c, bool active) {
  if (!active) return (c->cl_flags & FE_CL_ACTIVE_FLIPPED) == 0;
  return c->destination == nullptr && (c->cl_flags & FE_CL_ACTIVE_FLIPPED) != 0;
}

// Whether the quad is an axis-aligned rectangle: every corner on a corner
// of its bounds.
bool rectangle(const fe_vertex_struct v[4], const bounds &b) {
  for (int i = 0; i < 4; i++) {
    if (v[i].position[0] != b.x0 && v[i].position[0] != b.x1) return false;
    if (v[i].position[1] != b.y0 && v[i].position[1] != b.y1) return false;
  }
  return true;
}

// The pixels of the region (x0, y0, width x height) that the quad covers,
// by the CPU back end's rule: rows and spans of pixel centres inside the
// quad clipped to the clip rectangle. A convex quad covers one run of each
// row: [left, right) of row y, relative to x0 (empty when left >= right).
struct coverage {
  int64_t x0, y0, width, height;
  std::vector<int64_t> left, right;
};

void mark_span(fe_span *span, void *argument) {
  auto *c = static_cast<coverage *>(argument);
  for (int32_t row = span->first_row; row < span->end_row; row++) {
    fe_span_advance(span, row);
    const int64_t y = row - c->y0;
    if (y < 0 || y >= c->height) continue;
    const int64_t l = std::max<int64_t>(span->left_pixel - c->x0, 0);
    const int64_t r = std::min<int64_t>(span->right_pixel - c->x0, c->width);
    if (l >= r) continue;
    const size_t at = size_t(y);
    if (c->left[at] >= c->right[at]) {
      c->left[at] = l, c->right[at] = r;
    } else {
      c->left[at] = std::min(c->left[at], l), c->right[at] = std::max(c->right[at], r);
    }
  }
}

// Whether the quad covers the whole region.
bool cover(const fe_vertex_struct quad[4], const double clip[4], uint32_t mode, coverage *c) {
  fe_vertex corners[4];
  static_assert(sizeof(fe_vertex) == sizeof(fe_vertex_struct), "engine and CPU vertices share one layout");
  std::memcpy(corners, quad, sizeof corners);
  for (fe_vertex &v : corners) v.count = 0;
  fe_vertex polygon[fe_clip_rect_room(4)];
  int32_t count = 0;
  fe_clip_polygon_rect(corners, 4, polygon, &count, clip);
  c->left.assign(size_t(c->height), 0);
  c->right.assign(size_t(c->height), 0);
  if (count >= 3) fe_span_iterate(mode, count, polygon, mark_span, c);
  for (size_t y = 0; y < size_t(c->height); y++)
    if (c->left[y] != 0 || c->right[y] != c->width) return false;
  return true;
}

}  // namespace

constexpr size_t kRowsPerGroup = 8;

fe_cl_launch fe_cl_launch_shape(size_t work_group_size, bool one_per_row, size_t width, size_t height) {
  fe_cl_launch launch{};
  if (one_per_row) {
    // A row is a work item's whole task; groups are a few rows. The size
    // must divide the row count (or the launch is refused and nothing
    // drawn), and must stay small: each work item keeps four row arrays,
    // and a device's choice for a large grid (hundreds of items) runs out
    // of the stack it has for a group.
    launch.dimensions = 1;
    launch.global[0] = height;
    launch.has_local = true;
    launch.local[0] = 1;
    const size_t most = std::min<size_t>(work_group_size == 0 ? 1 : work_group_size, kRowsPerGroup);
    for (size_t n = most; n > 1; n--)
      if (height % n == 0) {
        launch.local[0] = n;
        break;
      }
    launch.local[1] = 1;
    return launch;
  }
  // A work-group size that cannot be read counts as one work item.
  if (work_group_size == 0) work_group_size = 1;
  launch.dimensions = 2;
  launch.has_local = true;
  launch.local[0] = std::min<size_t>(work_group_size, 16);
  launch.local[1] = work_group_size > 271 ? 16 : work_group_size <= 31 ? 1 : work_group_size / 16;
  launch.global[0] = (width + launch.local[0] - 1) / launch.local[0] * launch.local[0];
  launch.global[1] = (height + launch.local[1] - 1) / launch.local[1] * launch.local[1];
  return launch;
}

void fe_cl_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]) {
  fe_context_cl_struct *c = cl_of(context);
  const fe_cl_api *cl = fe_cl();
  if ((context->flags & FE_CONTEXT_COMPILE_ONLY) || c->queue == nullptr || cl == nullptr || vertices == nullptr)
    return;
  if (c->active_without_image) return;
  const bool active = c->active_buffer != nullptr;
  fe_cl_buffer_struct *target = active ? c->active_buffer : c->destination;
  if (target == nullptr || target->stream == nullptr) return;
  const double *r = active ? c->active_bounds : c->destination_rect;
  const bounds clip{r[0], r[1], r[0] + r[2], r[1] + r[3]};
  // Nothing of a quad whose corners are not numbers is known to lie inside.
  if (!finite_quad(vertices)) return;

  fe_vertex_struct clipped[4];
  const fe_vertex_struct *v = vertices;
  const bool aligned = vertices[0].position[0] == vertices[1].position[0] ||
                       vertices[0].position[1] == vertices[1].position[1];
  bounds b = bounds_of(vertices);
  if (!(aligned && b.x0 >= clip.x0 && b.y0 >= clip.y0 && b.x1 <= clip.x1 && b.y1 <= clip.y1)) {
    const DXRect rect = DXRectMake(r[0], r[1], r[2], r[3]);
    fe_clip_align_rect(vertices, clipped, &rect);
    v = clipped;
    b = bounds_of(v);
  }
  if (!(b.width() > 0 && b.height() > 0)) return;
  // Bounds beyond the images the device holds cannot be launched.
  double most[2] = {0, 0};
  fe_cl_texture_limits(context, most, nullptr);
  if (!(b.width() <= most[0] && b.height() <= most[1])) return;

  // The origin vertex lies on the bounds' minimum corner; a quad without
  // one (not a parallelogram of the bounds) is not drawn.
  int o = -1;
  for (int i = 0; i < 4 && o < 0; i++)
    if (v[i].position[0] == b.x0 && v[i].position[1] == b.y0) o = i;
  if (o < 0) return;
  const fe_vertex_struct &origin = v[o];
  const fe_vertex_struct &next = v[(o + 1) % 4], &previous = v[(o + 3) % 4];
  const bool next_is_x = next.position[0] != origin.position[0];
  const fe_vertex_struct &vx = next_is_x ? next : previous, &vy = next_is_x ? previous : next;
  const auto width = static_cast<float>(b.width()), height = static_cast<float>(b.height());
  const cl_float2 st_origin = {{origin.texcoord[0][0], origin.texcoord[0][1]}};
  const cl_float4 st_delta = {{(vx.texcoord[0][0] - origin.texcoord[0][0]) / width,
                               (vx.texcoord[0][1] - origin.texcoord[0][1]) / width,
                               (vy.texcoord[0][0] - origin.texcoord[0][0]) / height,
                               (vy.texcoord[0][1] - origin.texcoord[0][1]) / height}};

  const bool fake = fe_cl_environment_switches().fake_program;
  fe_cl_kernel_record *record = nullptr;
  if (fake) {
    fe_cl_context_load_fake_kernel(c);
    record = &c->fake;
  } else {
    record = c->current != nullptr ? c->current : fe_cl_pass_through_kernel(c);
  }
  if (record == nullptr || record->kernel_object == nullptr) return;
  cl_kernel kernel = record->kernel_object;

  size_t work_group = 0;
  if (cl->clGetKernelWorkGroupInfo(kernel, c->device, CL_KERNEL_WORK_GROUP_SIZE, sizeof work_group, &work_group,
                                   nullptr) != CL_SUCCESS)
    work_group = 0;

  if (!set_arg(cl, kernel, 0, target->stream, "clSetKernelArg() destination image failed: %s\n")) return;
  if (fake) {
    fe_texture_object_struct *source = c->bound_textures[0];
    if (source != nullptr) {
      cl_mem image = fe_cl_buffer_get_stream(static_cast<fe_cl_texture_struct *>(source)->buffer);
      if (!set_arg(cl, kernel, 1, image, "clSetKernelArg() fake source image failed: %s\n")) return;
    }
  } else {
    const cl_int flipped = flipped_rows(c, active) ? 1 : 0;
    const cl_int4 dim = {{static_cast<cl_int>(std::ceil(b.width())), static_cast<cl_int>(std::ceil(b.height())),
                          static_cast<cl_int>(b.x0 - clip.x0), static_cast<cl_int>(b.y0 - clip.y0)}};
    if (!set_arg(cl, kernel, 1, flipped, "clSetKernelArg() flipped image failed: %s\n") ||
        !set_arg(cl, kernel, 2, dim, "clSetKernelArg() dim failed: %s\n") ||
        !set_arg(cl, kernel, 3, st_origin, "clSetKernelArg() st_origin failed: %s\n") ||
        !set_arg(cl, kernel, 4, st_delta, "clSetKernelArg() st_delta failed: %s\n"))
      return;
    cl_uint index = 5;
    // Every local parameter the kernel declares is set, those the engine
    // gave no value to as zero, so that the textures land on their own
    // parameters.
    for (uint32_t l = 0; l < record->n_locals && index != record->n_args; l++, index++) {
      cl_float4 value = {{0.0f, 0.0f, 0.0f, 0.0f}};
      if (l < c->n_locals)
        for (int k = 0; k < 4; k++) value.s[k] = std::isnan(c->locals[l][k]) ? 0.0f : c->locals[l][k];
      if (!set_arg(cl, kernel, index, value, "clSetKernelArg() local failed: %s\n")) return;
    }
    for (int unit = 0; unit < FE_CL_TEXTURE_UNITS && index != record->n_args; unit++) {
      auto *texture = static_cast<fe_cl_texture_struct *>(c->bound_textures[unit]);
      if (texture == nullptr) break;
      cl_mem image = fe_cl_buffer_get_stream(texture->buffer);
      if (!set_arg(cl, kernel, index++, image, "clSetKernelArg() source image failed: %s\n")) return;
      if (index == record->n_args) break;
      // A unit whose wrap mode was never set samples as its texture says.
      const int wrap = c->wrap_modes[unit] != 0 ? static_cast<int>(c->wrap_modes[unit]) : texture->wrap;
      cl_sampler sampler =
          fe_cl_create_sampler(context, (texture->texture_flags & FE_CL_TEXTURE_NORMALIZED) != 0, wrap, texture->filter);
      if (!set_arg(cl, kernel, index++, sampler, "clSetKernelArg() source sampler failed: %s\n")) return;
    }
  }

  // Row kernels run one work item per row; the fake kernel is per pixel.
  const bool one_per_row = !fake && (c->transposed || (c->current == nullptr && c->cpu));
  const fe_cl_launch launch = fe_cl_launch_shape(work_group, one_per_row, static_cast<size_t>(std::ceil(b.width())),
                                                 static_cast<size_t>(std::ceil(b.height())));
  // A quad that is not an axis-aligned rectangle is drawn over its bounds;
  // the pixels of the bounds outside the quad are put back afterwards, so
  // that it covers the pixels the CPU back end's would.
  coverage area{static_cast<int64_t>(b.x0), static_cast<int64_t>(b.y0), static_cast<int64_t>(std::ceil(b.width())),
                static_cast<int64_t>(std::ceil(b.height())), {}, {}};
  std::vector<uint8_t> before;
  size_t place[3] = {0, 0, 0}, region[3] = {0, 0, 1};
  size_t pixel_bytes = 0;
  if (!fake && !rectangle(vertices, bounds_of(vertices)) &&
      !cover(vertices, r, context->version, &area)) {
    pixel_bytes = fe_cl_format_get_num_bits_for_format(context, &target->format) / 8;
    const int64_t image_height = static_cast<int64_t>(target->height);
    const int64_t top = static_cast<int64_t>(b.y0 - clip.y0);
    place[0] = static_cast<size_t>(b.x0 - clip.x0);
    place[1] = static_cast<size_t>(flipped_rows(c, active) ? image_height - (top + area.height) : top);
    region[0] = static_cast<size_t>(area.width);
    region[1] = static_cast<size_t>(area.height);
    before.resize(region[0] * region[1] * pixel_bytes);
    if (pixel_bytes == 0 || cl->clEnqueueReadImage(c->queue, target->stream, CL_TRUE, place, region, 0, 0,
                                                   before.data(), 0, nullptr, nullptr) != CL_SUCCESS)
      before.clear();
  }
  const cl_int error = cl->clEnqueueNDRangeKernel(c->queue, kernel, launch.dimensions, nullptr, launch.global,
                                                  launch.has_local ? launch.local : nullptr, 0, nullptr, nullptr);
  if (error != CL_SUCCESS) {
    x_log("clEnqueueNDRangeKernel() failed:%s\n", fe_cl_get_error_string(error));
    return;
  }
  cl->clFinish(c->queue);
  if (before.empty()) return;
  std::vector<uint8_t> after(before.size());
  if (cl->clEnqueueReadImage(c->queue, target->stream, CL_TRUE, place, region, 0, 0, after.data(), 0, nullptr,
                             nullptr) != CL_SUCCESS)
    return;
  const bool flipped = flipped_rows(c, active);
  for (int64_t y = 0; y < area.height; y++) {
    // Row y of the area lies in image row y, or counted from the bottom.
    const size_t row = size_t(flipped ? area.height - 1 - y : y) * region[0] * pixel_bytes;
    int64_t l = area.left[size_t(y)], r = area.right[size_t(y)];
    if (l >= r) l = r = area.width;  // nothing of the row covered
    std::memcpy(&after[row], &before[row], size_t(l) * pixel_bytes);
    std::memcpy(&after[row + size_t(r) * pixel_bytes], &before[row + size_t(r) * pixel_bytes],
                size_t(area.width - r) * pixel_bytes);
  }
  cl->clEnqueueWriteImage(c->queue, target->stream, CL_TRUE, place, region, 0, 0, after.data(), 0, nullptr,
                          nullptr);
}
