#ifndef HELVIN_EXPORT_H
#define HELVIN_EXPORT_H

/* HELVIN_EXPORT marks what libhelvin.so exports: the C functions and
   constants of these headers and the public classes. The library is built
   with hidden visibility, so nothing without the mark leaves it. */
#define HELVIN_EXPORT __attribute__((visibility("default")))

#endif
