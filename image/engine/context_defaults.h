#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_DEFAULTS_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_DEFAULTS_H

#include <cstdint>

// Which known client application runs in this process: 1 none of them; 2, 3
// or 4 for particular versions of two applications whose behaviour depends
// on older engine versions. Decided once from the main bundle.
int fe_current_app();

// The case for a main bundle's identifier and version (either may be null).
int fe_app_case_for_bundle(const char *identifier, const char *version);

// Compares two version texts numerically: runs of digits as numbers, other
// characters without regard to case. Negative, zero or positive.
int fe_compare_versions(const char *a, const char *b);

#endif
