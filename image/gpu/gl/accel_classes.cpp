// Renderer classes: the class of a renderer from its id or its renderer
// string, the speed rating, blendable destinations and compiler quirks of
// each class, and the text tests of the accelerator's making (version,
// extensions).

#include <cstdio>
#include <cstring>

#include "image/engine/format.h"
#include "image/gpu/gl/accel.h"

namespace {

struct ClassRow {
  int32_t speed;
  bool blends_half_float;  // "RGBA_H" besides the 8-bit formats
};

constexpr ClassRow kClasses[12] = {
    {0, false}, {1, false}, {1, false}, {100, false}, {10, false}, {200, true},
    {50, false}, {50, false}, {200, true}, {200, true}, {50, false}, {200, true},
};

struct Prefix {
  const char *text;
  int32_t renderer_class;
};

constexpr Prefix kPrefixes[] = {
    {"NVIDIA GeForce FX ", 4}, {"NVIDIA GeForce GT ", 11}, {"NVIDIA NV34", 4},
    {"NVIDIA GeForce ", 5},    {"NVIDIA Quadro ", 5},      {"ATI Radeon X1", 8},
    {"ATI Radeon HD", 9},      {"ATI Radeon ", 3},         {"Intel GMA 9", 6},
    {"Intel GMA HD OpenGL Engine", 10}, {"Intel ", 7},     {"Generic-fragment program", 1},
    {"Generic", 2},
};

int32_t class_for_id(uint32_t id) {
  switch (id & 0xFFFF00u) {
    case 0x020200: return 1;
    case 0x020400: return 2;
    case 0x021800: return 3;
    case 0x022400: return (id & 0xFF) == 2 ? 4 : 5;
    case 0x024000: return 6;
    case 0x024200: return 7;
    case 0x021900: return 8;
    case 0x021A00: return 9;
    case 0x024300: return 10;
    case 0x022600: return 11;
    default: return 0;
  }
}

}  // namespace

int32_t fe_accel_class_for(uint32_t renderer_id, const char *renderer) {
  const int32_t by_id = renderer_id != 0 ? class_for_id(renderer_id) : 0;
  if (by_id != 0 || renderer == nullptr) return by_id;
  for (const Prefix &p : kPrefixes)
    if (std::strncmp(renderer, p.text, std::strlen(p.text)) == 0) return p.renderer_class;
  return 0;
}

int32_t fe_accel_class_speed(int32_t renderer_class) {
  return renderer_class >= 0 && renderer_class < 12 ? kClasses[renderer_class].speed : 0;
}

bool fe_accel_class_blendable(int32_t renderer_class, uint32_t format) {
  if (renderer_class <= 0 || renderer_class >= 12) return false;
  if (format == FE_FORMAT_BGRA_8 || format == FE_FORMAT_ARGB_8 || format == FE_FORMAT_RGBA_8) return true;
  return format == FE_FORMAT_RGBA_H && kClasses[renderer_class].blends_half_float;
}

uint32_t fe_accel_class_quirks(int32_t renderer_class) {
  switch (renderer_class) {
    case 3: return 0xA;
    case 6: return 0x76;
    case 7:
    case 10: return 0x74;
    case 8: return 0x108;
    default: return 0;
  }
}

bool fe_accel_version_ok(const char *version) {
  if (version == nullptr) return false;
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  if (major <= 0) return false;
  return !(major == 1 && minor <= 0);
}

// Every occurrence counts: a longer name that begins with this one (or ends
// with it) does not hide the exact name later in the list.
bool fe_gl_extension_present(const char *extensions, const char *name) {
  if (extensions == nullptr || name == nullptr || *name == 0) return false;
  const size_t n = std::strlen(name);
  for (const char *at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[n] == 0 || at[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}
