/*
 * Checks property-list values by type before using them and turns them into a colour space, an
 * aspect ratio or clean insets. Both dictionary readers go through number_for, which accepts only
 * finite numbers, and fall back to 1 or to leaving the texture alone.
 */
#include "render/images/texture_properties.h"

#include <algorithm>
#include <cmath>

#include "render/images/image_texture.h"
#include "toolkit/bounds.h"

namespace LV::Render {

namespace {

bool number_for(BQDictionaryRef dictionary, const char *key, double *out) {
  BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
  auto value = static_cast<BQNumberRef>(BQDictionaryGetValue(dictionary, name));
  BQRelease(name);
  if (!value || BQGetTypeID(value) != BQNumberGetTypeID()) return false;
  // out may already be written when this returns false, so callers use it only on success.
  return BQNumberGetValue(value, kBQNumberFloat64Type, out) && std::isfinite(*out);
}

BQDictionaryRef as_dictionary(BQTypeRef value) {
  if (!value || BQGetTypeID(value) != BQDictionaryGetTypeID()) return nullptr;
  return static_cast<BQDictionaryRef>(value);
}

}  // namespace

Ref<DXColorSpace> color_space_from_property(BQTypeRef value) {
  if (!value) return nullptr;
  if (BQGetTypeID(value) == BQStringGetTypeID()) {
    char name[256];
    if (!BQStringGetCString(static_cast<BQStringRef>(value), name, sizeof name, kBQStringEncodingUTF8)) return nullptr;
    return DXColorSpaceCreateWithName(name);
  }
  if (BQGetTypeID(value) == BQDataGetTypeID()) {
    auto data = static_cast<BQDataRef>(value);
    return DXColorSpaceCreateWithICCProfile(BQDataGetBytePtr(data), size_t(BQDataGetLength(data)));
  }
  return nullptr;
}

float pixel_aspect_from_property(BQTypeRef value, const char *horizontal_key, const char *vertical_key) {
  BQDictionaryRef d = as_dictionary(value);
  double h = 0, v = 0;
  if (!d || !number_for(d, horizontal_key, &h) || !number_for(d, vertical_key, &v)) return 1;
  // Narrowed before the test, so that a positive double too small for a float counts as 0 and is
  // refused.
  const float h32 = float(h), v32 = float(v);
  if (!(h32 > 0) || !(v32 > 0)) return 1;
  const float aspect = h32 / v32;
  return std::isfinite(aspect) && aspect > 0 ? aspect : 1;
}

void set_clean_rect_from_property(Texture *texture, BQTypeRef value, const char *const keys[4]) {
  BQDictionaryRef d = as_dictionary(value);
  double w = 0, h = 0, dx = 0, dy = 0;
  if (!texture || !d || !number_for(d, keys[0], &w) || !number_for(d, keys[1], &h) ||
      !number_for(d, keys[2], &dx) || !number_for(d, keys[3], &dy))
    return;
  const double W = texture->width(), H = texture->height();
  // The rectangle is centred, then moved; a positive vertical offset lowers y. For a 100 × 50
  // texture, size 80 × 40 and offsets 5 and 2, the origin is (15, 3) and the insets are 15, 3, 5
  // and 7.
  const DXRect r{{(W - w) / 2 + dx, (H - h) / 2 - dy}, {w, h}};
  Bounds b;
  b.set_interior(r);
  if (b.width < 1 || b.height < 1) return;
  // 64-bit sums cannot overflow here.
  const int64_t left = b.x, low = b.y, right = int64_t(W) - (int64_t(b.x) + b.width),
                high = int64_t(H) - (int64_t(b.y) + b.height);
  if (left <= 0 && low <= 0 && right <= 0 && high <= 0) return;  // covers everything
  // A side beyond the texture gives a negative inset, which becomes 0.
  auto clamp = [](int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); };
  const uint8_t insets[4] = {clamp(left), clamp(low), clamp(right), clamp(high)};
  texture->set_clean_insets(insets);
}

}  // namespace LV::Render
