// The keyed-coder calls that the image API's value classes make. Coders
// are reached through their selectors (the object framework's keyed
// archiver, or any object that answers the same methods); a coder that
// lacks a method makes the call raise "MRInternalInconsistencyException"
// naming it, so that nothing is silently left unwritten or unread.
//
// Decoding reads only scalar values through these calls: no object of the
// archive is made, so an archive cannot bring in a class that the value
// classes do not expect.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/runtime/object.h"

// allowsKeyedCoding; false for a coder without the method.
bool JXCoderAllowsKeyedCoding(MRObject* coder);
bool JXCoderContainsValue(MRObject* coder, const char* key);

void JXCoderEncodeInt(MRObject* coder, int32_t value, const char* key);
void JXCoderEncodeFloat(MRObject* coder, float value, const char* key);
void JXCoderEncodeRect(MRObject* coder, DXRect value, const char* key);

int32_t JXCoderDecodeInt(MRObject* coder, const char* key);
float JXCoderDecodeFloat(MRObject* coder, const char* key);
DXRect JXCoderDecodeRect(MRObject* coder, const char* key);
