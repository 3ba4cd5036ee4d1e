#include "helvin/Version.h"

extern "C" {
const double HelvinVersionNumber = 0.01;
const char HelvinVersionString[] = "0.1.0";
}
