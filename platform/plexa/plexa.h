#ifndef HELVIN_PLATFORM_PLEXA_PLEXA_H
#define HELVIN_PLATFORM_PLEXA_PLEXA_H

// Shared surfaces (Plexa), the part the GL back end needs so far: a surface
// of a width, height, bytes per element and pixel format over memfd memory,
// locked for access, with its base address, row bytes, geometry and format.
// Surfaces are reference counted.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct PlexaRec *PlexaRef;

// A surface of width x height elements of bytes_per_element bytes, rows
// rounded up to 64 bytes, zero-filled; null for a zero or overflowing size
// or when the memory cannot be had.
PlexaRef PlexaCreateWithSize(uint32_t width, uint32_t height, uint32_t bytes_per_element, uint32_t pixel_format);
PlexaRef PlexaRetain(PlexaRef surface);
void PlexaRelease(PlexaRef surface);

// Lock options: bit 0 read only. 0 on success; a seed counts the unlocks
// after writable locks. Locks nest.
int32_t PlexaLock(PlexaRef surface, uint32_t options, uint32_t *seed);
int32_t PlexaUnlock(PlexaRef surface, uint32_t options, uint32_t *seed);

// The first byte of the pixels (valid while locked), the bytes of one row.
void *PlexaGetBaseAddress(PlexaRef surface);
size_t PlexaGetBytesPerRow(PlexaRef surface);
size_t PlexaGetWidth(PlexaRef surface);
size_t PlexaGetHeight(PlexaRef surface);
uint32_t PlexaGetPixelFormat(PlexaRef surface);
// The memfd descriptor of the memory (owned by the surface).
int PlexaGetFileDescriptor(PlexaRef surface);
}

#endif
