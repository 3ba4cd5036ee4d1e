// JXEnvironment: decides, for a context about to be made, whether it
// renders in software, whether it uses OpenCL and which engine version it
// asks for, from the environment variables JX_IGNORE_CTX_OPTS,
// JX_DEFAULT_OPENCL_USAGE, JX_DEFAULT_SW_USAGE and JX_NO_ACCEL (read once
// per process, at the first question), the context's options and the
// defaults.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"

class MRDictionary;
class MRObject;
class MRString;

// The process-wide switches, with the values they have before the
// environment is read.
struct JXEnvironmentSwitches {
  bool ignoreContextOptionsForOpenCL = false;
  bool ignoreContextOptionsForSoftwareRendering = false;
  bool ignoreContextOptionsForContextVersion = false;
  bool useOpenCLForCPUByDefault = true;
  bool useOpenCLForGPUByDefault = false;
  bool useOpenCLForDXLSByDefault = false;
  bool useSoftwareRendererByDefault = false;
};

// The switches read from variables through `lookup` (getenv's contract:
// the value or null), starting from `switches`.
JXEnvironmentSwitches JXEnvironmentReadSwitches(JXEnvironmentSwitches switches, const char* (*lookup)(const char*));

class HELVIN_EXPORT JXEnvironment {
 public:
  JXEnvironment() = delete;

  static bool systemHasOpenCL() { return true; }
  // Reads the variables into the switches (the first question does it).
  static void parseEnvironment();

  static bool useSoftwareRendererByDefault();
  static bool useOpenCLForCPUByDefault();
  static bool useOpenCLForGPUByDefault();
  static bool useOpenCLForDXLSByDefault();
  static bool ignoreContextOptionsForOpenCL();
  static bool ignoreContextOptionsForSoftwareRendering();
  static bool ignoreContextOptionsForContextVersion();

  // Options may be null: a null dictionary has no keys.
  static bool useSoftwareRendererWithContextOptions(const MRDictionary* options);
  static int32_t contextVersionWithContextOptions(const MRDictionary* options);
  static bool useOpenCLForCPUWithContextOptions(const MRDictionary* options);
  static bool useOpenCLForGPUWithContextOptions(const MRDictionary* options);
  static bool useOpenCLForDXLSWithContextOptions(const MRDictionary* options);
  static bool useOpenCLWithContextOptions(const MRDictionary* options);

  // An option being set on a context: when the key is "software_renderer"
  // and context options count for software rendering, *noAccel becomes the
  // option's choice (its boolean value, else the default); true when that
  // changed *noAccel.
  static bool softwareRendererOptionChanges(const MRString* key, MRObject* value, bool* noAccel);

  // Whether a GPU OpenCL device can be had (the OpenCL contexts answer it);
  // asked only when a GPU or DXLS context would otherwise use OpenCL. Until
  // the OpenCL contexts install their query, none is offered.
  static void setCLGPUQuery(bool (*query)());
};
