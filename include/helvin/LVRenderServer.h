// The render server: a thread that receives the commits of client contexts
// and applies them to their render contexts.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts the server thread unless one runs; true when one runs afterwards.
bool LVRenderServerStart(void);
bool LVRenderServerIsRunning(void);
// Asks the thread to stop (does not wait).
void LVRenderServerShutdown(void);
// The anonymous server port of this process, made on first use.
uint32_t LVRenderServerGetPort(void);
// Publishes the server under a bootstrap name (null: the default name).
bool LVRenderServerRegister(const char *name);
// A send right to the server published under the name (null: the default
// name), or 0; the caller owns the right.
uint32_t LVRenderServerGetServerPort(const char *name);
// Handles a commit message received by the host itself.
bool LVRenderServerDispatchMessage(void *message);
// The message ids the server answers.
void LVRenderServerGetRPCRange(int32_t *low, int32_t *high);

#ifdef __cplusplus
}
#endif
