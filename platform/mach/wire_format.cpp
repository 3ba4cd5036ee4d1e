/*
 * Packs a message body and its item list into one packet, and takes a received packet apart again,
 * refusing one whose parts disagree. Decoding goes from the outside in: header and total size,
 * then each item against its descriptor, then the body, and last the references inside the body,
 * so each step relies on bounds set by the one before. The output is filled only after the last
 * check. A refusal closes all the received descriptors; on success they pass to the output, except
 * the message file, which is closed once its bytes are read.
 */
#include "platform/mach/wire_format.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/mach/peer_credentials.h"
#include "platform/mach/sealed_file.h"

namespace mach::detail {

namespace {

// Copies because a field may sit at an unaligned offset. There is no bounds check here, so callers
// compare the offset with the message size first.
uint32_t read32(const std::vector<uint8_t> &bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

uint64_t read64(const std::vector<uint8_t> &bytes, size_t offset) {
  uint64_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

bool check_socket(int fd, std::string *error) {
  struct stat st;
  int type = 0, domain = 0;
  socklen_t length = sizeof type;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
      type != SOCK_SEQPACKET) {
    *error = "port right is not a packet socket";
    return false;
  }
  // getsockopt overwrites length with the size it wrote, so it is set again.
  length = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX) {
    *error = "port right is not a local socket";
    return false;
  }
  if (!socket_peer_acceptable(fd)) {
    *error = "port right leads to a process of another user";
    return false;
  }
  return true;
}

bool check_item(const PacketItem &item, int fd, uint32_t body_size, std::string *error) {
  switch (item.kind) {
    case kItemSend:
    case kItemSendOnce:
      return check_socket(fd, error);
    case kItemMemoryEntry: {
      long page = sysconf(_SC_PAGESIZE);
      bool writable = item.prot == (VM_PROT_READ | VM_PROT_WRITE);
      // The last test refuses a sum that wraps, which would ask check_shared_file for too short a
      // file.
      if ((item.prot != VM_PROT_READ && !writable) || item.size == 0 || item.offset % uint64_t(page) ||
          item.size % uint64_t(page) || item.offset + item.size < item.offset) {
        *error = "malformed memory entry";
        return false;
      }
      return check_shared_file(fd, item.offset + item.size, writable, error);
    }
    case kItemMemory:
      // The descriptor in the message has a 32-bit size, so a larger item could not match it.
      if (item.size == 0 || item.size > UINT32_MAX) {
        *error = "malformed out-of-line memory";
        return false;
      }
      return check_sealed_file(fd, item.size, error);
    case kItemBody:
      return check_sealed_file(fd, body_size, error);
    default:
      *error = "unknown item kind";
      return false;
  }
}

// Reads at explicit offsets, so the file position, which other holders of the file may share, does
// not matter. A file that ends before the buffer is full counts as a failure.
bool read_file(int fd, std::vector<uint8_t> *bytes) {
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Checks that the message bytes name the items in order, each once, with
// rights and sizes that agree with them.
bool check_references(const std::vector<uint8_t> &body, const std::vector<PacketItem> &items, size_t count,
                      std::string *error) {
  // Items are numbered from 1 because 0 is the null name. Each reference must be the next number,
  // so no descriptor is claimed twice: with three items the reply right takes 1 and the
  // descriptors 2 and 3, and naming 2 again fails because next is already 3.
  uint32_t next = 1;
  auto take = [&](uint32_t ref, uint32_t kind_a, uint32_t kind_b) {
    if (ref != next || ref > count) return false;
    uint32_t kind = items[ref - 1].kind;
    if (kind != kind_a && kind != kind_b) return false;
    ++next;
    return true;
  };
  mach_msg_header_t header;
  std::memcpy(&header, body.data(), sizeof header);
  if (header.size != body.size()) {
    *error = "message size does not match its header";
    return false;
  }
  // build_packet writes null for a missing or dead reply right, and null uses up no item.
  if (header.remote_port != MACH_PORT_NULL && !take(header.remote_port, kItemSend, kItemSendOnce)) {
    *error = "reply right does not match its item";
    return false;
  }
  if (header.local_port != MACH_PORT_NULL) {
    *error = "message names a local port";
    return false;
  }
  if (header.bits & MACH_MSGH_BITS_COMPLEX) {
    if (body.size() < sizeof header + sizeof(mach_msg_body_t)) {
      *error = "complex message without a descriptor count";
      return false;
    }
    uint32_t descriptors = read32(body, sizeof header);
    size_t offset = sizeof header + sizeof(mach_msg_body_t);
    // The count comes from the sender; one that is too large ends at the size checks below instead
    // of reading past the body.
    for (uint32_t i = 0; i < descriptors; ++i) {
      if (offset + sizeof(mach_msg_port_descriptor_t) > body.size()) {
        *error = "descriptors run past the message";
        return false;
      }
      // Both kinds keep their type at byte 11, so it can be read before the kind is known.
      uint8_t type = body[offset + 11];
      if (type == MACH_MSG_PORT_DESCRIPTOR) {
        uint32_t name = read32(body, offset);
        uint8_t disposition = body[offset + 10];
        if (name != MACH_PORT_NULL && name != MACH_PORT_DEAD) {
          uint32_t kind = name <= count ? items[name - 1].kind : 0;
          bool once = kind == kItemSendOnce;
          // A memory entry travels as an ordinary send right.
          uint8_t expected = once ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND;
          bool ok = once ? take(name, kItemSendOnce, kItemSendOnce) : take(name, kItemSend, kItemMemoryEntry);
          if (!ok || disposition != expected) {
            *error = "port descriptor does not match its item";
            return false;
          }
        }
        offset += sizeof(mach_msg_port_descriptor_t);
      } else if (type == MACH_MSG_OOL_DESCRIPTOR) {
        if (offset + sizeof(mach_msg_ool_descriptor_t) > body.size()) {
          *error = "descriptors run past the message";
          return false;
        }
        uint64_t ref = read64(body, offset);
        uint32_t size = read32(body, offset + 12);
        // Empty memory has reference 0 and no item. Otherwise take runs before the item is read,
        // so the index is in range.
        bool ok = size == 0 ? ref == 0
                            : ref <= count && uint32_t(ref) == ref && take(uint32_t(ref), kItemMemory, kItemMemory) &&
                                  items[ref - 1].size == size;
        if (!ok) {
          *error = "out-of-line size does not match its item";
          return false;
        }
        offset += sizeof(mach_msg_ool_descriptor_t);
      } else {
        *error = "unknown descriptor type";
        return false;
      }
    }
  }
  // next - 1 is the number of items claimed; a descriptor left over would have no right or region
  // to own it. With two items next must end at 3.
  if (next - 1 != count) {
    *error = "descriptors arrived that the message does not name";
    return false;
  }
  return true;
}

}  // namespace

// For a body in a file, the caller has already put its kItemBody item last in items; the packet
// then ends after the item table.
std::vector<uint8_t> encode_packet(const std::vector<uint8_t> &body, const std::vector<PacketItem> &items,
                                   bool body_in_file) {
  PacketHeader header{};
  header.magic = kPacketMagic;
  header.version = kPacketVersion;
  header.body_size = uint32_t(body.size());
  header.item_count = uint32_t(items.size());
  header.flags = body_in_file ? kPacketBodyInFile : 0;
  std::vector<uint8_t> packet(sizeof header + items.size() * sizeof(PacketItem) + (body_in_file ? 0 : body.size()));
  std::memcpy(packet.data(), &header, sizeof header);
  if (!items.empty()) std::memcpy(packet.data() + sizeof header, items.data(), items.size() * sizeof(PacketItem));
  if (!body_in_file && !body.empty())
    std::memcpy(packet.data() + sizeof header + items.size() * sizeof(PacketItem), body.data(), body.size());
  return packet;
}

bool decode_packet(const uint8_t *data, size_t size, const std::vector<int> &fds, IncomingPacket *out,
                   std::string *error) {
  auto refuse = [&](const std::string &reason) {
    for (int fd : fds) close(fd);
    *error = reason;
    return false;
  };
  PacketHeader header;
  if (size < sizeof header) return refuse("packet shorter than its header");
  std::memcpy(&header, data, sizeof header);
  if (header.magic != kPacketMagic || header.version != kPacketVersion) return refuse("not a message packet");
  // Equal counts let items[i] and fds[i] be read as pairs below.
  if (header.item_count > kMaxPacketItems || header.item_count != fds.size())
    return refuse("descriptors do not match the packet's items");
  if (header.flags & ~kPacketBodyInFile) return refuse("unknown packet flags");
  // check_references copies a whole header out of the body, so a shorter one is refused here.
  if (header.body_size < sizeof(mach_msg_header_t) || header.body_size % 4 || header.body_size > kMaxMessageSize)
    return refuse("bad message size");
  bool in_file = header.flags & kPacketBodyInFile;
  size_t items_end = sizeof header + size_t(header.item_count) * sizeof(PacketItem);
  if (size != items_end + (in_file ? 0 : header.body_size)) return refuse("packet size does not match its message");

  std::vector<PacketItem> items(header.item_count);
  if (!items.empty()) std::memcpy(items.data(), data + sizeof header, items.size() * sizeof(PacketItem));
  size_t count = items.size();
  if (in_file) {
    if (count == 0 || items.back().kind != kItemBody || items.back().size != header.body_size)
      return refuse("message file missing");
    // count now leaves out the message file, which the message must not name; its descriptor
    // remains at fds[count].
    --count;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // With three items and the body in a file, count is 2 and only index 2 may be the message
    // file; with the body inline, none may.
    if ((items[i].kind == kItemBody) != (in_file && i == count)) return refuse("misplaced message file");
    std::string reason;
    if (!check_item(items[i], fds[i], header.body_size, &reason)) return refuse(reason);
  }

  std::vector<uint8_t> body(header.body_size);
  if (in_file) {
    if (!read_file(fds[count], &body)) return refuse("message file cannot be read");
  } else {
    std::memcpy(body.data(), data + items_end, body.size());
  }
  std::string reason;
  // Runs on the copy in memory, the same bytes that are then handed to out.
  if (!check_references(body, items, count, &reason)) return refuse(reason);

  out->body = std::move(body);
  out->items.clear();
  for (size_t i = 0; i < count; ++i) out->items.push_back(IncomingItem{items[i], fds[i]});
  if (in_file) close(fds[count]);
  return true;
}

}  // namespace mach::detail
