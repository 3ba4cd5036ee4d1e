#ifndef HELVIN_PLATFORM_DIZUZI_SERVER_WINDOW_SERVER_H
#define HELVIN_PLATFORM_DIZUZI_SERVER_WINDOW_SERVER_H

// The window-server client interface over an in-process window server:
// connections, windows with bounds on the one display, surfaces of
// windows over shared memory (32-bit premultiplied pixels, rows rounded up
// to 64 bytes), devices that lock a window's surface as a bitmap, the one
// virtual display (1920 x 1080 at 60 Hz) with a configuration seed, and
// OpenGL questions answered by whether EGL works.

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"

extern "C" {

typedef uint32_t DXSConnectionID;
typedef uint32_t DXSWindowID;
typedef uint32_t DXSSurfaceID;
typedef struct DXSDeviceRec *DXSDeviceRef;
typedef int32_t DXSError;

enum : int32_t { kDXSErrorSuccess = 0, kDXSErrorFailure = 1000, kDXSErrorIllegalArgument = 1001 };
// Operation-state questions: OpenGL clients, a programmable GPU.
enum : int32_t { kDXSOperationOpenGL = 16, kDXSOperationProgrammableGPU = 17 };

HELVIN_EXPORT DXSConnectionID DXSNewConnection();
HELVIN_EXPORT void DXSReleaseConnection(DXSConnectionID cid);

// Windows: bounds in display coordinates (origin top left).
HELVIN_EXPORT DXSError DXSNewWindow(DXSConnectionID cid, DXRect bounds, DXSWindowID *out);
// A child window of parent covering bounds (in the parent's coordinates).
DXSError DXSNewChildWindow(DXSConnectionID cid, DXSWindowID parent, DXRect bounds, bool opaque, DXSWindowID *out);
DXSError DXSReleaseWindow(DXSConnectionID cid, DXSWindowID wid);
DXSError DXSGetWindowBounds(DXSConnectionID cid, DXSWindowID wid, DXRect *out);
DXSError DXSSetWindowShape(DXSConnectionID cid, DXSWindowID wid, DXRect bounds);

// Surfaces of a window: bounds in the window's coordinates.
HELVIN_EXPORT DXSError DXSAddSurface(DXSConnectionID cid, DXSWindowID wid, DXRect bounds, DXSSurfaceID *out);
DXSError DXSRemoveSurface(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid);
DXSError DXSGetSurfaceBounds(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, DXRect *out);
DXSError DXSSetSurfaceOpacity(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, bool opaque);
// Shows the surface's pixels in the child window (0: none).
DXSError DXSBindSurface(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, DXSWindowID child);
DXSError DXSFlushSurface(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid);
// A copy of the surface's pixels (rows top first, row bytes as given).
HELVIN_EXPORT DXSError DXSCopySurfacePixels(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, void *out, size_t rowbytes);
// Writes the pixels of a rectangle of the surface (in its memory's rows:
// row y of the rectangle lands in row rect.y + y) from src, rows as
// given; the part outside the surface is left out.
DXSError DXSWriteSurfacePixels(DXSConnectionID cid, DXSWindowID wid, DXSSurfaceID sid, DXRect rect, const void *src,
                               size_t rowbytes);

// Devices: a window's drawing target (its bound surface, or its first).
struct DXSDeviceBitmap {
  void *data;
  size_t rowbytes;
  uint32_t format;  // 4: 32 bits per pixel
  void *alpha;      // a separate alpha plane, or null
  size_t alpha_rowbytes;
  uint32_t width, height;
};
DXSDeviceRef DXSDeviceCreate(DXSConnectionID cid, DXSWindowID wid);
void DXSDeviceRelease(DXSDeviceRef device);
// Locks the rectangle of the device's surface for drawing (mode 2 or 3).
DXSError DXSDeviceLock(DXSDeviceRef device, DXRect rect, int32_t mode, DXSDeviceBitmap *out);
DXSError DXSDeviceUnlock(DXSDeviceRef device, const DXRect *rects, size_t count);
DXSError DXSDeviceSynchronize(DXSDeviceRef device, bool from_display_link);

// Displays.
DXSError DXSGetDisplaysWithRect(DXRect rect, uint32_t max, uint32_t *displays, uint32_t *count);
DXSError DXSGetActiveDisplayList(uint32_t max, uint32_t *displays, uint32_t *count);
DXRect DXSDisplayBounds(uint32_t display);
double DXSDisplayRefreshRate(uint32_t display);
uint32_t DXSGetDisplayConfigurationSeed();
// The largest OpenGL surface of a display; false when the display status
// reports none (on this platform it never does).
bool DXSDisplayMaxOpenGLSurface(uint32_t display, uint32_t *width, uint32_t *height);
bool DXSOperationState(int32_t operation);

// For tests: device locks fail with error (0: they work).
void DXSTestFailDeviceLocks(DXSError error);
}

#endif
