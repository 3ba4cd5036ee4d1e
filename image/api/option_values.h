// Option values of image-API dictionaries read as the object framework's
// boolValue and intValue read them: numbers by their value, strings by
// their text ("yes", "true" or a non-zero number are true); any other
// object gives false or 0.
#pragma once

#include <cstdint>

class MRDictionary;
class MRObject;

bool JXOptionBool(const MRObject* value);
int32_t JXOptionInt(const MRObject* value);

// The value under a key given as text, or null (also for a null dictionary).
MRObject* JXOptionValue(const MRDictionary* options, const char* key);
