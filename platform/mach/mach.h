// The port layer: port rights, messages, memory and the bootstrap service.
//
// In one process messages go through in-memory queues; between processes of
// the same user they travel over Unix-domain sockets, with rights as sockets
// and out-of-line memory as sealed memory files.
#pragma once

#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_types.h"
#include "platform/mach/mach_vm.h"
