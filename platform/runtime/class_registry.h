#ifndef HELVIN_PLATFORM_RUNTIME_CLASS_REGISTRY_H
#define HELVIN_PLATFORM_RUNTIME_CLASS_REGISTRY_H

// The process-wide table of registered classes by name (internal to the
// runtime; MRClassFromString is the public look-up).

class MRClass;

// Registers a built class under its name. MRClassFromString answers the
// first class registered under a name; the others stay findable by
// MRClassFromStringRespondingTo.
void MRClassRegistryAdd(MRClass* cls);

#endif
