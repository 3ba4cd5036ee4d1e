// Window-server notification procedures, delivered in process: a procedure
// registered for a notification type is called with the notification's
// data whenever that type is posted. The image debugger's notifications
// (1900 to 1905) arrive this way.
#pragma once

#include <cstdint>

// type, data (may be null), data length, the info given at registration.
using DXSNotifyProcPtr = void (*)(uint32_t type, void* data, uint32_t dataLength, void* info);

// Registers the procedure for the type (once per procedure, type and info);
// answers 0.
int32_t DXSRegisterNotifyProc(DXSNotifyProcPtr proc, uint32_t type, void* info);
// Removes that registration; answers 0, or 1000 when there was none.
int32_t DXSRemoveNotifyProc(DXSNotifyProcPtr proc, uint32_t type, void* info);
// Calls every procedure registered for the type, on the calling thread, in
// the order they were registered; a procedure may register or remove
// procedures while it runs (the change counts from the next post).
void DXSPostNotification(uint32_t type, const void* data, uint32_t dataLength);
