#include "image/api/jx_environment.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helvin/JXContextOptions.h"
#include "image/api/option_values.h"
#include "image/engine/context.h"
#include "image/engine/params.h"
#include "platform/razador/string.h"

namespace {

std::string lower(const char* value) {
  std::string s = value;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_off(const std::string& v) { return v == "0" || v == "off"; }
bool is_on(const std::string& v) { return v == "1" || v == "on"; }

// Calls f for every piece between commas, compared whole (no blanks trimmed).
template <class F>
void for_each_item(const std::string& list, F f) {
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    f(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// Plain process-wide booleans: racing first readers write the same values,
// and the parsed flag is set last.
JXEnvironmentSwitches g_switches;
std::atomic<bool> g_parsed{false};
std::atomic<bool (*)()> g_cl_gpu_query{nullptr};

const JXEnvironmentSwitches& switches() {
  if (!g_parsed.load(std::memory_order_acquire)) JXEnvironment::parseEnvironment();
  return g_switches;
}

const char* process_lookup(const char* name) { return std::getenv(name); }

bool has_cl_gpu() {
  bool (*query)() = g_cl_gpu_query.load(std::memory_order_acquire);
  return query != nullptr && query();
}

// Steps 2 and 3 of the OpenCL choice: the kind's default, unless the
// version is below 6, replaced by "use_cl_context" and then "enable_cl".
bool opencl_choice(bool by_default, const MRDictionary* options) {
  bool r = by_default && JXEnvironment::contextVersionWithContextOptions(options) >= 6;
  if (!JXEnvironment::ignoreContextOptionsForOpenCL()) {
    if (MRObject* v = JXOptionValue(options, kJXContextUseOpenCLContext)) r = JXOptionBool(v);
    if (MRObject* v = JXOptionValue(options, "enable_cl")) r = JXOptionBool(v);
  }
  return r;
}

}  // namespace

JXEnvironmentSwitches JXEnvironmentReadSwitches(JXEnvironmentSwitches s, const char* (*lookup)(const char*)) {
  if (const char* raw = lookup("JX_IGNORE_CTX_OPTS")) {
    std::string v = lower(raw);
    if (is_on(v)) {
      s.ignoreContextOptionsForOpenCL = s.ignoreContextOptionsForSoftwareRendering =
          s.ignoreContextOptionsForContextVersion = true;
    } else if (!is_off(v)) {
      for_each_item(v, [&](const std::string& item) {
        if (item == "cl") s.ignoreContextOptionsForOpenCL = true;
        if (item == "sw") s.ignoreContextOptionsForSoftwareRendering = true;
        if (item == "vers") s.ignoreContextOptionsForContextVersion = true;
      });
    }
  }
  if (const char* raw = lookup("JX_DEFAULT_OPENCL_USAGE")) {
    std::string v = lower(raw);
    const bool on = is_on(v);
    s.useOpenCLForCPUByDefault = s.useOpenCLForGPUByDefault = s.useOpenCLForDXLSByDefault = on;
    if (!on && !is_off(v)) {
      for_each_item(v, [&](const std::string& item) {
        if (item == "cpu") s.useOpenCLForCPUByDefault = true;
        if (item == "gpu") s.useOpenCLForGPUByDefault = true;
        if (item == "dxls") s.useOpenCLForDXLSByDefault = true;
      });
    }
  }
  const char* sw = lookup("JX_DEFAULT_SW_USAGE");
  if (sw == nullptr) sw = lookup("JX_NO_ACCEL");
  if (sw != nullptr) {
    std::string v = lower(sw);
    if (is_off(v)) s.useSoftwareRendererByDefault = false;
    if (is_on(v)) s.useSoftwareRendererByDefault = true;
  }
  return s;
}

void JXEnvironment::parseEnvironment() {
  g_switches = JXEnvironmentReadSwitches(JXEnvironmentSwitches{}, process_lookup);
  g_parsed.store(true, std::memory_order_release);
}

bool JXEnvironment::useSoftwareRendererByDefault() { return switches().useSoftwareRendererByDefault; }
bool JXEnvironment::useOpenCLForCPUByDefault() { return switches().useOpenCLForCPUByDefault; }
bool JXEnvironment::useOpenCLForGPUByDefault() { return switches().useOpenCLForGPUByDefault; }
bool JXEnvironment::useOpenCLForDXLSByDefault() { return switches().useOpenCLForDXLSByDefault; }
bool JXEnvironment::ignoreContextOptionsForOpenCL() { return switches().ignoreContextOptionsForOpenCL; }
bool JXEnvironment::ignoreContextOptionsForSoftwareRendering() {
  return switches().ignoreContextOptionsForSoftwareRendering;
}
bool JXEnvironment::ignoreContextOptionsForContextVersion() { return switches().ignoreContextOptionsForContextVersion; }

bool JXEnvironment::useSoftwareRendererWithContextOptions(const MRDictionary* options) {
  if (!ignoreContextOptionsForSoftwareRendering()) {
    if (MRObject* v = JXOptionValue(options, kJXContextUseSoftwareRenderer)) return JXOptionBool(v);
  }
  return useSoftwareRendererByDefault();
}

int32_t JXEnvironment::contextVersionWithContextOptions(const MRDictionary* options) {
  MRObject* v = ignoreContextOptionsForContextVersion() ? nullptr : JXOptionValue(options, kJXContextVersion);
  return v ? JXOptionInt(v) : static_cast<int32_t>(fe_context_default_version());
}

bool JXEnvironment::useOpenCLForCPUWithContextOptions(const MRDictionary* options) {
  return systemHasOpenCL() && opencl_choice(useOpenCLForCPUByDefault(), options);
}

bool JXEnvironment::useOpenCLForGPUWithContextOptions(const MRDictionary* options) {
  return systemHasOpenCL() && opencl_choice(useOpenCLForGPUByDefault(), options) && has_cl_gpu();
}

bool JXEnvironment::useOpenCLForDXLSWithContextOptions(const MRDictionary* options) {
  return systemHasOpenCL() && opencl_choice(useOpenCLForDXLSByDefault(), options) && has_cl_gpu();
}

bool JXEnvironment::useOpenCLWithContextOptions(const MRDictionary* options) {
  if (!systemHasOpenCL()) return false;
  return useSoftwareRendererWithContextOptions(options) ? useOpenCLForCPUWithContextOptions(options)
                                                        : useOpenCLForGPUWithContextOptions(options);
}

void JXEnvironment::setCLGPUQuery(bool (*query)()) { g_cl_gpu_query.store(query, std::memory_order_release); }

bool JXEnvironment::softwareRendererOptionChanges(const MRString* key, MRObject* value, bool* noAccel) {
  if (key == nullptr || noAccel == nullptr || std::strcmp(key->UTF8String(), kJXContextUseSoftwareRenderer) != 0 ||
      ignoreContextOptionsForSoftwareRendering())
    return false;
  const bool chosen = fe_bool_value(value, false) || useSoftwareRendererByDefault();
  if (chosen == *noAccel) return false;
  *noAccel = chosen;
  return true;
}
