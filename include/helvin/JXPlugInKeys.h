/*
 * Collects three separate sets of strings, for filter generators, plug-in descriptions and the
 * image debugger. The first two sets mostly use the constant's name without its k as the text,
 * while the debugger set uses small letters after a "debugger_" prefix.
 */
#ifndef HELVIN_JXPLUGINKEYS_H
#define HELVIN_JXPLUGINKEYS_H

/* Keys of filter-generator target entries, of plug-in descriptions, and of
   the dictionaries the image debugger receives. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* This text is the beginning of both texts that follow, so entries have to be matched on the whole
   string and not on a prefix. */
HELVIN_EXPORT extern const char kJXFilterGeneratorExportedKey[]; /* "JXFilterGeneratorExportedKey" */
HELVIN_EXPORT extern const char kJXFilterGeneratorExportedKeyTargetObject[]; /* "JXFilterGeneratorExportedKeyTargetObject" */
HELVIN_EXPORT extern const char kJXFilterGeneratorExportedKeyName[]; /* "JXFilterGeneratorExportedKeyName" */

HELVIN_EXPORT extern const char kJXPlugInFilterList[]; /* "JXPlugInFilterList" */
HELVIN_EXPORT extern const char kJXFilterClass[]; /* "JXFilterClass" */
HELVIN_EXPORT extern const char kJXFilterAttributes[]; /* "JXFilterAttributes" */
HELVIN_EXPORT extern const char kJXKernelFile[]; /* "JXKernelFile" */
HELVIN_EXPORT extern const char kJXInputs[]; /* "JXInputs" */
HELVIN_EXPORT extern const char kJXOutputs[]; /* "JXOutputs" */
HELVIN_EXPORT extern const char kJXPlugInVersion[]; /* "JXPlugInVersion" */
HELVIN_EXPORT extern const char kJXHasCustomInterface[]; /* "JXHasCustomInterface" */
/* Unlike its neighbours this is a value, the extension itself, and it carries no dot: a file name
   needs "." put between its base and this text. */
HELVIN_EXPORT extern const char kJXKernelFileExtension[]; /* "jxkernel" */

HELVIN_EXPORT extern const char kJXDebuggerContextNameKey[]; /* "debugger_context_name" */
HELVIN_EXPORT extern const char kJXDebuggerExtentKey[]; /* "debugger_extent" */
HELVIN_EXPORT extern const char kJXDebuggerAcceleratedKey[]; /* "debugger_accelerated" */
HELVIN_EXPORT extern const char kJXDebuggerOutputColorSpaceKey[]; /* "debugger_output_color_space" */
/* The text is shorter than the name: "Description" does not appear in it. */
HELVIN_EXPORT extern const char kJXDebuggerFilterTreeDescriptionKey[]; /* "debugger_filter_tree" */
HELVIN_EXPORT extern const char kJXDebuggerProfilingArrayKey[]; /* "debugger_profiling_array" */
HELVIN_EXPORT extern const char kJXDebuggerTimeKey[]; /* "debugger_time" */
HELVIN_EXPORT extern const char kJXDebuggerQuadsKey[]; /* "debugger_quads" */
HELVIN_EXPORT extern const char kJXDebuggerPixelsKey[]; /* "debugger_pixels" */
HELVIN_EXPORT extern const char kJXDebuggerKernelNameKey[]; /* "debugger_kernel_name" */

#ifdef __cplusplus
}
#endif

#endif
