/*
 * Plays a window server inside one process: windows belong to connections, surfaces belong to
 * windows, and a surface's pixels sit in a memfd mapping. A caller goes from a connection to a
 * window, a surface and then a device, whose lock hands out a pointer straight into those pixels.
 * Calls on windows and surfaces look their ids up in one shared map under one mutex, and an
 * unknown id or another connection's window is refused. Display questions get fixed answers for a
 * single main display, while capability questions go on to the server state code.
 */
#include "platform/dizuzi/server/window_server.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dizuzi/display.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/server/server_state.h"

namespace {

// Pixels in shared memory (a memfd mapped into this process).
struct Memory {
  int fd = -1;
  void *data = nullptr;
  size_t size = 0;
  // Copes with a half-built object, so shared_pixels can drop one at any step that fails.
  ~Memory() {
    if (data) munmap(data, size);
    if (fd >= 0) close(fd);
  }
};

struct Surface {
  DXRect bounds;
  bool opaque = false;
  size_t rowbytes = 0;
  std::unique_ptr<Memory> memory;
  // The child window this surface is bound to, or 0 for none.
  DXSWindowID shown_in = 0;
};

// Owns its surfaces: erasing a window from the map destroys them and unmaps their pixels.
struct Window {
  DXSConnectionID cid;
  // The origin of a child is already offset by its parent's origin.
  DXRect bounds;
  DXSWindowID parent = 0;
  DXSSurfaceID bound = 0;  // the surface a child window shows
  std::map<DXSSurfaceID, Surface> surfaces;
};

// Guards the window map and everything in it. It is not recursive, so the find helpers leave
// locking to their callers.
std::mutex server_lock;
std::map<DXSWindowID, Window> windows;
// Numbers connections, windows and surfaces in one sequence. It starts at 1 because 0 means none
// in parent, bound and shown_in.
std::atomic<uint32_t> next_id{1};
std::atomic<DXSError> failing_locks{0};

// A window of another connection counts as missing. The pointer leads into the map, so it may be
// used only while server_lock is held and the window is not erased.
Window *find(DXSConnectionID cid, DXSWindowID wid) {
  auto w = windows.find(wid);
  return w == windows.end() || w->second.cid != cid ? nullptr : &w->second;
}

Surface *find(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid) {
  Window *w = find(cid, wid);
  if (!w) return nullptr;
  auto s = w->surfaces.find(sid);
  return s == w->surfaces.end() ? nullptr : &s->second;
}

std::unique_ptr<Memory> shared_pixels(size_t size) {
  auto m = std::make_unique<Memory>();
  m->fd = memfd_create("dxs-surface", MFD_CLOEXEC);
  // A new memfd is empty, and touching mapped pages beyond its end would raise SIGBUS, so it gets
  // its full size first. The grown file reads as zeros, so new surfaces start zeroed.
  if (m->fd < 0 || ftruncate(m->fd, off_t(size)) != 0) return nullptr;
  m->data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd, 0);
  if (m->data == MAP_FAILED) {
    // MAP_FAILED is not null, and the destructor would take it for a mapping.
    m->data = nullptr;
    return nullptr;
  }
  m->size = size;
  return m;
}

}  // namespace

// Holds ids rather than a window pointer, so a device may outlive its window; a later lock then
// simply fails to find it.
struct DXSDeviceRec {
  DXSConnectionID cid;
  DXSWindowID wid;
  bool locked = false;
};

extern "C" {

DXSConnectionID DXSNewConnection() { return next_id.fetch_add(1); }

void DXSReleaseConnection(DXSConnectionID cid) {
  std::lock_guard<std::mutex> hold(server_lock);
  // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
  for (auto w = windows.begin(); w != windows.end();) w = w->second.cid == cid ? windows.erase(w) : std::next(w);
}

DXSError DXSNewWindow(DXSConnectionID cid, DXRect bounds, DXSWindowID *out) {
  if (!out || cid == 0) return kDXSErrorIllegalArgument;
  std::lock_guard<std::mutex> hold(server_lock);
  *out = next_id.fetch_add(1);
  windows[*out] = Window{cid, bounds, 0, 0, {}};
  return kDXSErrorSuccess;
}

DXSError DXSNewChildWindow(DXSConnectionID cid, DXSWindowID parent, DXRect bounds, bool, DXSWindowID *out) {
  if (!out) return kDXSErrorIllegalArgument;
  std::lock_guard<std::mutex> hold(server_lock);
  Window *p = find(cid, parent);
  if (!p) return kDXSErrorIllegalArgument;
  // Child bounds come relative to the parent: a child at (10, 10) in a parent at (100, 50) is kept
  // at (110, 60).
  const DXRect b = DXRectOffset(bounds, p->bounds.origin.x, p->bounds.origin.y);
  *out = next_id.fetch_add(1);
  windows[*out] = Window{cid, b, parent, 0, {}};
  return kDXSErrorSuccess;
}

DXSError DXSReleaseWindow(DXSConnectionID cid, DXSWindowID wid) {
  std::lock_guard<std::mutex> hold(server_lock);
  if (!find(cid, wid)) return kDXSErrorIllegalArgument;
  windows.erase(wid);
  return kDXSErrorSuccess;
}

DXSError DXSGetWindowBounds(DXSConnectionID cid, DXSWindowID wid, DXRect *out) {
  std::lock_guard<std::mutex> hold(server_lock);
  Window *w = find(cid, wid);
  if (!w || !out) return kDXSErrorIllegalArgument;
  *out = w->bounds;
  return kDXSErrorSuccess;
}

// Takes only the size; the origin passed in is ignored, and existing surfaces keep their own size.
DXSError DXSSetWindowShape(DXSConnectionID cid, DXSWindowID wid, DXRect bounds) {
  std::lock_guard<std::mutex> hold(server_lock);
  Window *w = find(cid, wid);
  if (!w) return kDXSErrorIllegalArgument;
  w->bounds.size = bounds.size;
  return kDXSErrorSuccess;
}

DXSError DXSAddSurface(DXSConnectionID cid, DXSWindowID wid, DXRect bounds, DXSSurfaceID *out) {
  if (!out || bounds.size.width < 1 || bounds.size.height < 1) return kDXSErrorIllegalArgument;
  std::lock_guard<std::mutex> hold(server_lock);
  Window *w = find(cid, wid);
  if (!w) return kDXSErrorIllegalArgument;
  Surface s;
  s.bounds = DXRectIntegral(bounds);
  // Four bytes per pixel, rounded up to a multiple of 64: a width of 100 needs 400 bytes and gets
  // rows of 448. Code that walks the pixels must step by rowbytes, not by width.
  s.rowbytes = (size_t(s.bounds.size.width) * 4 + 63) & ~size_t(63);
  s.memory = shared_pixels(s.rowbytes * size_t(s.bounds.size.height));
  if (!s.memory) return kDXSErrorFailure;
  *out = next_id.fetch_add(1);
  w->surfaces[*out] = std::move(s);
  return kDXSErrorSuccess;
}

DXSError DXSRemoveSurface(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid) {
  std::lock_guard<std::mutex> hold(server_lock);
  Window *w = find(cid, wid);
  if (!w || !w->surfaces.erase(sid)) return kDXSErrorIllegalArgument;
  return kDXSErrorSuccess;
}

DXSError DXSGetSurfaceBounds(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, DXRect *out) {
  std::lock_guard<std::mutex> hold(server_lock);
  Surface *s = find(cid, wid, sid);
  if (!s || !out) return kDXSErrorIllegalArgument;
  *out = s->bounds;
  return kDXSErrorSuccess;
}

DXSError DXSSetSurfaceOpacity(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, bool opaque) {
  std::lock_guard<std::mutex> hold(server_lock);
  Surface *s = find(cid, wid, sid);
  if (!s) return kDXSErrorIllegalArgument;
  s->opaque = opaque;
  return kDXSErrorSuccess;
}

DXSError DXSBindSurface(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, DXSWindowID child) {
  std::lock_guard<std::mutex> hold(server_lock);
  Surface *s = find(cid, wid, sid);
  if (!s) return kDXSErrorIllegalArgument;
  if (s->shown_in)
    if (Window *old = find(cid, s->shown_in)) old->bound = 0;
  s->shown_in = child;
  if (child) {
    Window *c = find(cid, child);
    if (!c) return kDXSErrorIllegalArgument;
    // DXSDeviceLock looks for the bound surface in the child's parent, so the parent has to be the
    // window that owns the surface.
    c->bound = sid;
    c->parent = wid;
  }
  return kDXSErrorSuccess;
}

DXSError DXSFlushSurface(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid) {
  std::lock_guard<std::mutex> hold(server_lock);
  return find(cid, wid, sid) ? kDXSErrorSuccess : kDXSErrorIllegalArgument;
}

DXSError DXSWriteSurfacePixels(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, DXRect rect, const void *src,
                               size_t rowbytes) {
  std::lock_guard<std::mutex> hold(server_lock);
  Surface *s = find(cid, wid, sid);
  if (!s || !src) return kDXSErrorIllegalArgument;
  const DXRect r = DXRectIntersection(DXRectIntegral(rect), DXRectMake(0, 0, s->bounds.size.width, s->bounds.size.height));
  // Nothing of the rectangle lies on the surface, which is a success with no pixels written.
  if (DXRectIsEmpty(r)) return kDXSErrorSuccess;
  // How much of the source was clipped at the left and top. For a rectangle at x = -2 the copy
  // starts at surface column 0 and x0 is 2, so each source row skips 8 bytes.
  const auto x0 = size_t(r.origin.x - rect.origin.x), y0 = size_t(r.origin.y - rect.origin.y);
  const size_t bytes = size_t(r.size.width) * 4;
  for (size_t y = 0; y < size_t(r.size.height); y++)
    std::memcpy(static_cast<char *>(s->memory->data) + (size_t(r.origin.y) + y) * s->rowbytes + size_t(r.origin.x) * 4,
                static_cast<const char *>(src) + (y0 + y) * rowbytes + x0 * 4, bytes);
  return kDXSErrorSuccess;
}

// Copies the whole surface from the top row down. The caller's rowbytes sets the step in out, and
// a step shorter than a surface row cuts the row off instead of running into the next one. The
// buffer needs room for the surface's height times rowbytes.
DXSError DXSCopySurfacePixels(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, void *out, size_t rowbytes) {
  std::lock_guard<std::mutex> hold(server_lock);
  Surface *s = find(cid, wid, sid);
  if (!s || !out) return kDXSErrorIllegalArgument;
  const size_t row = size_t(s->bounds.size.width) * 4;
  for (size_t y = 0; y < size_t(s->bounds.size.height); y++)
    std::memcpy(static_cast<char *>(out) + y * rowbytes, static_cast<char *>(s->memory->data) + y * s->rowbytes,
                std::min(row, rowbytes));
  return kDXSErrorSuccess;
}

DXSDeviceRef DXSDeviceCreate(DXSConnectionID cid, DXSWindowID wid) {
  std::lock_guard<std::mutex> hold(server_lock);
  if (!find(cid, wid)) return nullptr;
  return new DXSDeviceRec{cid, wid};
}

void DXSDeviceRelease(DXSDeviceRef device) { delete device; }

// Finds the surface to draw on and describes the requested part of it. The server lock is released
// on return, so the caller draws without it, and the pointer lasts only as long as the surface,
// whose removal unmaps the memory.
DXSError DXSDeviceLock(DXSDeviceRef device, DXRect rect, int32_t mode, DXSDeviceBitmap *out) {
  if (!device || !out || (mode != 2 && mode != 3)) return kDXSErrorIllegalArgument;
  // Set through DXSTestFailDeviceLocks; any nonzero code is returned before the window is looked
  // up.
  if (DXSError e = failing_locks.load()) return e;
  std::lock_guard<std::mutex> hold(server_lock);
  Window *w = find(device->cid, device->wid);
  if (!w) return kDXSErrorIllegalArgument;
  // A child window draws into the surface it shows, in its parent.
  Surface *s = nullptr;
  if (w->bound) s = find(device->cid, w->parent, w->bound);
  // Without a bound surface the window's own are used; the map is ordered by id, so this is the
  // one with the lowest id.
  if (!s && !w->surfaces.empty()) s = &w->surfaces.begin()->second;
  if (!s) return kDXSErrorFailure;
  const DXRect r = DXRectIntersection(DXRectIntegral(rect), DXRectMake(0, 0, s->bounds.size.width, s->bounds.size.height));
  // Unlike a pixel write, a lock with nothing to draw on is an error.
  if (DXRectIsEmpty(r)) return kDXSErrorIllegalArgument;
  // Points at the first requested pixel, not at the surface's start: for an origin of (3, 2) and
  // rows of 448 bytes the offset is 2 * 448 + 3 * 4 = 908.
  out->data = static_cast<char *>(s->memory->data) + size_t(r.origin.y) * s->rowbytes + size_t(r.origin.x) * 4;
  out->rowbytes = s->rowbytes;
  out->format = 4;
  out->alpha = nullptr;
  out->alpha_rowbytes = 0;
  out->width = uint32_t(r.size.width);
  out->height = uint32_t(r.size.height);
  device->locked = true;
  return kDXSErrorSuccess;
}

// Only clears the flag. Drawing went straight into the surface's memory, so nothing is copied back
// and the rectangles are ignored. A second unlock without a lock between is refused.
DXSError DXSDeviceUnlock(DXSDeviceRef device, const DXRect *, size_t) {
  if (!device || !device->locked) return kDXSErrorIllegalArgument;
  device->locked = false;
  return kDXSErrorSuccess;
}

DXSError DXSDeviceSynchronize(DXSDeviceRef device, bool) { return device ? kDXSErrorSuccess : kDXSErrorIllegalArgument; }

DXSError DXSGetDisplaysWithRect(DXRect rect, uint32_t max, uint32_t *displays, uint32_t *count) {
  if (!count) return kDXSErrorIllegalArgument;
  *count = 0;
  // The count covers only what was written, so a call with max 0 or no array reports 0 even when
  // the display matches.
  if (DXRectIntersectsRect(rect, DXSDisplayBounds(DXMainDisplayID())) && max > 0 && displays) {
    displays[0] = DXMainDisplayID();
    *count = 1;
  }
  return kDXSErrorSuccess;
}

DXSError DXSGetActiveDisplayList(uint32_t max, uint32_t *displays, uint32_t *count) {
  if (!count) return kDXSErrorIllegalArgument;
  *count = 0;
  if (max > 0 && displays) {
    displays[0] = DXMainDisplayID();
    *count = 1;
  }
  return kDXSErrorSuccess;
}

DXRect DXSDisplayBounds(uint32_t display) {
  return display == DXMainDisplayID() ? DXRectMake(0, 0, 1920, 1080) : DXRectNull;
}

double DXSDisplayRefreshRate(uint32_t display) { return display == DXMainDisplayID() ? 60.0 : 0.0; }

uint32_t DXSGetDisplayConfigurationSeed() { return 1; }

bool DXSDisplayMaxOpenGLSurface(uint32_t, uint32_t *, uint32_t *) { return false; }

bool DXSOperationState(int32_t operation) {
  // Both questions depend on the same thing, whether a GL display can be had, so they share the
  // accelerated clients answer.
  if (operation == kDXSOperationOpenGL || operation == kDXSOperationProgrammableGPU)
    return DXSServerOperationState(kDXSServerOperationAcceleratedClients);
  return DXSServerOperationState(operation);
}

// The code stays in force for all devices until kDXSErrorSuccess, which is 0, is stored.
void DXSTestFailDeviceLocks(DXSError error) { failing_locks.store(error); }
}
