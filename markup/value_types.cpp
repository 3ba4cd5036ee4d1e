/*
 * Makes the objects behind value elements, through functions that match a type's start and end
 * steps. Those that need only attributes, or that must receive children, act at the start; those
 * that read text act at the end, on the joined text. Colours use both steps and keep their colour
 * space in state->value in between. A failure leaves the state without a value to give its parent.
 */
#include "markup/value_types.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "markup/pattern_color.h"
#include "markup/value_syntax.h"
#include "platform/boquel/bridge.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/font.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/image_source.h"
#include "platform/dizuzi/path.h"
#include "platform/dizuzi/pdf_document.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/url.h"
#include "toolkit/css_color.h"

namespace LVML {

namespace {

// Hands a new object to the state (which retains it).
template <class T>
void take(State* state, const Ref<T>& object) {
  state->set_value(static_cast<const MRObject*>(object.get()));
}

// For objects returned by a Create function: the state takes its own reference and the caller's is
// released. Null clears the state's value.
void take_owned(State* state, BQTypeRef object) {
  state->set_value(object);
  if (object) BQRelease(object);
}

// The first image of the picture a URL names, from the document's
// resource cache when it was read before.
Ref<DXImage> load_image(Context* context, BQURLRef url) {
  if (!url) return nullptr;
  if (auto* cached = bq::as<DXImage>(context->will_load_resource(url))) return Ref<DXImage>(cached);
  Ref<DXImageSource> source = DXImageSourceCreateWithURL(static_cast<const MRURL*>(url), nullptr);
  Ref<DXImage> image = source ? DXImageSourceCreateImageAtIndex(source.get(), 0, nullptr) : nullptr;
  if (image) context->did_load_resource(url, static_cast<const MRObject*>(image.get()));
  return image;
}

}  // namespace

void real_end(Context* context, State* state, char* text, size_t) {
  const char* end = nullptr;
  // `1:30` gives 1 * 60 + 30 = 90 and `50%` gives 0.5. A unit must touch its number: `5 cm` yields
  // 5 and a warning about `cm`.
  const double value = parse_real(text, &end);
  take_owned(state, BQNumberCreate(kBQNumberDoubleType, &value));
  check_trailer(context, end);
}

void integer_end(Context* context, State* state, char* text, size_t) {
  char* end = nullptr;
  errno = 0;
  // Reading stops at the first character that is no digit, so `3.7` gives 3 and a warning about
  // `.7`; base 10 keeps `010` at 10.
  const long value = std::strtol(text, &end, 10);
  take_owned(state, BQNumberCreate(kBQNumberLongType, &value));
  check_trailer(context, end);
}

void bool_end(Context*, State* state, char* text, size_t length) {
  trim_whitespace(&text, &length);
  bool value;
  if (std::strcmp(text, "true") == 0) {
    value = true;
  } else if (std::strcmp(text, "false") == 0) {
    value = false;
  } else {
    const double number = parse_float(text, nullptr, false);
    // Nonzero numbers of either sign count as true; both comparisons fail for NaN, which becomes
    // false.
    value = number > 0 || number < 0;
  }
  state->set_value(value ? kBQBooleanTrue : kBQBooleanFalse);
}

void null_end(Context* context, State* state, char* text, size_t) {
  // The null is an object of its own, so set_property passes it on instead of warning about an
  // undefined value.
  state->set_value(kBQNull);
  check_trailer(context, text);
}

void string_end(Context*, State* state, char* text, size_t length) {
  take_owned(state, BQStringCreateWithBytes(reinterpret_cast<const uint8_t*>(text), BQIndex(length),
                                            kBQStringEncodingUTF8));
}

void url_end(Context* context, State* state, char* text, size_t length) {
  take_owned(state, BQURLCreateWithBytes(reinterpret_cast<const uint8_t*>(text), BQIndex(length),
                                         kBQStringEncodingUTF8, context->base_url()));
}

void array_start(Context*, State* state, Attribute*) {
  take_owned(state, BQArrayCreateMutable(0, &kBQTypeArrayCallBacks));
  // Renaming the state makes start_element route children to start_in_slot with set_array, which
  // appends them to this array.
  state->name = state_array;
}

void dictionary_start(Context*, State* state, Attribute*) {
  take_owned(state, BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks));
  // From here child elements are properties keyed by their names, and leftover attributes of the
  // element are set the same way.
  state->name = state_object;
}

void dxpath_end(Context* context, State* state, char* text, size_t) { take(state, parse_path(context, text)); }

void dxfont_end(Context* context, State* state, char* text, size_t length) {
  Ref<MRString> name = MRString::stringWithUTF8Bytes(text, length);
  Ref<DXFont> font = name ? DXFontCreateWithName(name.get()) : nullptr;
  if (!font) {
    context->warning("cannot create font from name: %s", text);
    return;
  }
  take(state, font);
}

void dximage_start(Context* context, State* state, Attribute* attributes) {
  bool present = false;
  BQURLRef url = context->parse_src_attribute(attributes, &present);
  if (!present) return;
  Ref<DXImage> image = load_image(context, url);
  if (url) BQRelease(url);
  if (!image) {
    context->error("Failed to load image");
    return;
  }
  take(state, image);
}

void dxpdfdocument_start(Context* context, State* state, Attribute* attributes) {
  bool present = false;
  BQURLRef url = context->parse_src_attribute(attributes, &present);
  if (!present) {
    context->error("pdfDocument element must specify src attribute");
    return;
  }
  Ref<DXPDFDocument> document;
  if (url) {
    if (auto* cached = bq::as<DXPDFDocument>(context->will_load_resource(url))) {
      document = Ref<DXPDFDocument>(cached);
    } else {
      document = DXPDFDocumentCreateWithPath(static_cast<const MRURL*>(url)->fileSystemPath().c_str());
      if (document) context->did_load_resource(url, static_cast<const MRObject*>(document.get()));
    }
    BQRelease(url);
  }
  if (!document) {
    context->error("Unable to open pdf document");
    return;
  }
  take(state, document);
}

void dxcolor_start(Context* context, State* state, Attribute* attributes, bool allow_patterns) {
  if (allow_patterns) {
    bool present = false;
    BQURLRef url = context->parse_src_attribute(attributes, &present);
    if (present) {
      Ref<DXImage> image = load_image(context, url);
      if (url) BQRelease(url);
      if (!image) {
        context->error("Failed to open image");
        return;
      }
      Ref<DXColor> color = pattern_color_with_image(image.get());
      if (!color) {
        context->error("Failed to create pattern from image");
        return;
      }
      take(state, color);
      // The state now holds a finished colour; dxcolor_end finds no colour space in it and leaves
      // it alone.
      return;
    }
  }
  // Until the text is read the state holds the colour space.
  take_owned(state, context->parse_colorspace_attribute(attributes));
  // parse_real lets opacity be written as `50%`, read as 0.5. It waits in the state until
  // dxcolor_end multiplies it in.
  if (const char* opacity = memq_(attributes, "opacity", true)) state->opacity = float(parse_real(opacity, nullptr));
}

void dxcolor_end(Context* context, State* state, char* text, size_t length) {
  trim_whitespace(&text, &length);
  auto* space = bq::as<DXColorSpace>(state->value);
  if (!space) {
    check_trailer(context, text);
    return;
  }
  // The state's reference goes away when its value is replaced below, so this one keeps the space
  // alive until the function returns.
  Ref<DXColorSpace> held(space);
  const size_t n = DXColorSpaceGetNumberOfComponents(space);
  double small[8] = {};
  std::vector<double> large;
  if (n + 1 > 8) large.assign(n + 1, 0.0);
  double* components = large.empty() ? small : large.data();
  const char* p = text;
  bool css = false;
  // Text starting with a digit goes straight to the number loop. Something like `.5 0 0` is
  // offered to the CSS parser first and read as numbers if that refuses it, since p still points
  // at the start.
  if (*text && !(*text >= '0' && *text <= '9') && n == 3) {
    double rgb[3];
    const char* end = nullptr;
    if (LVParseCSSColorDescription(rgb, text, &end)) {
      components[0] = rgb[0];
      components[1] = rgb[1];
      components[2] = rgb[2];
      components[3] = 1.0;
      p = end ? end : text + length;
      css = true;
    }
  }
  if (!css) {
    size_t count = 0;
    // Takes one number more than the space needs, as alpha. With three components, `1 0 0` gets
    // alpha 1, `1 0 0 0.5` keeps 0.5, and a fifth number is reported as trailing.
    while (*p && count < n + 1) {
      const char* end = nullptr;
      const double v = parse_float(p, &end, true);
      if (end == p) break;
      components[count++] = v;
      p = end;
    }
    if (count < n) {
      // A colour with too few numbers is no colour.
      context->error("Incorrect number of color components (need %zu)", n);
      // Drops the colour space, which would otherwise reach the parent as the property's value.
      state->set_value(nullptr);
      return;
    }
    if (count == n) components[n] = 1.0;
  }
  // Opacity scales the alpha already read: alpha 0.5 with opacity 0.5 ends as 0.25.
  components[n] *= double(state->opacity);
  take(state, DXColorCreate(space, components));
  check_trailer(context, p);
}

}  // namespace LVML
