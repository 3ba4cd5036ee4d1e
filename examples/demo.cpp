// A small program that uses the library as an application would.
#include <cstdio>

#include "include/helvin/Lumavis.h"

int main() {
  std::printf("Helvin %s (%.2f)\n", HelvinVersionString, HelvinVersionNumber);
  return 0;
}
