#ifndef HELVIN_PLATFORM_PLEXA_PLEXA_H
#define HELVIN_PLATFORM_PLEXA_PLEXA_H

// Shared surfaces (Plexa): a surface of a width, height, bytes per element
// and pixel format over memfd memory, with an id, a use count, properties
// and nested locks. Surfaces are reference counted.
//
// The memfd holds the pixels from offset 0 and, on the page after them, a
// descriptor page (geometry, id, use count, properties as a binary property
// list) that lets a surface cross to another process as a memory-entry
// port of the port layer. A receiver checks the descriptor against the
// file once and keeps its own copy of everything but the use count.
//
// Look-up by id finds only surfaces that live in this process: made here,
// or received through a port.

#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"
#include "platform/mach/mach_types.h"

extern "C" {

typedef struct PlexaRec *PlexaRef;
typedef uint32_t PlexaID;

// Creation keys of PlexaCreate (numbers) and property keys (values of
// PlexaSetValue / PlexaCopyValue).
extern const char *const kPlexaWidth;            // number
extern const char *const kPlexaHeight;           // number
extern const char *const kPlexaBytesPerElement;  // number
extern const char *const kPlexaPixelFormat;      // number (a video pixel format type)
extern const char *const kPlexaColorSpace;       // a colour space property list
extern const char *const kPlexaPixelAspect;      // {HorizontalSpacing, VerticalSpacing}
extern const char *const kPlexaCleanRect;        // {Width, Height, HorizontalOffset, VerticalOffset}
extern const char *const kPlexaHorizontalSpacing;
extern const char *const kPlexaVerticalSpacing;
extern const char *const kPlexaCleanWidth;
extern const char *const kPlexaCleanHeight;
extern const char *const kPlexaCleanHorizontalOffset;
extern const char *const kPlexaCleanVerticalOffset;

// A surface of width x height elements of bytes_per_element bytes, rows
// rounded up to 64 bytes, zero-filled, with a new id; null for a zero or
// overflowing size or when the memory cannot be had.
PlexaRef PlexaCreateWithSize(uint32_t width, uint32_t height, uint32_t bytes_per_element, uint32_t pixel_format);
// The same from a dictionary of the creation keys (width, height and bytes
// per element required); any other entry becomes a property.
PlexaRef PlexaCreate(BQDictionaryRef properties);
PlexaRef PlexaRetain(PlexaRef surface);
void PlexaRelease(PlexaRef surface);

// The surface's id (never 0), and a new reference to the live surface of
// this process with that id, or null.
PlexaID PlexaGetID(PlexaRef surface);
PlexaRef PlexaLookup(PlexaID id);

// Use counts, shared by every process that holds the surface.
void PlexaIncrementUseCount(PlexaRef surface);
void PlexaDecrementUseCount(PlexaRef surface);
int32_t PlexaGetUseCount(PlexaRef surface);
bool PlexaIsInUse(PlexaRef surface);

// Lock options: bit 0 read only. 0 on success; a seed counts the unlocks
// after writable locks. Locks nest.
int32_t PlexaLock(PlexaRef surface, uint32_t options, uint32_t *seed);
int32_t PlexaUnlock(PlexaRef surface, uint32_t options, uint32_t *seed);
uint32_t PlexaGetSeed(PlexaRef surface);

// The first byte of the pixels (valid while locked), the bytes of one row.
void *PlexaGetBaseAddress(PlexaRef surface);
size_t PlexaGetBytesPerRow(PlexaRef surface);
size_t PlexaGetBytesPerElement(PlexaRef surface);
size_t PlexaGetWidth(PlexaRef surface);
size_t PlexaGetHeight(PlexaRef surface);
// Row bytes × height.
size_t PlexaGetAllocSize(PlexaRef surface);
uint32_t PlexaGetPixelFormat(PlexaRef surface);
// The memfd descriptor of the memory (owned by the surface).
int PlexaGetFileDescriptor(PlexaRef surface);

// Properties: property-list values under string keys. Setting null removes
// the key. CopyValue returns a new reference or null.
void PlexaSetValue(PlexaRef surface, const char *key, BQTypeRef value);
BQTypeRef PlexaCopyValue(PlexaRef surface, const char *key);

// A send right to a memory-entry port that carries the surface (its
// current properties included) to another process; 0 on failure. The
// caller owns the right.
mach_port_t PlexaCreateMachPort(PlexaRef surface);
// The surface a port carries, with a new reference: the live surface of
// this process when it already has it, else one mapped from the port's
// file after its descriptor page was checked; null for anything else. The
// caller keeps its right.
PlexaRef PlexaLookupFromMachPort(mach_port_t port);
}

#endif
