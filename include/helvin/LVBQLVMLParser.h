#ifndef HELVIN_LVBQLVMLPARSER_H
#define HELVIN_LVBQLVMLPARSER_H

/* The layer-tree markup read into objects of the layer C API: a document
   is parsed by any sequence of the parse calls (each one or more chunks of
   the same document), then LVBQLVMLParserGetResult finishes it and gives
   its value. Messages go to the standard error stream as
   "LVML error:<line>: ..." or "LVML warning:<line>: ..."; the first error
   of each parse call is kept as an error of the domain "LVML", code 1,
   with the text under the user-info key "message". */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "helvin/Boquel.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __LVBQLVMLParser* LVBQLVMLParserRef;

HELVIN_EXPORT BQTypeID LVBQLVMLParserGetTypeID(void);
/* A new parser (release it with BQRelease); null on failure. */
HELVIN_EXPORT LVBQLVMLParserRef LVBQLVMLParserCreate(void);
/* The URL that `src` attributes and URL values are relative to. Files
   named by `src` are read only when they lie inside its folder. */
HELVIN_EXPORT void LVBQLVMLParserSetBaseURL(LVBQLVMLParserRef parser, BQURLRef url);
HELVIN_EXPORT BQURLRef LVBQLVMLParserGetBaseURL(LVBQLVMLParserRef parser);
/* Each parse call is true when it recorded no error. */
HELVIN_EXPORT bool LVBQLVMLParserParseBytes(LVBQLVMLParserRef parser, const uint8_t* bytes, size_t length);
HELVIN_EXPORT bool LVBQLVMLParserParseData(LVBQLVMLParserRef parser, BQDataRef data);
HELVIN_EXPORT bool LVBQLVMLParserParseString(LVBQLVMLParserRef parser, BQStringRef string);
/* Reads the document a file URL names; without a base URL, its folder is
   the base while it is parsed. */
HELVIN_EXPORT bool LVBQLVMLParserParseContentsOfURL(LVBQLVMLParserRef parser, BQURLRef url);
/* Finishes the document; its value (not retained for the caller). */
HELVIN_EXPORT BQTypeRef LVBQLVMLParserGetResult(LVBQLVMLParserRef parser);
/* The error of the last parse call, or null. */
HELVIN_EXPORT BQErrorRef LVBQLVMLParserGetError(LVBQLVMLParserRef parser);
/* The value recorded under an `id`, or null. */
HELVIN_EXPORT BQTypeRef LVBQLVMLParserGetObject(LVBQLVMLParserRef parser, BQStringRef id);

#ifdef __cplusplus
}
#endif

#endif
