#ifndef HELVIN_VERSION_H
#define HELVIN_VERSION_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version as a number (major + minor / 100) and as text. */
extern const double HelvinVersionNumber;
extern const char HelvinVersionString[];

#ifdef __cplusplus
}
#endif

#endif
