#ifndef HELVIN_VERSION_H
#define HELVIN_VERSION_H

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version as a number (major + minor / 100) and as text. */
HELVIN_EXPORT extern const double HelvinVersionNumber;
HELVIN_EXPORT extern const char HelvinVersionString[];

#ifdef __cplusplus
}
#endif

#endif
