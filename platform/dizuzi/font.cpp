/*
 * Finds installed fonts by exact name through fontconfig, opens them with FreeType and makes a
 * cairo face when drawing first needs one. A name is resolved to a file and index, which then take
 * the same path as a direct request for a file. The font holds two separate faces over that file:
 * FreeType's, made and freed under one process-wide lock, and cairo's, published through an atomic
 * pointer.
 */
#include "platform/dizuzi/font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>

MR_DEFINE_CLASS(DXFont, MRObject)

namespace {

// FreeType's library object is not thread-safe for making and freeing
// faces: one per process, behind a lock.
std::mutex g_freetype_lock;
FT_Library g_freetype = nullptr;

// Call with g_freetype_lock held. After a failed start the pointer is null again, so the next call
// retries.
FT_Library freetype_locked() {
  if (!g_freetype && FT_Init_FreeType(&g_freetype) != 0) g_freetype = nullptr;
  return g_freetype;
}

// The file and index of the first installed font whose property (a
// PostScript or full name, of which a font may list several) is exactly
// the name.
bool find_font(const char *property, const char *name, std::string *path, int *index) {
  FcPattern *pattern = FcPatternCreate();
  FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, property, nullptr);
  if (!pattern || !objects) {
    if (pattern) FcPatternDestroy(pattern);
    if (objects) FcObjectSetDestroy(objects);
    return false;
  }
  FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8 *>(name));
  // Fontconfig's own string matching is looser than byte for byte, so this list is only a set of
  // candidates for the strcmp below.
  FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
  bool found = false;
  for (int i = 0; fonts && !found && i < fonts->nfont; ++i) {
    FcPattern *font = fonts->fonts[i];
    FcChar8 *value = nullptr;
    for (int n = 0; !found && FcPatternGetString(font, property, n, &value) == FcResultMatch; ++n) {
      if (std::strcmp(reinterpret_cast<const char *>(value), name) != 0) continue;
      FcChar8 *file = nullptr;
      int at = 0;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &at) != FcResultMatch) at = 0;
      *path = reinterpret_cast<const char *>(file);
      *index = at;
      found = true;
    }
  }
  // The strings read above belong to this set; path already holds its own copy.
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

DXFont::~DXFont() {
  if (_cairo_font_face *f = cairo_face_.load()) cairo_font_face_destroy(f);
  if (!face_) return;
  std::lock_guard<std::mutex> guard(g_freetype_lock);
  FT_Done_Face(face_);
}

Ref<DXFont> DXFontCreateWithName(const MRString *name) {
  if (!name) return nullptr;
  const std::string text = name->UTF8String();
  // A NUL inside the name would cut it short in c_str() and could match a different font.
  if (text.empty() || text.find('\0') != std::string::npos) return nullptr;
  std::string path;
  int index = 0;
  // The full name is tried only when no font has this PostScript name.
  if (!find_font(FC_POSTSCRIPT_NAME, text.c_str(), &path, &index) &&
      !find_font(FC_FULLNAME, text.c_str(), &path, &index))
    return nullptr;
  Ref<DXFont> font = DXFontCreateWithFile(path.c_str(), index);
  // Replaces the PostScript name set by DXFontCreateWithFile with the name that was asked for.
  if (font) font->name_ = MRString::stringWithUTF8String(text.c_str());
  return font;
}

Ref<DXFont> DXFontCreateWithFile(const char *path, int index) {
  if (!path || !*path || index < 0) return nullptr;
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_freetype_lock);
    FT_Library library = freetype_locked();
    if (!library || FT_New_Face(library, path, index, &face) != 0) return nullptr;
  }
  Ref<DXFont> font = MRMake<DXFont>();
  const char *ps = FT_Get_Postscript_Name(face);
  font->name_ = MRString::stringWithUTF8String(ps ? ps : path);
  font->path_ = path;
  font->index_ = index;
  font->face_ = face;
  return font;
}

_cairo_font_face *DXFont::cairoFace() {
  // Acquire pairs with the exchange below: a thread that sees the pointer also sees a finished
  // face.
  if (_cairo_font_face *made = cairo_face_.load(std::memory_order_acquire)) return made;
  // Cairo opens the file itself and locks its own face around every use,
  // so drawing on several threads does not share this font's FreeType face.
  FcPattern *pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8 *>(path_.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, index_);
  cairo_font_face_t *face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  // Cairo reports failure through an error face, not null. Nothing is stored then, so a later call
  // tries again.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  _cairo_font_face *expected = nullptr;
  // Two threads may both get here. The first to store wins; the other destroys its own face and
  // returns the winner's, which the failed exchange left in expected.
  if (!cairo_face_.compare_exchange_strong(expected, face, std::memory_order_acq_rel)) {
    cairo_font_face_destroy(face);
    return expected;
  }
  return face;
}

Ref<MRString> DXFontCopyPostScriptName(DXFontRef font) {
  if (!font || !font->face()) return nullptr;
  // Asks the face because name_ may hold a full name or a path.
  const char *ps = FT_Get_Postscript_Name(font->face());
  return ps ? MRString::stringWithUTF8String(ps) : nullptr;
}
