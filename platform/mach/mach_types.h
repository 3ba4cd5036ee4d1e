// Types, constants and message layouts of the port layer.
//
// Port names are 32-bit numbers in one name space per process. A name
// denotes a receive right (with or without send rights to the same port), a
// send-once right, a port set or a dead name. Messages start with a 24-byte
// header; a complex message (bit 0x80000000) carries a descriptor count and
// 12-byte port descriptors and 16-byte out-of-line memory descriptors.
#pragma once

#include <cstdint>

using kern_return_t = int;
using mach_msg_return_t = kern_return_t;
using mach_port_name_t = uint32_t;
using mach_port_t = mach_port_name_t;
using ipc_space_t = mach_port_t;
using task_t = mach_port_t;
using mach_port_right_t = uint32_t;
using mach_port_type_t = uint32_t;
using mach_port_delta_t = int32_t;
using mach_port_urefs_t = uint32_t;
using mach_port_msgcount_t = uint32_t;
using mach_port_flavor_t = int;
using mach_msg_type_number_t = uint32_t;
using mach_msg_type_name_t = uint32_t;
using mach_msg_bits_t = uint32_t;
using mach_msg_size_t = uint32_t;
using mach_msg_id_t = int32_t;
using mach_msg_option_t = int32_t;
using mach_msg_timeout_t = uint32_t;
using mach_msg_descriptor_type_t = uint32_t;
using mach_msg_copy_options_t = uint32_t;
using integer_t = int32_t;
using mach_port_info_t = integer_t *;
using boolean_t = int;
using vm_address_t = uintptr_t;
using vm_size_t = uintptr_t;
using vm_offset_t = uintptr_t;
using vm_prot_t = int;
using vm_inherit_t = unsigned int;
using memory_object_size_t = uint64_t;
using memory_object_offset_t = uint64_t;
using mem_entry_name_port_t = mach_port_t;
using name_t = char[128];

inline constexpr mach_port_name_t MACH_PORT_NULL = 0;
inline constexpr mach_port_name_t MACH_PORT_DEAD = ~mach_port_name_t(0);

// Results of the kernel calls.
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ADDRESS = 1;
inline constexpr kern_return_t KERN_PROTECTION_FAILURE = 2;
inline constexpr kern_return_t KERN_NO_SPACE = 3;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr kern_return_t KERN_RESOURCE_SHORTAGE = 6;
inline constexpr kern_return_t KERN_NOT_IN_SET = 12;
inline constexpr kern_return_t KERN_NAME_EXISTS = 13;
inline constexpr kern_return_t KERN_INVALID_NAME = 15;
inline constexpr kern_return_t KERN_INVALID_TASK = 16;
inline constexpr kern_return_t KERN_INVALID_RIGHT = 17;
inline constexpr kern_return_t KERN_INVALID_VALUE = 18;
inline constexpr kern_return_t KERN_UREFS_OVERFLOW = 19;
inline constexpr kern_return_t KERN_INVALID_CAPABILITY = 20;

// Results of mach_msg.
inline constexpr mach_msg_return_t MACH_MSG_SUCCESS = 0;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_DATA = 0x10000002;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_DEST = 0x10000003;
inline constexpr mach_msg_return_t MACH_SEND_TIMED_OUT = 0x10000004;
inline constexpr mach_msg_return_t MACH_SEND_MSG_TOO_SMALL = 0x10000008;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_REPLY = 0x10000009;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_RIGHT = 0x1000000a;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_MEMORY = 0x1000000c;
inline constexpr mach_msg_return_t MACH_SEND_NO_BUFFER = 0x1000000d;
inline constexpr mach_msg_return_t MACH_SEND_TOO_LARGE = 0x1000000e;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_TYPE = 0x1000000f;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_HEADER = 0x10000010;
inline constexpr mach_msg_return_t MACH_RCV_INVALID_NAME = 0x10004002;
inline constexpr mach_msg_return_t MACH_RCV_TIMED_OUT = 0x10004003;
inline constexpr mach_msg_return_t MACH_RCV_TOO_LARGE = 0x10004004;
inline constexpr mach_msg_return_t MACH_RCV_PORT_CHANGED = 0x10004006;
inline constexpr mach_msg_return_t MACH_RCV_PORT_DIED = 0x10004009;

// Results of the bootstrap calls.
inline constexpr kern_return_t BOOTSTRAP_SUCCESS = 0;
inline constexpr kern_return_t BOOTSTRAP_NOT_PRIVILEGED = 1100;
inline constexpr kern_return_t BOOTSTRAP_NAME_IN_USE = 1101;
inline constexpr kern_return_t BOOTSTRAP_UNKNOWN_SERVICE = 1102;
inline constexpr kern_return_t BOOTSTRAP_SERVICE_ACTIVE = 1103;
inline constexpr kern_return_t BOOTSTRAP_BAD_COUNT = 1104;
inline constexpr kern_return_t BOOTSTRAP_NO_MEMORY = 1105;

// Rights, as named to mach_port_allocate and mach_port_mod_refs.
inline constexpr mach_port_right_t MACH_PORT_RIGHT_SEND = 0;
inline constexpr mach_port_right_t MACH_PORT_RIGHT_RECEIVE = 1;
inline constexpr mach_port_right_t MACH_PORT_RIGHT_SEND_ONCE = 2;
inline constexpr mach_port_right_t MACH_PORT_RIGHT_PORT_SET = 3;
inline constexpr mach_port_right_t MACH_PORT_RIGHT_DEAD_NAME = 4;

// What a name denotes (mach_port_type); a name may hold several bits.
inline constexpr mach_port_type_t MACH_PORT_TYPE_NONE = 0;
inline constexpr mach_port_type_t MACH_PORT_TYPE_SEND = 1u << 16;
inline constexpr mach_port_type_t MACH_PORT_TYPE_RECEIVE = 1u << 17;
inline constexpr mach_port_type_t MACH_PORT_TYPE_SEND_ONCE = 1u << 18;
inline constexpr mach_port_type_t MACH_PORT_TYPE_PORT_SET = 1u << 19;
inline constexpr mach_port_type_t MACH_PORT_TYPE_DEAD_NAME = 1u << 20;
inline constexpr mach_port_type_t MACH_PORT_TYPE_DNREQUEST = 0x80000000u;

// Dispositions of rights in a message. The first three are also the types
// of received rights.
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MOVE_RECEIVE = 16;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MOVE_SEND = 17;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MOVE_SEND_ONCE = 18;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_COPY_SEND = 19;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MAKE_SEND = 20;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MAKE_SEND_ONCE = 21;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_PORT_RECEIVE = MACH_MSG_TYPE_MOVE_RECEIVE;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_PORT_SEND = MACH_MSG_TYPE_MOVE_SEND;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_PORT_SEND_ONCE = MACH_MSG_TYPE_MOVE_SEND_ONCE;

// Header bits: remote disposition in bits 0-4, local disposition in bits
// 8-12, the complex bit on top.
inline constexpr mach_msg_bits_t MACH_MSGH_BITS_COMPLEX = 0x80000000u;
inline constexpr mach_msg_bits_t MACH_MSGH_BITS_REMOTE_MASK = 0x0000001fu;
inline constexpr mach_msg_bits_t MACH_MSGH_BITS_LOCAL_MASK = 0x00001f00u;
constexpr mach_msg_bits_t MACH_MSGH_BITS(mach_msg_type_name_t remote, mach_msg_type_name_t local) {
  return remote | (local << 8);
}
constexpr mach_msg_type_name_t MACH_MSGH_BITS_REMOTE(mach_msg_bits_t bits) {
  return bits & MACH_MSGH_BITS_REMOTE_MASK;
}
constexpr mach_msg_type_name_t MACH_MSGH_BITS_LOCAL(mach_msg_bits_t bits) {
  return (bits & MACH_MSGH_BITS_LOCAL_MASK) >> 8;
}

// mach_msg options.
inline constexpr mach_msg_option_t MACH_MSG_OPTION_NONE = 0;
inline constexpr mach_msg_option_t MACH_SEND_MSG = 0x1;
inline constexpr mach_msg_option_t MACH_RCV_MSG = 0x2;
inline constexpr mach_msg_option_t MACH_RCV_LARGE = 0x4;
inline constexpr mach_msg_option_t MACH_SEND_TIMEOUT = 0x10;
inline constexpr mach_msg_option_t MACH_RCV_TIMEOUT = 0x100;
inline constexpr mach_msg_timeout_t MACH_MSG_TIMEOUT_NONE = 0;

// The trailer a receive appends: format 0 always; the elements named by
// MACH_RCV_TRAILER_ELEMENTS decide how much of it is filled in. The default
// is the 8-byte trailer; MACH_RCV_TRAILER_AUDIT asks for the sender's
// credentials as well (mach_msg_audit_trailer_t).
inline constexpr uint32_t MACH_MSG_TRAILER_FORMAT_0 = 0;
inline constexpr uint32_t MACH_RCV_TRAILER_NULL = 0;
inline constexpr uint32_t MACH_RCV_TRAILER_AUDIT = 3;
constexpr mach_msg_option_t MACH_RCV_TRAILER_TYPE(uint32_t type) { return mach_msg_option_t((type & 0xf) << 28); }
constexpr mach_msg_option_t MACH_RCV_TRAILER_ELEMENTS(uint32_t elements) {
  return mach_msg_option_t((elements & 0xf) << 24);
}
constexpr uint32_t MACH_RCV_TRAILER_ELEMENTS_OF(mach_msg_option_t option) { return (uint32_t(option) >> 24) & 0xf; }

// Descriptor types and copy options.
inline constexpr mach_msg_descriptor_type_t MACH_MSG_PORT_DESCRIPTOR = 0;
inline constexpr mach_msg_descriptor_type_t MACH_MSG_OOL_DESCRIPTOR = 1;
inline constexpr mach_msg_copy_options_t MACH_MSG_PHYSICAL_COPY = 0;
inline constexpr mach_msg_copy_options_t MACH_MSG_VIRTUAL_COPY = 1;

// Notification message ids.
inline constexpr mach_msg_id_t MACH_NOTIFY_PORT_DELETED = 65;
inline constexpr mach_msg_id_t MACH_NOTIFY_SEND_ONCE = 71;
inline constexpr mach_msg_id_t MACH_NOTIFY_DEAD_NAME = 72;

// Port attributes.
inline constexpr mach_port_flavor_t MACH_PORT_LIMITS_INFO = 1;
inline constexpr mach_msg_type_number_t MACH_PORT_LIMITS_INFO_COUNT = 1;
inline constexpr mach_port_msgcount_t MACH_PORT_QLIMIT_DEFAULT = 5;
inline constexpr mach_port_msgcount_t MACH_PORT_QLIMIT_MAX = 1024;

// Virtual memory.
inline constexpr vm_prot_t VM_PROT_NONE = 0;
inline constexpr vm_prot_t VM_PROT_READ = 1;
inline constexpr vm_prot_t VM_PROT_WRITE = 2;
inline constexpr vm_prot_t VM_PROT_EXECUTE = 4;
inline constexpr vm_prot_t VM_PROT_DEFAULT = VM_PROT_READ | VM_PROT_WRITE;
inline constexpr int VM_FLAGS_FIXED = 0;
inline constexpr int VM_FLAGS_ANYWHERE = 1;
// Purgeable memory is the memory that is shared with the render server. On
// Linux it lives in a shared memory file so that memory entries can be made
// for it; the kernel cannot purge it, so it simply stays non-volatile.
inline constexpr int VM_FLAGS_PURGABLE = 2;
constexpr int VM_MAKE_TAG(int tag) { return tag << 24; }
inline constexpr vm_inherit_t VM_INHERIT_SHARE = 0;
inline constexpr vm_inherit_t VM_INHERIT_COPY = 1;
inline constexpr vm_inherit_t VM_INHERIT_NONE = 2;
inline constexpr vm_inherit_t VM_INHERIT_DEFAULT = VM_INHERIT_COPY;

// Message layouts. Fields are in host byte order; a 64-bit field may start
// at any multiple of 4, hence the packing.
#pragma pack(push, 4)

struct mach_msg_header_t {
  mach_msg_bits_t bits;
  mach_msg_size_t size;
  mach_port_t remote_port;  // destination on send; reply right on receipt
  mach_port_t local_port;   // reply right on send; the receiving port on receipt
  uint32_t reserved;
  mach_msg_id_t id;
};

struct mach_msg_body_t {
  uint32_t descriptor_count;
};

struct mach_msg_port_descriptor_t {
  mach_port_t name;
  uint32_t pad1;
  uint16_t pad2;
  uint8_t disposition;
  uint8_t type;  // MACH_MSG_PORT_DESCRIPTOR
};

struct mach_msg_ool_descriptor_t {
  uint64_t address;
  uint8_t deallocate;
  uint8_t copy;
  uint8_t pad1;
  uint8_t type;  // MACH_MSG_OOL_DESCRIPTOR
  uint32_t size;
};

// The trailer that a receive appends after the message.
struct mach_msg_trailer_t {
  uint32_t type;
  uint32_t size;
};

// Who sent a message: the sender's effective user and group.
struct security_token_t {
  uint32_t val[2];  // uid, gid
};

// Who sent a message, in full: val[1] is the effective user, val[2] the
// effective group and val[5] the process id of the sender. A message the
// port layer made itself (a notification) names process 0, user 0; one from
// another process whose credentials did not arrive names process 0 and the
// user and group ~0.
struct audit_token_t {
  uint32_t val[8];
};

// The trailer of MACH_RCV_TRAILER_AUDIT (52 bytes).
struct mach_msg_audit_trailer_t {
  uint32_t type;  // MACH_MSG_TRAILER_FORMAT_0
  uint32_t size;
  uint32_t seqno;
  security_token_t sender;
  audit_token_t audit;
};

// The record that tells the receiver of a generated message how the sender
// represents integers (int_rep 1 = little-endian).
struct NDR_record_t {
  uint8_t mig_vers;
  uint8_t if_vers;
  uint8_t reserved1;
  uint8_t mig_encoding;
  uint8_t int_rep;
  uint8_t char_rep;
  uint8_t float_rep;
  uint8_t reserved2;
};

struct mach_port_limits_t {
  mach_port_msgcount_t qlimit;
};

// Layout of the dead-name and port-deleted notifications (36 bytes): the
// name concerned is the 32-bit value at offset 32.
struct mach_port_notification_t {
  mach_msg_header_t header;
  NDR_record_t ndr;
  mach_port_name_t name;
};

#pragma pack(pop)

static_assert(sizeof(mach_msg_header_t) == 24);
static_assert(sizeof(mach_msg_port_descriptor_t) == 12);
static_assert(sizeof(mach_msg_ool_descriptor_t) == 16);
static_assert(sizeof(NDR_record_t) == 8);
static_assert(sizeof(mach_port_notification_t) == 36);
static_assert(sizeof(mach_msg_audit_trailer_t) == 52);

inline constexpr NDR_record_t NDR_record = {0, 0, 0, 0, 1, 0, 0, 0};
inline constexpr uint32_t MACH_MSG_TRAILER_SIZE = sizeof(mach_msg_trailer_t);
// The largest trailer a receive may append.
inline constexpr uint32_t MACH_MSG_TRAILER_MAXIMUM_SIZE = sizeof(mach_msg_audit_trailer_t);

// The sender's process id and effective user in an audit token.
constexpr int32_t audit_token_to_pid(const audit_token_t &token) { return int32_t(token.val[5]); }
constexpr uint32_t audit_token_to_euid(const audit_token_t &token) { return token.val[1]; }
