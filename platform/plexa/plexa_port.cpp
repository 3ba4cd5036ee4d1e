// Shared surfaces crossing processes: a memory-entry port of the port layer
// over the surface's memfd. The receiver checks the descriptor page against
// the file, once, and keeps private copies of the geometry and properties.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "platform/plexa/plexa.h"
#include "platform/plexa/plexa_internal.h"

using namespace plexa;

namespace {

// The surface the file holds, or null when its descriptor page does not
// describe pixels that fit the file.
PlexaRec *receive(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < off_t(page_size())) return nullptr;
  const size_t file_size = size_t(st.st_size);
  PlexaRec *s = map_surface(fd, file_size, true);
  if (!s) return nullptr;
  Descriptor *shared = reinterpret_cast<Descriptor *>(static_cast<uint8_t *>(s->base) + file_size - page_size());
  // One copy of what the other process wrote; only the copy is checked
  // and used.
  uint32_t words[8];
  std::memcpy(words, shared, sizeof words);
  const uint32_t magic = words[0], id = words[2], width = words[3], height = words[4], bpe = words[5],
                 row = words[6], format = words[7];
  uint32_t props_length;
  std::memcpy(&props_length, reinterpret_cast<const uint8_t *>(shared) + offsetof(Descriptor, properties_length),
              sizeof props_length);
  size_t min_row = 0, bytes = 0;
  const bool sane = magic == Descriptor::kMagic && width && height && bpe &&
                    !__builtin_mul_overflow(size_t(width), size_t(bpe), &min_row) && row >= min_row &&
                    !__builtin_mul_overflow(size_t(row), size_t(height), &bytes) &&
                    descriptor_offset(bytes) + page_size() == file_size &&
                    props_length <= sizeof(Descriptor::properties);
  if (!sane) {
    s->fd = -1;  // the caller still owns the descriptor
    munmap(s->base, s->mapped);
    delete s;
    return nullptr;
  }
  s->size = bytes;
  s->width = width;
  s->height = height;
  s->bytes_per_element = bpe;
  s->row_bytes = row;
  s->pixel_format = format;
  s->received = true;
  s->file_key = key_of_file(fd);
  if (props_length) {
    uint8_t copy[sizeof(Descriptor::properties)];
    std::memcpy(copy, shared->properties, props_length);
    if (BQDataRef data = BQDataCreate(copy, BQIndex(props_length))) {
      BQTypeRef list = BQPropertyListCreateWithData(data, 0, nullptr, nullptr);
      if (list && BQGetTypeID(list) == BQDictionaryGetTypeID())
        s->properties = BQDictionaryCreateMutableCopy(0, static_cast<BQDictionaryRef>(list));
      if (list) BQRelease(list);
      BQRelease(data);
    }
  }
  register_surface(s, id);
  return s;
}

}  // namespace

extern "C" {

mach_port_t PlexaCreateMachPort(PlexaRef surface) {
  if (!surface) return MACH_PORT_NULL;
  {
    std::lock_guard<std::mutex> hold(surface->lock);
    write_properties(surface);
  }
  mach_port_t port = MACH_PORT_NULL;
  if (mach_make_memory_entry_from_fd(surface->fd, surface->mapped, VM_PROT_READ | VM_PROT_WRITE, &port) !=
      KERN_SUCCESS)
    return MACH_PORT_NULL;
  return port;
}

PlexaRef PlexaLookupFromMachPort(mach_port_t port) {
  int fd = -1;
  uint64_t offset = 0;
  vm_prot_t prot = 0;
  if (port == MACH_PORT_NULL || mach_memory_entry_copy_fd(port, &fd, &offset, nullptr, &prot) != KERN_SUCCESS)
    return nullptr;
  if (offset != 0 || !(prot & VM_PROT_WRITE)) {
    close(fd);
    return nullptr;
  }
  // A surface of this process (made here or received before) is the same
  // surface again.
  if (PlexaRec *known = find_received(fd)) {
    close(fd);
    return known;
  }
  {
    // Made here: its own descriptor names it.
    struct stat a, b;
    if (fstat(fd, &a) == 0) {
      uint32_t id = 0;
      if (pread(fd, &id, sizeof id, a.st_size - off_t(page_size()) + off_t(offsetof(Descriptor, id))) ==
          ssize_t(sizeof id))
        if (PlexaRef own = PlexaLookup(id)) {
          if (fstat(own->fd, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            close(fd);
            return own;
          }
          PlexaRelease(own);
        }
    }
  }
  PlexaRec *s = receive(fd);
  if (!s) close(fd);
  return s;
}
}
