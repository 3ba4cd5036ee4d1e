// The platform's GL extensions over the driver: object fences over sync
// objects; client storage as plain copies (the upload copies the client's
// memory, so GL is done with it when the call returns and an object test
// answers done); 4:2:2 uploads converted to RGBA bytes (BT.601, video
// levels) before they reach the driver.

#include <EGL/egl.h>

#include <cstdint>
#include <vector>

#include "platform/dizuzi/gl/dxl_internal.h"
#include "platform/tevlin/tevlin.h"

namespace {

constexpr unsigned kGLRGBA = 0x1908;
constexpr unsigned kGLUnsignedByte = 0x1401;
constexpr unsigned kGLUnpackRowLength = 0x0CF2;
constexpr unsigned kGLUnpackAlignment = 0x0CF5;
constexpr unsigned kGLUnpackSkipRows = 0x0CF3;
constexpr unsigned kGLUnpackSkipPixels = 0x0CF4;
constexpr unsigned kGLPixelUnpackBufferBinding = 0x88EF;
constexpr unsigned kGLSyncGPUCommandsComplete = 0x9117;
constexpr unsigned kGLSyncFlushCommandsBit = 0x1;
// The longest timeout glClientWaitSync takes, in nanoseconds: about 584 years.
constexpr uint64_t kForever = ~uint64_t(0);
constexpr unsigned kGLAlreadySignaled = 0x911A;
constexpr unsigned kGLConditionSatisfied = 0x911C;

using FenceSync = void *(*)(unsigned, unsigned);
using ClientWaitSync = unsigned (*)(void *, unsigned, uint64_t);
using DeleteSync = void (*)(void *);
using TexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void *);
using TexSubImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void *);
using PixelStorei = void (*)(unsigned, int);
using GetIntegerv = void (*)(unsigned, int *);

// Driver entries shared by every context and filled in by dxl_bind_extensions. The fence functions
// keep their per-context state in the context's fences map, while the upload functions keep none
// and ask the driver for the unpack state each time.
FenceSync fence_sync = nullptr;
ClientWaitSync client_wait_sync = nullptr;
DeleteSync delete_sync = nullptr;
TexImage2D driver_tex_image = nullptr;
TexSubImage2D driver_tex_sub_image = nullptr;
PixelStorei driver_pixel_store = nullptr;
GetIntegerv driver_get_integer = nullptr;

template <class F>
bool resolve(F &slot, const char *name) {
  slot = reinterpret_cast<F>(eglGetProcAddress(name));
  return slot != nullptr;
}

// The fence map of the calling thread's current context, or null without one; callers then do
// nothing or report the fence as done.
std::map<unsigned, void *> *fences() {
  DXLContextObj ctx = dxl_current_context;
  return ctx != nullptr ? &ctx->fences : nullptr;
}

void gen_fences(int n, unsigned *names) {
  DXLContextObj ctx = dxl_current_context;
  if (ctx == nullptr || names == nullptr) return;
  for (int i = 0; i < n; i++) {
    names[i] = ctx->next_fence++;
    // A generated name is recorded at once with no sync object, which is what lets set_fence tell
    // it from an unknown name. Numbering starts at 1, so a new context hands out 1, 2, 3 for n =
    // 3.
    ctx->fences[names[i]] = nullptr;
  }
}

void delete_fences(int n, const unsigned *names) {
  auto *map = fences();
  if (map == nullptr || names == nullptr) return;
  for (int i = 0; i < n; i++) {
    auto found = map->find(names[i]);
    // Unknown names are skipped, and so is a second occurrence of a name in the same list, since
    // its entry is already gone.
    if (found == map->end()) continue;
    if (found->second != nullptr) delete_sync(found->second);
    map->erase(found);
  }
}

void set_fence(unsigned name) {
  auto *map = fences();
  if (map == nullptr) return;
  auto found = map->find(name);
  if (found == map->end()) return;
  // A fence can be set again: the earlier sync object is deleted first, because the map holds the
  // only handle to it. From then on, tests and waits refer to the new position in the command
  // stream.
  if (found->second != nullptr) delete_sync(found->second);
  found->second = fence_sync(kGLSyncGPUCommandsComplete, 0);
}

// A fence never set, or unknown, has nothing to wait for.
unsigned char test_fence(unsigned name) {
  auto *map = fences();
  if (map == nullptr) return 1;
  auto found = map->find(name);
  if (found == map->end() || found->second == nullptr) return 1;
  // A zero timeout makes this a poll. The flush bit pushes the fence command to the GPU; without
  // it, a caller looping on this test could wait for a command that was never submitted.
  const unsigned r = client_wait_sync(found->second, kGLSyncFlushCommandsBit, 0);
  // Both results mean the fence has passed. A timeout or a failed wait reports 0, not done.
  return r == kGLAlreadySignaled || r == kGLConditionSatisfied;
}

void finish_fence(unsigned name) {
  auto *map = fences();
  if (map == nullptr) return;
  auto found = map->find(name);
  if (found == map->end() || found->second == nullptr) return;
  // Blocks until the GPU reaches the fence; the flush bit matters here too, as an unsubmitted
  // fence would never signal.
  client_wait_sync(found->second, kGLSyncFlushCommandsBit, kForever);
}

unsigned char test_object(unsigned object, unsigned name) {
  if (object == kGL_FENCE_DUZIDE) return test_fence(name);
  return 1;  // uploads are copies: GL holds no client memory
}

void finish_object(unsigned object, int name) {
  if (object == kGL_FENCE_DUZIDE) finish_fence(unsigned(name));
}

void pixel_store(unsigned pname, int value) {
  // Client storage asks GL to keep reading the client's memory; copying is
  // always allowed, so the request needs nothing.
  if (pname == kGL_UNPACK_CLIENT_STORAGE_DUZIDE) return;
  driver_pixel_store(pname, value);
}

// The 4:2:2 rows of an upload as RGBA bytes, following the unpack state;
// false when they cannot be read from client memory.
bool convert_422(int w, int h, unsigned type, const void *data, std::vector<uint8_t> *out) {
  int unpack_buffer = 0;
  driver_get_integer(kGLPixelUnpackBufferBinding, &unpack_buffer);
  // With an unpack buffer bound, data is an offset into that buffer and not an address, so it must
  // not be read here.
  if (unpack_buffer != 0 || data == nullptr || w <= 0 || h <= 0) return false;
  int row_length = 0, alignment = 4, skip_rows = 0, skip_pixels = 0;
  driver_get_integer(kGLUnpackRowLength, &row_length);
  driver_get_integer(kGLUnpackAlignment, &alignment);
  driver_get_integer(kGLUnpackSkipRows, &skip_rows);
  driver_get_integer(kGLUnpackSkipPixels, &skip_pixels);
  if (alignment <= 0) alignment = 1;
  // A row length of 0 means rows are as wide as the image, by GL's convention.
  const size_t pixels = size_t(row_length > 0 ? row_length : w);
  // Each 4:2:2 pixel takes 2 bytes, and the row is rounded up to the alignment: w = 3 with
  // alignment 4 gives 6 bytes, then (6 + 3) / 4 * 4 = 8.
  const size_t rowbytes = (pixels * 2 + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
  // Skipped rows count in padded rows and skipped pixels in 2-byte units: with 8-byte rows,
  // skipping 2 rows and 2 pixels starts 16 + 4 = 20 bytes in.
  const auto *first = static_cast<const uint8_t *>(data) + size_t(skip_rows) * rowbytes + size_t(skip_pixels) * 2;
  // Sized in size_t so that the product does not overflow int for large images. Output rows are
  // tight, w * 4 bytes each.
  out->assign(size_t(w) * size_t(h) * 4, 0);
  tvgInitializeLibrary();
  tvgConversion c{};
  c.source = first;
  c.destination = out->data();
  c.source_rowbytes = uint32_t(rowbytes);
  c.source_format = kTVGFormatYCbCr422;
  // The two packed types differ in byte order, chroma first or luma first. Callers have passed
  // is_422, so anything but the first type is the REV one.
  c.source_type = type == kGL_UNSIGNED_SHORT_8_8_DUZIDE ? kTVGTypeCbYCrY : kTVGTypeYCbYCr;
  c.destination_rowbytes = uint32_t(w) * 4;
  c.destination_format = kTVGFormatRGBA;
  c.destination_type = kTVGTypeUInt8;
  c.operation = kTVGOperationConvert;
  c.width = uint32_t(w);
  c.height = uint32_t(h);
  return tvgConvertPixels(&c) == kTVGNoErr;
}

bool is_422(unsigned format, unsigned type) {
  return format == kGL_YCBCR_422_DUZIDE &&
         (type == kGL_UNSIGNED_SHORT_8_8_DUZIDE || type == kGL_UNSIGNED_SHORT_8_8_REV_DUZIDE);
}

// Uploads the converted bytes with a tight unpack state, then restores it.
template <class Upload>
void upload_rgba(Upload upload) {
  // The client's unpack state describes its 4:2:2 rows and would misplace reads from the converted
  // buffer, so it is saved, replaced and put back around the upload.
  int row_length = 0, alignment = 4, skip_rows = 0, skip_pixels = 0;
  driver_get_integer(kGLUnpackRowLength, &row_length);
  driver_get_integer(kGLUnpackAlignment, &alignment);
  driver_get_integer(kGLUnpackSkipRows, &skip_rows);
  driver_get_integer(kGLUnpackSkipPixels, &skip_pixels);
  driver_pixel_store(kGLUnpackRowLength, 0);
  // RGBA rows are a multiple of 4 bytes long, so this alignment adds no padding: w = 3 gives 12
  // bytes.
  driver_pixel_store(kGLUnpackAlignment, 4);
  driver_pixel_store(kGLUnpackSkipRows, 0);
  driver_pixel_store(kGLUnpackSkipPixels, 0);
  upload();
  driver_pixel_store(kGLUnpackRowLength, row_length);
  driver_pixel_store(kGLUnpackAlignment, alignment);
  driver_pixel_store(kGLUnpackSkipRows, skip_rows);
  driver_pixel_store(kGLUnpackSkipPixels, skip_pixels);
}

void tex_image(unsigned target, int level, int internal_format, int w, int h, int border, unsigned format,
               unsigned type, const void *data) {
  // Other formats pass through untouched, with the client's own unpack state in force.
  if (!is_422(format, type)) {
    driver_tex_image(target, level, internal_format, w, h, border, format, type, data);
    return;
  }
  std::vector<uint8_t> rgba;
  const bool converted = convert_422(w, h, type, data, &rgba);
  upload_rgba([&] {
    driver_tex_image(target, level, internal_format, w, h, border, kGLRGBA, kGLUnsignedByte,
                     converted ? rgba.data() : nullptr);
  });
}

void tex_sub_image(unsigned target, int level, int x, int y, int w, int h, unsigned format, unsigned type,
                   const void *data) {
  if (!is_422(format, type)) {
    driver_tex_sub_image(target, level, x, y, w, h, format, type, data);
    return;
  }
  std::vector<uint8_t> rgba;
  // A failed conversion leaves the existing texels as they were.
  if (!convert_422(w, h, type, data, &rgba)) return;
  upload_rgba([&] { driver_tex_sub_image(target, level, x, y, w, h, kGLRGBA, kGLUnsignedByte, rgba.data()); });
}

}  // namespace

bool dxl_bind_extensions(DXLContextObj ctx) {
  bool ok = resolve(fence_sync, "glFenceSync") && resolve(client_wait_sync, "glClientWaitSync") &&
            resolve(delete_sync, "glDeleteSync") && resolve(driver_tex_image, "glTexImage2D") &&
            resolve(driver_tex_sub_image, "glTexSubImage2D") && resolve(driver_pixel_store, "glPixelStorei") &&
            resolve(driver_get_integer, "glGetIntegerv");
  // The dispatch entries are written only once every driver entry is found, so a failure leaves
  // the context's table unchanged.
  if (!ok) return false;
  DXLDispatch &d = ctx->dispatch;
  d.GenFencesDUZIDE = gen_fences;
  d.DeleteFencesDUZIDE = delete_fences;
  d.SetFenceDUZIDE = set_fence;
  d.TestFenceDUZIDE = test_fence;
  d.FinishFenceDUZIDE = finish_fence;
  d.TestObjectDUZIDE = test_object;
  d.FinishObjectDUZIDE = finish_object;
  // Calls made through the table reach pixel_store, while the upload code above calls
  // driver_pixel_store directly.
  d.PixelStorei = pixel_store;
  d.TexImage2D = tex_image;
  d.TexSubImage2D = tex_sub_image;
  return true;
}

void dxl_delete_fences(DXLContextObj ctx) {
  bool any = false;
  // Names generated but never set hold no sync object, so a map of only those needs no context
  // switch.
  for (const auto &entry : ctx->fences) any |= entry.second != nullptr;
  if (!any) return;
  // Sync objects go with a current context; the caller's is put back.
  EGLDisplay d = dxl_shared_display();
  // The caller's context and both surfaces are read before the switch, since eglMakeCurrent
  // replaces them as the thread's current ones.
  EGLContext previous = eglGetCurrentContext();
  EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
  // The context is made current without surfaces, because deleting sync objects draws nothing.
  if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context)) {
    for (auto &entry : ctx->fences)
      if (entry.second != nullptr) delete_sync(entry.second);
    eglMakeCurrent(d, draw, read, previous);
  }
  ctx->fences.clear();
}
