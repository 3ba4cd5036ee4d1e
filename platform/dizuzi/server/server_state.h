#ifndef HELVIN_PLATFORM_DIZUZI_SERVER_SERVER_STATE_H
#define HELVIN_PLATFORM_DIZUZI_SERVER_SERVER_STATE_H

// Capability questions to the window server. The one this platform
// answers is operation 15, whether GPU rendering for 2D-graphics clients
// can be had: true when an OpenGL display (surfaceless EGL) exists.
// Every other operation answers false.

#include <cstdint>

enum : int32_t { kDXSServerOperationAcceleratedClients = 15 };

bool DXSServerOperationState(int32_t operation);

#endif
