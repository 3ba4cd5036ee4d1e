#ifndef HELVIN_PLATFORM_RUNTIME_CLASS_REGISTRY_H
#define HELVIN_PLATFORM_RUNTIME_CLASS_REGISTRY_H

// The process-wide table of registered classes by name (internal to the
// runtime; MRClassFromString is the public look-up).

class MRClass;

// Registers a built class under its name; the first class of a name wins.
void MRClassRegistryAdd(MRClass* cls);

#endif
