#include "filters/processing/blur/box_pass_kernels.h"

#include <atomic>

#include "filters/kernel_slot.h"

namespace box_blur {

namespace {

struct FamilyText {
  const char* name;
  bool add;         // reads the running result ("sums") at the destination
  bool horizontal;  // along x, else along y
  bool fast;        // pairs of pixels read by one linear sample between them
};

const FamilyText kFamilies[] = {
    {"horizontalBoxInit", false, true, false},    {"horizontalBoxAdd", true, true, false},
    {"verticalBoxInit", false, false, false},     {"verticalBoxAdd", true, false, false},
    {"fastBoxInitHorizontal", false, true, true}, {"fastBoxAddHorizontal", true, true, true},
    {"fastBoxInitVertical", false, false, true},  {"fastBoxAddVertical", true, false, true},
};

constexpr int32_t kMaxCount = 18;

}  // namespace

bool hasMember(BoxFamily family, int32_t count) {
  const int32_t index = static_cast<int32_t>(family);
  if (index < 0 || index >= static_cast<int32_t>(BoxFamily::kCount)) return false;
  if (!kFamilies[index].fast) return count >= 1 && count <= 9;
  return count == 18 || (count >= 1 && count <= 17 && count % 2 == 1);
}

// A pass sums the count pixels d + offset ... d + offset + count - 1 along
// its axis (d the destination's pixel centre), times factor; the Add
// members add the sums read at the destination. The fast members read
// pixels i and i + 1 with one linear sample halfway between their centres
// (their mean, so twice it is their sum), and an odd last pixel alone.
std::string boxKernelSource(BoxFamily family, int32_t count) {
  if (!hasMember(family, count)) return {};
  const FamilyText& f = kFamilies[static_cast<int32_t>(family)];
  std::string text = "kernel vec4 " + std::string(f.name) + "_" + std::to_string(count) + "(sampler src";
  if (f.add) text += ", sampler sums";
  text += ", float offset, float factor) {\n  vec2 d = destCoord();\n  vec4 s = vec4(0.0);\n";
  auto at = [&](const std::string& along) {
    const std::string v = f.horizontal ? "vec2(" + along + ", 0.0)" : "vec2(0.0, " + along + ")";
    return "sample(src, samplerTransform(src, d + " + v + "))";
  };
  auto plus = [](int32_t i, double half) {
    const double o = i + half;
    std::string number = std::to_string(o);
    return "offset + " + number;
  };
  int32_t i = 0;
  if (f.fast) {
    for (; i + 1 < count; i += 2) text += "  s += 2.0 * " + at(plus(i, 0.5)) + ";\n";
  }
  for (; i < count; i++) text += "  s += " + at(plus(i, 0.0)) + ";\n";
  text += f.add ? "  return sample(sums, samplerCoord(sums)) + s * factor;\n}\n" : "  return s * factor;\n}\n";
  return text;
}

JXKernel* boxKernel(BoxFamily family, int32_t count) {
  static std::atomic<JXKernel*> slots[static_cast<int32_t>(BoxFamily::kCount)][kMaxCount + 1] = {};
  if (!hasMember(family, count)) return nullptr;
  std::atomic<JXKernel*>* slot = &slots[static_cast<int32_t>(family)][count];
  if (JXKernel* kernel = slot->load(std::memory_order_acquire)) return kernel;
  const std::string source = boxKernelSource(family, count);
  return JXFilterKernelFromSource(source.c_str(), slot);
}

}  // namespace box_blur
