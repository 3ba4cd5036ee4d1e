#ifndef HELVIN_LVATOM_H
#define HELVIN_LVATOM_H

/* Atoms: small numbers that stand for strings. 0 is no atom; the built-in
   names have the fixed ids 1 to 315 in every process; other strings get ids
   from 317 upward the first time they are interned, private to the
   process. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "helvin/Boquel.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t LVAtom;

/* The atom of a string; 0 for null, or for a string that has no atom yet
   when create is false. */
HELVIN_EXPORT LVAtom LVInternAtom(BQStringRef string, bool create);
/* The same for a zero-terminated string of the 8-bit Roman character set. */
HELVIN_EXPORT LVAtom LVInternAtomWithCString(const char *text, bool create);
/* The atom of the key path's first component (the text before the first
   "."). */
HELVIN_EXPORT LVAtom LVInternFirstAtomInKeyPath(BQStringRef key_path, bool create);
/* The atom's string (not retained): "<nil>" for 0, "<unknown>" for an id
   beyond the process's string array, null for 316 and for ids within the
   array that are not assigned yet. */
HELVIN_EXPORT BQStringRef LVAtomGetString(LVAtom atom);
/* The direct 8-bit text of that string, or null when it has none. */
HELVIN_EXPORT const char *LVAtomGetCString(LVAtom atom);
/* The highest id given out so far: 316 while no dynamic atom exists. */
HELVIN_EXPORT LVAtom LVAtomGetLastAtom(void);
/* Whether the atom is in the ascending array of count 16-bit atoms. */
HELVIN_EXPORT bool LVAtomInArray(size_t count, const uint16_t *array, LVAtom atom);

/* Dictionary key callbacks for atom keys: no retain or release, identity
   equality and hash, the atom's string as description. */
HELVIN_EXPORT extern const BQDictionaryKeyCallBacks kLVAtomBQDictionaryKeyCallbacks;

#ifdef __cplusplus
}
#endif

#endif
