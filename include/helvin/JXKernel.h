#ifndef HELVIN_JXKERNEL_H
#define HELVIN_JXKERNEL_H

/* Keys and kinds of the message dictionaries that kernel compilation
   writes to a message log. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kJXKernelMessageType[];
HELVIN_EXPORT extern const char kJXKernelMessageTypeWarning[];
HELVIN_EXPORT extern const char kJXKernelMessageTypeSyntaxError[];
HELVIN_EXPORT extern const char kJXKernelMessageTypeError[];
HELVIN_EXPORT extern const char kJXKernelMessageTypeInternalError[];
HELVIN_EXPORT extern const char kJXKernelMessageTypeFunctionName[];
HELVIN_EXPORT extern const char kJXKernelMessageFilename[];
HELVIN_EXPORT extern const char kJXKernelMessageLineNumber[];
HELVIN_EXPORT extern const char kJXKernelMessageDescription[];

#ifdef __cplusplus
}
#endif

#endif
