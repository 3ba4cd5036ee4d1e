// Karvel fonts: a face found through fontconfig, shaped through HarfBuzz's
// own OpenType functions (no FreeType face is shared between threads),
// drawn through the graphics font of the same file.

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/karvel/karvel_internal.h"

// Turns a name, a graphics font or an existing font into a new font object by way of a
// process-wide table of faces, keyed by file path and index. A name is first resolved to such a
// key, from a second table of earlier answers or by asking fontconfig. The face is then looked up
// or loaded, and a font with its own size and its own HarfBuzz font is built on it. One lock
// guards both tables, and the creating functions hold it until the new font is complete.
const char *const kKRFontAttributeName = "KRFont";
const char *const kKRForegroundColorAttributeName = "KRForegroundColor";

MR_DEFINE_CLASS(KRFont, MRObject)

KRFont::KRFont() : data(std::make_unique<kr::FontData>()) {}
// Gives up only this font's hb_font_t; the face under it lives on through the reference kept in
// the table of faces.
KRFont::~KRFont() {
  if (data && data->hb) hb_font_destroy(data->hb);
}

double KRFont::size() const { return data->size; }
// An ascender of 800 in an em of 1000 gives 800 * 20 / 1000 = 16 at size 20.
double KRFont::ascent() const { return data->ascender * data->scale(); }
// The descender is held as a negative number below the baseline, so the sign is turned: -200 in an
// em of 1000 gives 4 at size 20.
double KRFont::descent() const { return -data->descender * data->scale(); }
double KRFont::leading() const { return data->line_gap * data->scale(); }
DXFont *KRFont::graphicsFont() const { return data->graphics.get(); }
MRString *KRFont::familyName() const { return data->family.get(); }

namespace {

// A million and above is refused too, along with 0, negatives, NaN and the infinities.
bool good_size(double size) { return std::isfinite(size) && size > 0 && size < 1e6; }

// Faces shaped by HarfBuzz and the graphics fonts, one per file and index:
// a font at another size shares them.
struct Face {
  hb_face_t *hb = nullptr;
  Ref<DXFont> graphics;
  Ref<MRString> family;
};
// Kept for the life of the process (never destroyed, so that fonts made
// on other threads during exit still find their faces).
std::mutex g_faces_lock;
std::map<std::pair<std::string, int>, Face> &g_faces = *new std::map<std::pair<std::string, int>, Face>;
std::map<std::string, std::pair<std::string, int>> &g_names = *new std::map<std::string, std::pair<std::string, int>>;

// The caller must hold g_faces_lock. The returned pointer outlasts later insertions, because
// std::map does not move its nodes and no entry is ever erased.
const Face *face_locked(const std::string &path, int index, const char *family) {
  auto key = std::make_pair(path, index);
  auto found = g_faces.find(key);
  if (found != g_faces.end()) return &found->second;
  Ref<DXFont> graphics = DXFontCreateWithFile(path.c_str(), index);
  if (!graphics) return nullptr;
  hb_blob_t *blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) return nullptr;
  hb_face_t *face = hb_face_create(blob, unsigned(index));
  // The face keeps its own reference to the blob, so this one can be dropped on success and
  // failure alike.
  hb_blob_destroy(blob);
  // HarfBuzz does not report unusable font data with a null face; a face without glyphs is how it
  // shows.
  if (!face || hb_face_get_glyph_count(face) == 0) {
    if (face) hb_face_destroy(face);
    return nullptr;
  }
  hb_face_make_immutable(face);
  Face made;
  made.hb = face;
  made.graphics = graphics;
  made.family = MRString::stringWithUTF8String(family ? family : "");
  return &g_faces.emplace(key, std::move(made)).first->second;
}

Ref<KRFont> make_font(const Face *face, double size) {
  Ref<KRFont> font = MRMake<KRFont>();
  kr::FontData &d = *font->data;
  d.graphics = face->graphics;
  d.family = face->family;
  d.size = size;
  d.units_per_em = hb_face_get_upem(face->hb);
  if (!(d.units_per_em > 0)) d.units_per_em = 1000;
  d.hb = hb_font_create(face->hb);
  const int upem = int(d.units_per_em);
  // With the scale equal to the em, shaping answers in font units whatever the size;
  // FontData::scale() turns them into lengths.
  hb_font_set_scale(d.hb, upem, upem);
  hb_font_make_immutable(d.hb);
  hb_font_extents_t extents{};
  if (hb_font_get_h_extents(d.hb, &extents)) {
    d.ascender = extents.ascender;
    d.descender = extents.descender;
    d.line_gap = extents.line_gap;
  } else {
    // Without horizontal metrics in the file, four fifths of the em go above the baseline and one
    // fifth below: 8 and 2 at size 10.
    d.ascender = 0.8 * d.units_per_em;
    d.descender = -0.2 * d.units_per_em;
  }
  return font;
}

// The file fontconfig matches for the name; false when it matches none.
bool match_name(const std::string &name, std::string *path, int *index, std::string *family) {
  FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name.c_str()));
  if (!pattern) return false;
  // FcFontMatch expects both substitutions to be done first: the configured rules, then defaults
  // for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8 *file = nullptr, *fam = nullptr;
  int at = 0;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    if (FcPatternGetInteger(match, FC_INDEX, 0, &at) != FcResultMatch) at = 0;
    *path = reinterpret_cast<const char *>(file);
    *index = at;
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch) *family = reinterpret_cast<const char *>(fam);
  }
  // file and fam point into match, so it is destroyed only after both have been copied out.
  FcPatternDestroy(match);
  return found;
}

}  // namespace

Ref<KRFont> KRFontCreateWithName(const MRString *name, double size) {
  if (!name || !good_size(size)) return nullptr;
  const std::string text = name->UTF8String();
  // fontconfig reads a C string, which would stop at an embedded null character and match a
  // shortened name.
  if (text.empty() || text.find('\0') != std::string::npos) return nullptr;
  std::lock_guard<std::mutex> hold(g_faces_lock);
  auto known = g_names.find(text);
  std::string path, family;
  int index = 0;
  if (known != g_names.end()) {
    path = known->second.first;
    index = known->second.second;
  } else {
    if (!match_name(text, &path, &index, &family)) return nullptr;
  }
  const Face *face = face_locked(path, index, family.c_str());
  if (!face) return nullptr;
  // Remembered only once the face has loaded, so a name that failed is put to fontconfig again
  // next time.
  if (known == g_names.end()) g_names.emplace(text, std::make_pair(path, index));
  return make_font(face, size);
}

Ref<KRFont> KRFontCreateWithGraphicsFont(DXFont *font, double size) {
  if (!font || !good_size(size)) return nullptr;
  std::lock_guard<std::mutex> hold(g_faces_lock);
  const Face *face = face_locked(font->path(), font->faceIndex(), nullptr);
  return face ? make_font(face, size) : nullptr;
}

Ref<KRFont> KRFontCreateCopyWithAttributes(KRFont *font, double size) {
  if (!font || !good_size(size)) return nullptr;
  std::lock_guard<std::mutex> hold(g_faces_lock);
  const Face *face = face_locked(font->graphicsFont()->path(), font->graphicsFont()->faceIndex(), nullptr);
  return face ? make_font(face, size) : nullptr;
}

double KRFontGetSize(const KRFont *font) { return font ? font->size() : 0; }
