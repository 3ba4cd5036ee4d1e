#ifndef HELVIN_PLATFORM_DIZUZI_DISPLAY_H
#define HELVIN_PLATFORM_DIZUZI_DISPLAY_H

// Displays of the 2D graphics layer: one main display, served by the one
// OpenGL renderer (display mask 1), and the callbacks told about display
// reconfigurations. Nothing on this platform reconfigures a display by
// itself; DXDisplayPostReconfiguration delivers an event to every callback
// (tests use it to stand for the window server).

#include <stdint.h>

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DXDirectDisplayID;
typedef int32_t DXError;

// Change flags of a reconfiguration event.
enum {
  kDXDisplayBeginConfigurationFlag = 1u << 0,  // the reconfiguration is starting
  kDXDisplayMovedFlag = 1u << 1,
  kDXDisplaySetMainFlag = 1u << 2,
  kDXDisplaySetModeFlag = 1u << 3,
  kDXDisplayAddFlag = 1u << 4,
  kDXDisplayRemoveFlag = 1u << 5,
};

typedef void (*DXDisplayReconfigurationCallBack)(DXDirectDisplayID display, uint32_t flags, void *userInfo);

HELVIN_EXPORT DXDirectDisplayID DXMainDisplayID(void);
// The main display as the window server names it (the same display).
HELVIN_EXPORT DXDirectDisplayID DXSMainDisplayID(void);
// The OpenGL display mask of a display: 1 for the main display, 0 for any
// other id.
HELVIN_EXPORT uint32_t DXDisplayIDToOpenGLDisplayMask(DXDirectDisplayID display);

// Registering a (callback, info) pair twice keeps one entry; 0 on success,
// 1001 (illegal argument) for a null callback.
HELVIN_EXPORT DXError DXDisplayRegisterReconfigurationCallback(DXDisplayReconfigurationCallBack callback,
                                                               void *userInfo);
HELVIN_EXPORT DXError DXDisplayRemoveReconfigurationCallback(DXDisplayReconfigurationCallBack callback,
                                                             void *userInfo);
// Calls every registered callback with the display and flags, on the
// calling thread; a removal on another thread waits for the delivery.
HELVIN_EXPORT void DXDisplayPostReconfiguration(DXDirectDisplayID display, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
