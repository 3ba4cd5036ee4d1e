#ifndef HELVIN_PLATFORM_DIZUZI_FONT_H
#define HELVIN_PLATFORM_DIZUZI_FONT_H

// Fonts by name: the installed font whose PostScript name or full name is
// exactly the name (fontconfig's list, compared byte for byte; there is no
// fallback to a similar font), opened as a FreeType face.

#include <atomic>
#include <string>

#include "helvin/HelvinExport.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

struct FT_FaceRec_;
struct _cairo_font_face;

class HELVIN_EXPORT DXFont : public MRObject {
  MR_DECLARE_CLASS(DXFont, MRObject)

 public:
  DXFont() = default;
  ~DXFont() override;

  // The name the font was asked for, its file and its index in the file.
  MRString *name() const { return name_.get(); }
  const std::string &path() const { return path_; }
  int faceIndex() const { return index_; }
  // The FreeType face (owned by the font).
  FT_FaceRec_ *face() const { return face_; }
  // The cairo face that draws the font's glyphs, made on first use from
  // the file; owned by the font.
  _cairo_font_face *cairoFace();

 private:
  friend Ref<DXFont> DXFontCreateWithName(const MRString *name);
  friend Ref<DXFont> DXFontCreateWithFile(const char *path, int index);
  Ref<MRString> name_;
  std::string path_;
  int index_ = 0;
  FT_FaceRec_ *face_ = nullptr;
  std::atomic<_cairo_font_face *> cairo_face_{nullptr};
};

using DXFontRef = DXFont *;

// The font of that exact name, or null when no installed font has it.
HELVIN_EXPORT Ref<DXFont> DXFontCreateWithName(const MRString *name);
HELVIN_EXPORT Ref<MRString> DXFontCopyPostScriptName(DXFontRef font);
// The face at the index of a font file, named by its PostScript name; null
// when FreeType cannot open it.
HELVIN_EXPORT Ref<DXFont> DXFontCreateWithFile(const char *path, int index);

#endif
