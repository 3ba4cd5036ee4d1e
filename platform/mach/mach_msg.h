// Sending and receiving messages, and the per-thread reply ports.
#pragma once

#include "platform/mach/mach_types.h"

// Sends the message in `msg` (MACH_SEND_MSG; send_size bytes) and/or
// receives one from the receive right or port set `rcv_name` (MACH_RCV_MSG)
// into the same buffer of rcv_size bytes. With MACH_SEND_TIMEOUT a full
// queue waits at most `timeout` milliseconds (0: not at all); with
// MACH_RCV_TIMEOUT a receive waits at most that long. A receive needs room
// for the message and its trailer: 8 bytes, or with
// MACH_RCV_TRAILER_ELEMENTS(MACH_RCV_TRAILER_AUDIT) the 52 bytes of
// mach_msg_audit_trailer_t, which names the sender (its process and user:
// the kernel's credentials of the peer socket for a message from another
// process, this process for its own). A message that does not fit stays
// queued, MACH_RCV_TOO_LARGE is returned and the header's size field tells
// its size. Received out-of-line memory is read-only; release it with
// vm_deallocate. A failed send moves no right and sends nothing.
mach_msg_return_t mach_msg(mach_msg_header_t *msg, mach_msg_option_t option, mach_msg_size_t send_size,
                           mach_msg_size_t rcv_size, mach_port_name_t rcv_name, mach_msg_timeout_t timeout,
                           mach_port_name_t notify);

// A new receive right for replies.
mach_port_t mach_reply_port();

// The calling thread's reply port, made on first use and destroyed when the
// thread ends.
mach_port_t mig_get_reply_port();
// Gives the reply port back after use (it stays the thread's).
void mig_put_reply_port(mach_port_t reply_port);
// Destroys the thread's reply port (a late reply could arrive on it); the
// next mig_get_reply_port makes a new one.
void mig_dealloc_reply_port(mach_port_t reply_port);
