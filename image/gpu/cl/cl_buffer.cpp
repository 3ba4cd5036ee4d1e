// OpenCL buffers: making and adopting images, the accessors, the page block
// destructor and reading pixels back.

#include "image/gpu/cl/cl_buffer.h"

#include <cstdlib>

#include "image/engine/page_cache.h"
#include "image/gpu/cl/cl_context.h"
#include "image/gpu/cl/cl_gl_texture.h"
#include "platform/libsystem/log.h"

namespace {

// Drops the references the buffer holds, the memory object before the texture it may share and the
// queue and context last. host_ptr and share_context are only cleared, because the buffer never
// owns them.
void cl_buffer_finalize(fe_object_struct *object) {
  auto *buffer = static_cast<fe_cl_buffer_struct *>(object);
  const fe_cl_api *cl = fe_cl();
  if (cl != nullptr) {
    if (buffer->stream != nullptr) cl->clReleaseMemObject(buffer->stream);
  }
  fe_release(buffer->texture);
  if (cl != nullptr) {
    if (buffer->queue != nullptr) cl->clReleaseCommandQueue(buffer->queue);
    if (buffer->context != nullptr) cl->clReleaseContext(buffer->context);
  }
  buffer->stream = nullptr;
  buffer->texture = nullptr;
  buffer->queue = nullptr;
  buffer->context = nullptr;
  buffer->share_context = nullptr;
  buffer->host_ptr = nullptr;
  buffer->byte_count = buffer->width = buffer->height = buffer->depth = buffer->row_pitch = 0;
}

const fe_class_struct kBufferClass = {
    "fe-cl-buffer", sizeof(fe_class_struct), sizeof(fe_cl_buffer_struct), cl_buffer_finalize, nullptr,
    nullptr,        nullptr,                 0,                           nullptr,
};

template <class T>
void image_info(const fe_cl_api *cl, cl_mem image, cl_image_info what, T *field) {
  // OpenCL reports these properties as size_t, so the value is read into one and then converted to
  // the field's type. If the query fails, the field keeps its earlier value.
  size_t value = 0;
  if (cl->clGetImageInfo(image, what, sizeof value, &value, nullptr) == CL_SUCCESS) *field = value;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_cl_buffer_type_id, kBufferClass, fe_object_type_id())

fe_cl_buffer_struct *fe_cl_buffer_new(cl_context context, cl_command_queue queue, cl_mem_flags flags,
                                      const cl_image_format *format, uint64_t width, uint64_t height, uint64_t depth,
                                      uint64_t row_pitch, uint32_t internal_format, uint64_t bit_count,
                                      void *host_ptr, void *share_context, bool create_image) {
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr || format == nullptr) return nullptr;
  auto *buffer = static_cast<fe_cl_buffer_struct *>(fe_new(fe_cl_buffer_type_id()));
  if (buffer == nullptr) return nullptr;
  // A handle is stored only if its retain succeeded, so the finalizer never releases a reference
  // that was not taken. A null buffer->context therefore means either that none was given or that
  // the retain failed, and the check before image creation covers both.
  if (context != nullptr && cl->clRetainContext(context) == CL_SUCCESS) buffer->context = context;
  if (queue != nullptr && cl->clRetainCommandQueue(queue) == CL_SUCCESS) buffer->queue = queue;
  buffer->flags = flags;
  buffer->format = *format;
  buffer->width = width;
  buffer->height = height;
  buffer->depth = depth;
  buffer->row_pitch = row_pitch;
  buffer->internal_format = internal_format;
  buffer->bit_count = bit_count;
  buffer->host_ptr = host_ptr;
  buffer->share_context = share_context;
  // Without create_image the buffer only records the caller's description. It has no stream yet
  // and byte_count is not computed; fe_cl_buffer_set_stream does both once an image is adopted.
  if (!create_image) return buffer;
  if (buffer->context == nullptr) {
    // Releasing the half-built buffer leaves it to cl_buffer_finalize to give back the queue
    // reference taken above.
    fe_release(buffer);
    return nullptr;
  }
  cl_int error = CL_SUCCESS;
  // Depths 0 and 1 both make a 2D image. In the 3D call the slice pitch of 0 lets OpenCL take
  // slices as packed, row_pitch times height apart.
  const bool flat = depth <= 1;
  cl_mem image = flat ? cl->clCreateImage2D(buffer->context, flags, format, width, height, row_pitch, host_ptr, &error)
                      : cl->clCreateImage3D(buffer->context, flags, format, width, height, depth, row_pitch, 0,
                                            host_ptr, &error);
  if (image == nullptr || error != CL_SUCCESS) {
    x_log("clCreateImage%dD() failed: %s.\n", flat ? 2 : 3, fe_cl_get_error_string(error));
    if (image != nullptr) cl->clReleaseMemObject(image);
    fe_release(buffer);
    return nullptr;
  }
  // This also replaces the requested sizes with those OpenCL reports, so a row_pitch passed as 0
  // becomes the image's real pitch.
  fe_cl_buffer_set_stream(buffer, image);
  cl->clReleaseMemObject(image);  // the buffer holds the only reference
  return buffer;
}

fe_cl_buffer_struct *fe_cl_context_create_buffer(fe_context_struct *context, cl_mem_flags flags,
                                                 const cl_image_format *format, uint64_t width, uint64_t height,
                                                 uint64_t depth, uint64_t row_pitch, void *host_ptr) {
  // The cast below is valid only for an OpenCL context, so other kinds get null. Buffers made here
  // have no share_context, so fe_cl_buffer_acquire_objects refuses them.
  if (!fe_context_cl_p(context)) return nullptr;
  auto *c = static_cast<fe_context_cl_struct *>(context);
  return fe_cl_buffer_new(c->cl_ctx, c->queue, flags, format, width, height, depth, row_pitch, 0, 0, host_ptr,
                          nullptr, true);
}

// Swaps the memory object and refreshes the cached description from it. Setting the stream already
// held returns at once, without a new query. Setting null drops the old object but leaves the
// sizes, format and byte_count as they were.
void fe_cl_buffer_set_stream(fe_cl_buffer_struct *buffer, cl_mem stream) {
  const fe_cl_api *cl = fe_cl();
  if (buffer == nullptr || cl == nullptr || buffer->stream == stream) return;
  if (stream != nullptr) cl->clRetainMemObject(stream);
  if (buffer->stream != nullptr) cl->clReleaseMemObject(buffer->stream);
  buffer->stream = stream;
  if (stream == nullptr) return;
  image_info(cl, stream, CL_IMAGE_ROW_PITCH, &buffer->row_pitch);
  image_info(cl, stream, CL_IMAGE_WIDTH, &buffer->width);
  image_info(cl, stream, CL_IMAGE_HEIGHT, &buffer->height);
  image_info(cl, stream, CL_IMAGE_DEPTH, &buffer->depth);
  cl_image_format format;
  if (cl->clGetImageInfo(stream, CL_IMAGE_FORMAT, sizeof format, &format, nullptr) == CL_SUCCESS)
    buffer->format = format;
  // OpenCL reports depth 0 for a 2D image, which must count as one slice: height 4 and pitch 64
  // give 4 * 64 * 1 = 256 bytes.
  buffer->byte_count = buffer->height * buffer->row_pitch * (buffer->depth == 0 ? 1 : buffer->depth);
}

void fe_cl_buffer_set_texture(fe_cl_buffer_struct *buffer, fe_object_struct *texture) {
  if (buffer == nullptr || buffer->texture == texture) return;
  fe_object_struct *old = buffer->texture;
  // The new texture is retained and stored before the old one is released, so the field never
  // points at an object that the release may have destroyed.
  buffer->texture = fe_retain(texture);
  fe_release(old);
}

// Overrides the computed size; the next change to another non-null stream computes it afresh.
void fe_cl_buffer_set_byte_count(fe_cl_buffer_struct *buffer, uint64_t count) {
  if (buffer != nullptr) buffer->byte_count = count;
}

// This and the following accessors accept a null buffer and answer 0 or null. Handles and objects
// are returned without a retain, and the format pointer leads into the buffer itself, so none of
// them should be used after the buffer is gone unless the caller takes its own reference or copy.
uint64_t fe_cl_buffer_bytes(const fe_cl_buffer_struct *buffer) { return buffer != nullptr ? buffer->byte_count : 0; }
cl_command_queue fe_cl_buffer_get_command_queue(const fe_cl_buffer_struct *buffer) {
  return buffer != nullptr ? buffer->queue : nullptr;
}
cl_mem fe_cl_buffer_get_stream(const fe_cl_buffer_struct *buffer) { return buffer != nullptr ? buffer->stream : nullptr; }
cl_mem_flags fe_cl_buffer_get_flags(const fe_cl_buffer_struct *buffer) { return buffer != nullptr ? buffer->flags : 0; }
uint64_t fe_cl_buffer_get_width(const fe_cl_buffer_struct *buffer) { return buffer != nullptr ? buffer->width : 0; }
uint64_t fe_cl_buffer_get_height(const fe_cl_buffer_struct *buffer) { return buffer != nullptr ? buffer->height : 0; }
uint64_t fe_cl_buffer_get_bpr(const fe_cl_buffer_struct *buffer) { return buffer != nullptr ? buffer->row_pitch : 0; }
const cl_image_format *fe_cl_buffer_get_format(const fe_cl_buffer_struct *buffer) {
  return buffer != nullptr ? &buffer->format : nullptr;
}
uint32_t fe_cl_buffer_get_internal_format(const fe_cl_buffer_struct *buffer) {
  return buffer != nullptr ? buffer->internal_format : 0;
}
fe_object_struct *fe_cl_buffer_get_texture(const fe_cl_buffer_struct *buffer) {
  return buffer != nullptr ? buffer->texture : nullptr;
}

namespace {

// The buffer's shared texture, or null.
fe_cl_gl_texture_struct *shared_texture(const fe_cl_buffer_struct *buffer) {
  // The texture field can hold any object type, so the type is checked before the static_cast.
  if (buffer == nullptr || buffer->texture == nullptr || !fe_is_a(buffer->texture, fe_cl_gl_texture_type_id()))
    return nullptr;
  return static_cast<fe_cl_gl_texture_struct *>(buffer->texture);
}

}  // namespace

bool fe_cl_buffer_valid_texture(const fe_cl_buffer_struct *buffer) {
  return fe_cl_gl_texture_is_validGL(shared_texture(buffer));
}

// OpenCL requires shared GL objects to be acquired on a queue before commands use them and
// released afterwards, so a successful call is to be paired with fe_cl_buffer_release_objects. A
// buffer without a share_context, queue or stream, or whose texture is no longer valid, gives
// false.
bool fe_cl_buffer_acquire_objects(fe_cl_buffer_struct *buffer) {
  if (buffer == nullptr || buffer->share_context == nullptr || buffer->queue == nullptr || buffer->stream == nullptr)
    return false;
  if (!fe_cl_buffer_valid_texture(buffer)) return false;
  return fe_cl_gl_texture_acquire(shared_texture(buffer), buffer->queue);
}

void fe_cl_buffer_release_objects(fe_cl_buffer_struct *buffer) {
  if (buffer == nullptr || buffer->share_context == nullptr || !fe_cl_buffer_valid_texture(buffer)) return;
  fe_cl_gl_texture_release(shared_texture(buffer), buffer->queue);
}

// OpenCL runs a destructor callback of this form when the memory object is really destroyed, which
// can be later than the buffer's own release. Host pages behind an image have to last until then.
// The record is given to std::free, so it must come from malloc.
void CL_CALLBACK fe_cl_buffer_stream_destructor_cb(cl_mem, void *record) {
  auto *pages = static_cast<fe_cl_page_record *>(record);
  if (pages == nullptr) return;
  if (pages->address != 0 && pages->size != 0) {
    fe_vm_free(pages->address, pages->size);
    std::free(pages);
  }
}

bool fe_cl_context_read_buffer(fe_context_struct *context, fe_cl_buffer_struct *buffer, uint64_t width,
                               uint64_t height, uint64_t row_pitch, void *memory) {
  // An empty region succeeds before any other argument is looked at, even with a null buffer;
  // OpenCL itself would refuse a zero-sized region.
  if (width == 0 || height == 0) return true;
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr || buffer == nullptr || buffer->stream == nullptr || memory == nullptr) return false;
  // A region beyond the image would be refused by OpenCL, and memory rows
  // shorter than the region would be written past.
  if (width > buffer->width || height > buffer->height) return false;
  const uint64_t bits = fe_cl_format_get_num_bits_for_format(context, &buffer->format);
  // A row_pitch of 0 means packed rows and passes. For 100 pixels of 32 bits a row needs 400
  // bytes, so a pitch of 256 is refused. When the format's bit count comes back as 0, the check is
  // skipped.
  if (row_pitch != 0 && bits != 0 && row_pitch < width * (bits / 8)) return false;
  // An OpenCL context reads through its own queue; with any other context the buffer's queue is
  // used.
  cl_command_queue queue = fe_context_cl_p(context) ? static_cast<fe_context_cl_struct *>(context)->queue
                                                    : buffer->queue;
  if (queue == nullptr) return false;
  const size_t origin[3] = {0, 0, 0};
  const size_t region[3] = {width, height, 1};
  // The read starts at the top left of the first slice and is blocking (CL_TRUE), so memory is
  // filled when the call returns and the caller may use or free it straight away.
  cl_int error = cl->clEnqueueReadImage(queue, buffer->stream, CL_TRUE, origin, region, row_pitch, 0, memory, 0,
                                        nullptr, nullptr);
  if (error != CL_SUCCESS) {
    x_log("Could not read back buffer via clEnqueueReadImage(). Err: %s\n", fe_cl_get_error_string(error));
    return false;
  }
  return true;
}
