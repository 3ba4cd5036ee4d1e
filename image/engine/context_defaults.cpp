#include "image/engine/context_defaults.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "image/engine/context.h"
#include "image/engine/format.h"

namespace {

// The two client applications that rely on older engine behaviour.
constexpr const char *kPhotoBoardIdentifier = "org.tessary.PhotoBoard";
constexpr const char *kRezuvuIdentifier = "org.tessary.Rezuvu";

constexpr uint32_t kDefaultVersion = 7;
constexpr uint32_t kOldClientVersion = 5;

std::atomic<int> g_current_app{0};

}  // namespace

int fe_compare_versions(const char *a, const char *b) {
  while (*a != '\0' && *b != '\0') {
    if (std::isdigit(static_cast<unsigned char>(*a)) && std::isdigit(static_cast<unsigned char>(*b))) {
      // Compare the digit runs as numbers: skip leading zeros, then the
      // longer run is larger, then the first differing digit decides.
      while (*a == '0') a++;
      while (*b == '0') b++;
      const char *ea = a;
      const char *eb = b;
      while (std::isdigit(static_cast<unsigned char>(*ea))) ea++;
      while (std::isdigit(static_cast<unsigned char>(*eb))) eb++;
      if (ea - a != eb - b) return (ea - a) < (eb - b) ? -1 : 1;
      int order = std::strncmp(a, b, static_cast<size_t>(ea - a));
      if (order != 0) return order < 0 ? -1 : 1;
      a = ea;
      b = eb;
      continue;
    }
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    a++;
    b++;
  }
  if (*a == *b) return 0;
  return *a == '\0' ? -1 : 1;
}

int fe_app_case_for_bundle(const char *identifier, const char *version) {
  if (identifier == nullptr || version == nullptr) return 1;
  if (std::strcmp(identifier, kPhotoBoardIdentifier) == 0) return std::strcmp(version, "2.1") == 0 ? 3 : 1;
  if (std::strcmp(identifier, kRezuvuIdentifier) == 0) {
    std::string head(version, strnlen(version, 3));
    if (fe_compare_versions(head.c_str(), "1.1") < 0) return 2;
    if (fe_compare_versions(head.c_str(), "3.0") < 0) return 4;
  }
  return 1;
}

int fe_current_app() {
  int answer = g_current_app.load(std::memory_order_relaxed);
  if (answer == 0) {
    // The process has no main bundle to read an identifier from yet.
    answer = fe_app_case_for_bundle(nullptr, nullptr);
    g_current_app.store(answer, std::memory_order_relaxed);
  }
  return answer;
}

uint32_t fe_context_default_version() { return fe_current_app() == 4 ? kOldClientVersion : kDefaultVersion; }

uint32_t fe_default_working_format(uint32_t) { return FE_FORMAT_RGBA_14; }

DXColorSpaceRef fe_default_working_color_space() {
  // Made once and kept for the process.
  static std::atomic<DXColorSpaceRef> space{nullptr};
  DXColorSpaceRef current = space.load(std::memory_order_acquire);
  if (current == nullptr) {
    DXColorSpaceRef made = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear).leak();
    if (space.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
    if (made != nullptr) made->release();  // another thread's space won
  }
  return current;
}
