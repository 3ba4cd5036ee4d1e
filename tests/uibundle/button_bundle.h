// A first-generation bundle folder of our own artwork, made on the spot
// for the element tests and the element benchmark. Its one widget,
// "button.big", is a rounded-rectangle push button with every layer shown
// (body, outline, inlay, shadows inside and out, highlight, the check-mark
// figure), cut into nine pieces. The five default resources are drawn
// here: three lit balls as the material maps, a ramp as the stripe
// gradient and a check mark as a one-page PDF. The recipe is written by
// the first-generation kind's own editor, so it holds every parameter.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uibundle/bundle1.h"

namespace button_bundle {

inline const char* const kElementPath = "button.big";

// Writes a cairo image (premultiplied 0xAARRGGBB words) of the size, each
// pixel from colour(x, y) giving straight r, g, b, a in [0, 1].
template <typename Colour>
bool writePNG(const std::string& path, int width, int height, Colour colour) {
  std::vector<uint32_t> words(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double c[4];
      colour(x + 0.5, y + 0.5, c);
      auto level = [&](double v) { return uint32_t(std::lround(std::clamp(v * c[3], 0.0, 1.0) * 255)); };
      words[size_t(y) * width + x] = uint32_t(std::lround(std::clamp(c[3], 0.0, 1.0) * 255)) << 24 |
                                     level(c[0]) << 16 | level(c[1]) << 8 | level(c[2]);
    }
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                           CAIRO_FORMAT_ARGB32, width, height, width * 4);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// A ball of the radius lit from the upper left, tinted, opaque inside its
// rim and transparent outside.
inline bool writeBall(const std::string& path, int radius, double r, double g, double b) {
  return writePNG(path, 2 * radius, 2 * radius, [=](double x, double y, double* c) {
    const double u = (x - radius) / radius, v = (y - radius) / radius, q = u * u + v * v;
    if (q >= 1) {
      c[0] = c[1] = c[2] = c[3] = 0;
      return;
    }
    const double z = std::sqrt(1 - q);
    const double diffuse = std::fmax(0.0, -0.4 * u - 0.5 * v + 0.77 * z);
    const double shine = std::pow(std::fmax(0.0, -0.3 * u - 0.4 * v + 0.866 * z), 30);
    const double k = 0.25 + 0.7 * diffuse;
    c[0] = std::fmin(1.0, r * k + shine), c[1] = std::fmin(1.0, g * k + shine), c[2] = std::fmin(1.0, b * k + shine);
    c[3] = 1;
  });
}

// A 16-point page with a thick check mark.
inline bool writeCheckmark(const std::string& path) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 16, 16);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 3, 8.5);
  cairo_line_to(cr, 6.5, 12);
  cairo_line_to(cr, 13, 4);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

inline void writeText(const std::filesystem::path& path, const char* text) { std::ofstream(path) << text; }

inline void set(JXUIBundle1* b, const char* key, float value) {
  int32_t id = b->parameterForKey(MRSTR(key).get());
  switch (JXUIBundle1::typeForParameter(id)) {
    case kJXUIParamBool: b->setBoolParameterValue_to(id, value != 0); break;
    case kJXUIParamInt: b->setIntParameterValue_to(id, static_cast<int32_t>(value)); break;
    default: b->setFloatParameterValue_to(id, value); break;
  }
}

// The recipe "button": the kind's default widget at the root, and the push
// button under "big".
inline void writeRecipe(const std::string& folder) {
  static const float kPPIs[kJXUILevelCount] = {100, 125, 150, 200, 400};
  Ref<JXUIBundle1> b = MRMake<JXUIBundle1>();
  b->initialize(kPPIs);
  b->setBundlePath(MRSTR(folder.c_str()).get());
  b->newCategoryFile_withCenter(MRSTR("button.xml").get(), DXPoint{40, 20});
  b->addSubnode(MRSTR("big").get());
  b->pushSubnodeForEditing(MRSTR("big").get());
  struct Value {
    const char* key;
    float value;
  };
  const Value values[] = {
      {"buttonType", 2}, {"buttonMinX", 20}, {"buttonMinY", 19}, {"buttonMaxX", 60}, {"buttonMaxY", 21},
      {"buttonRadius", 10}, {"showOutline", 1}, {"outlineMaxRadius", 10}, {"outlineThickness", 0.2f},
      {"outlineOpacity", 0.6f}, {"showInlay", 1}, {"inlayMaxRadius", 12}, {"inlayThickness", 0.3f},
      {"showOutsideShadow", 1}, {"outsideShadowOffsetY", -1.5f}, {"outsideShadowBlurRadius", 1.5f},
      {"outsideShadowOpacity", 0.5f}, {"showInsideShadow", 1}, {"showInsideColoring", 1},
      {"highlightOpacity", 0.7f}, {"showFigure", 1}, {"figureSize", 0.25f}, {"figureOpacity", 0.9f},
      {"templateMatchTop", 6}, {"templateMatchBottom", 6}, {"templateMatchLeft", 6}, {"templateMatchRight", 6},
      {"templateMatchChop", 3}, {"templateMatchHoriz", 14}, {"templateMatchVert", 12},
      {"templateMatchHorizRight", 14}, {"templateMatchVertBottom", 12},
  };
  for (const Value& v : values) set(b.get(), v.key, v.value);
  b->saveRoot();
}

// The bundle folder at <temporary folder>/<name>.bundle, removed again at
// the end.
struct Folder {
  std::filesystem::path root;
  explicit Folder(const std::string& name = "helvin-button-" + std::to_string(::getpid())) {
    namespace fs = std::filesystem;
    root = fs::temp_directory_path() / (name + ".bundle");
    fs::remove_all(root);
    fs::path contents = root / "Contents", resources = contents / "Resources";
    fs::create_directories(resources);
    fs::create_directories(contents / "Recipes");
    writeText(contents / "id.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
              "<dict><key>name</key><string>button test bundle</string></dict>\n</plist>\n");
    writeText(contents / "taxonomy.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>components</key><array><string>big</string><string>button</string></array>\n"
              "<key>permutations</key><array><string>big.button</string></array>\n"
              "<key>maxLength</key><integer>6</integer>\n<key>maxDepth</key><integer>2</integer>\n"
              "</dict>\n</plist>\n");
    writeBall((resources / "bluemap.png").string(), 64, 0.35, 0.55, 0.95);
    writeBall((resources / "inlaymaterial.png").string(), 64, 0.55, 0.55, 0.6);
    writeBall((resources / "glasshighlightmaterial.png").string(), 64, 0.3, 0.3, 0.3);
    writePNG((resources / "progressramp3graf.png").string(), 64, 4, [](double x, double, double* c) {
      c[0] = 0.3 + 0.6 * x / 64, c[1] = 0.5 + 0.3 * x / 64, c[2] = 1, c[3] = 1;
    });
    writeCheckmark((resources / "checkmark.pdf").string());
    writeRecipe(root.string());
  }
  ~Folder() { std::filesystem::remove_all(root); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string path() const { return root.string(); }
};

}  // namespace button_bundle
