// The render server: a thread that receives the commits of client contexts
// and applies them to their render contexts.
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the server thread unless one runs; true when one runs afterwards.
// A child forked while a server runs has none (the thread stayed in the
// parent) and can start its own.
HELVIN_EXPORT bool LVRenderServerStart(void);
HELVIN_EXPORT bool LVRenderServerIsRunning(void);
// Asks the thread to stop (does not wait); nothing when none runs.
HELVIN_EXPORT void LVRenderServerShutdown(void);
// The anonymous server port of this process, made on first use.
HELVIN_EXPORT uint32_t LVRenderServerGetPort(void);
// Publishes the server under a bootstrap name (null: the default name).
HELVIN_EXPORT bool LVRenderServerRegister(const char *name);
// A send right to the server published under the name (null: the default
// name), or 0; the caller owns the right.
HELVIN_EXPORT uint32_t LVRenderServerGetServerPort(const char *name);
// Handles a commit message received by the host itself, with the trailer
// mach_msg put after it. A stop message is honoured only when that trailer
// is the audit trailer naming this process as its sender.
HELVIN_EXPORT bool LVRenderServerDispatchMessage(void *message);
// The message ids the server answers.
HELVIN_EXPORT void LVRenderServerGetRPCRange(int32_t *low, int32_t *high);

// Requests to a render server. A server port of 0 means the server
// published under the default name, whose right is released afterwards.
// A surface is named by its 32-bit shared-surface id.
//
// Asks the server's host to render the context (or the contexts) into the
// surface at the current media time; the two host values, whose meaning is
// the host's, are passed on unchanged.
HELVIN_EXPORT void LVRenderServerRenderClient(uint32_t server_port, uint32_t context_id, uint32_t surface_id, int32_t host_value_a,
                                int32_t host_value_b);
HELVIN_EXPORT void LVRenderServerRenderClientList(uint32_t server_port, uint32_t count, const uint32_t *context_ids,
                                    uint32_t surface_id, int32_t host_value_a, int32_t host_value_b);
// The server's frame counter and debug flags; 0 when no server answers.
HELVIN_EXPORT uint32_t LVRenderServerGetFrameCounter(uint32_t server_port);
HELVIN_EXPORT uint32_t LVRenderServerGetDebugFlags(uint32_t server_port);
// Replaces the server's debug flag bits selected by mask with those of value.
HELVIN_EXPORT void LVRenderServerSetDebugFlags(uint32_t server_port, uint32_t mask, uint32_t value);

#ifdef __cplusplus
}
#endif
