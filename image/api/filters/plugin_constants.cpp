/*
 * Defines the key strings for filter generators, plug-in descriptions and the debugger's records.
 * In C++ a const array at namespace scope is private to its file unless an extern declaration
 * comes first, so other files can link to these only if one precedes them.
 */
#include "helvin/JXPlugInKeys.h"

const char kJXFilterGeneratorExportedKey[] = "JXFilterGeneratorExportedKey";
const char kJXFilterGeneratorExportedKeyTargetObject[] = "JXFilterGeneratorExportedKeyTargetObject";
const char kJXFilterGeneratorExportedKeyName[] = "JXFilterGeneratorExportedKeyName";

// Except for the file extension, each value in this group is the constant's name without its
// leading k.
const char kJXPlugInFilterList[] = "JXPlugInFilterList";
const char kJXFilterClass[] = "JXFilterClass";
const char kJXFilterAttributes[] = "JXFilterAttributes";
const char kJXKernelFile[] = "JXKernelFile";
const char kJXInputs[] = "JXInputs";
const char kJXOutputs[] = "JXOutputs";
const char kJXPlugInVersion[] = "JXPlugInVersion";
const char kJXHasCustomInterface[] = "JXHasCustomInterface";
// Holds no leading dot; code that builds a file name has to add it.
const char kJXKernelFileExtension[] = "jxkernel";

const char kJXDebuggerContextNameKey[] = "debugger_context_name";
const char kJXDebuggerExtentKey[] = "debugger_extent";
const char kJXDebuggerAcceleratedKey[] = "debugger_accelerated";
const char kJXDebuggerOutputColorSpaceKey[] = "debugger_output_color_space";
const char kJXDebuggerFilterTreeDescriptionKey[] = "debugger_filter_tree";
const char kJXDebuggerProfilingArrayKey[] = "debugger_profiling_array";
const char kJXDebuggerTimeKey[] = "debugger_time";
const char kJXDebuggerQuadsKey[] = "debugger_quads";
const char kJXDebuggerPixelsKey[] = "debugger_pixels";
const char kJXDebuggerKernelNameKey[] = "debugger_kernel_name";
