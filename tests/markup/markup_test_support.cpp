/*
 * Runs documents through the LVML parser's C interface and turns what comes out into short
 * strings, so that tests can compare whole results as text. read() pushes the bytes in one or two
 * pieces, passes the result to describe() and returns that text with the status of each push and
 * what was written to stderr. describe() picks a form by the type of the value and calls itself
 * for the members of arrays and dictionaries. The result has to be described before the parser is
 * released.
 */
#include "tests/markup/markup_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/boquel/bridge.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/font.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

namespace markup_test {

// The caller owns the string and has to release it, as folder_url does through Owned.
BQStringRef str(const char* text) { return BQStringCreateWithCString(text, kBQStringEncodingUTF8); }

BQURLRef folder_url(const std::string& path) {
  Owned p(str(path.c_str()));
  return BQURLCreateWithFileSystemPath(p.as<BQStringRef>(), true);
}

// A split of 0, or one at or past the end, pushes the document whole; otherwise it is cut after
// split bytes. Ten bytes with a split of 4 go in as 4 and 6, with a split of 10 as one piece. So
// chunks holds one or two statuses and chunks[0] is there even for an empty document.
Reading read(const std::string& document, size_t split, BQURLRef base) {
  Reading reading;
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  if (base) LVBQLVMLParserSetBaseURL(parser, base);
  testing::internal::CaptureStderr();
  const auto* bytes = reinterpret_cast<const uint8_t*>(document.data());
  if (split == 0 || split >= document.size()) {
    reading.chunks.push_back(LVBQLVMLParserParseBytes(parser, bytes, document.size()));
  } else {
    reading.chunks.push_back(LVBQLVMLParserParseBytes(parser, bytes, split));
    reading.chunks.push_back(LVBQLVMLParserParseBytes(parser, bytes + split, document.size() - split));
  }
  reading.result = describe(LVBQLVMLParserGetResult(parser));
  BQRelease(parser);
  // Collected last, so anything written while the result is fetched or the parser is released is
  // in the log too.
  reading.log = testing::internal::GetCapturedStderr();
  return reading;
}

namespace {

// Ten significant digits without trailing zeros: 1.0 gives "1", and 0.1 + 0.2 gives "0.3" despite
// its rounding error.
std::string number_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string utf8(BQStringRef s) { return s ? static_cast<const MRString*>(s)->UTF8String() : std::string("?"); }

}  // namespace

std::string describe(BQTypeRef value) {
  if (!value) return "(none)";
  const BQTypeID type = BQGetTypeID(value);
  if (type == BQBooleanGetTypeID()) return BQBooleanGetValue(static_cast<BQBooleanRef>(value)) ? "true" : "false";
  if (type == BQNumberGetTypeID()) {
    double v = 0;
    // Integers are read as doubles too, so 1 and 1.0 look the same in the text.
    BQNumberGetValue(static_cast<BQNumberRef>(value), kBQNumberDoubleType, &v);
    return number_text(v);
  }
  if (type == BQNullGetTypeID()) return "null";
  if (type == BQStringGetTypeID()) return "\"" + utf8(static_cast<BQStringRef>(value)) + "\"";
  if (type == BQURLGetTypeID()) {
    // Resolves the URL against its base, so the text shows where a relative reference leads. Owned
    // releases the copy.
    Owned absolute(BQURLCopyAbsoluteURL(static_cast<BQURLRef>(value)));
    return "url(" + utf8(BQURLGetString(absolute.as<BQURLRef>())) + ")";
  }
  if (type == BQArrayGetTypeID()) {
    auto* array = static_cast<BQArrayRef>(value);
    std::string out = "[";
    for (BQIndex i = 0; i < BQArrayGetCount(array); ++i)
      out += (i ? ", " : "") + describe(BQArrayGetValueAtIndex(array, i));
    return out + "]";
  }
  if (type == BQDictionaryGetTypeID()) {
    auto* dictionary = static_cast<BQDictionaryRef>(value);
    const BQIndex n = BQDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    BQDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    std::vector<std::string> entries;
    for (BQIndex i = 0; i < n; ++i)
      entries.push_back(utf8(static_cast<BQStringRef>(keys[size_t(i)])) + ": " + describe(values[size_t(i)]));
    // A dictionary promises no order for its keys; sorting the finished "key: value" texts makes
    // the output the same on each run.
    std::sort(entries.begin(), entries.end());
    std::string out = "{";
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
    return out + "}";
  }
  if (type == LVBQVectorGetTypeID()) {
    auto* vector = static_cast<LVBQVectorRef>(const_cast<void*>(value));
    std::string out = "vector(";
    for (size_t i = 0; i < LVBQVectorGetCount(vector); ++i)
      out += (i ? " " : "") + number_text(LVBQVectorGetValue(vector, i));
    return out + ")";
  }
  if (type == LVBQLayerGetTypeID()) {
    // Sublayers are counted but not described, and a missing array counts as 0: "layer(0 0 300
    // 200, 2 sublayers)".
    auto* layer = static_cast<LVBQLayerRef>(const_cast<void*>(value));
    const DXRect b = LVBQLayerGetBounds(layer);
    BQArrayRef sublayers = LVBQLayerGetSublayers(layer);
    return "layer(" + number_text(b.origin.x) + " " + number_text(b.origin.y) + " " + number_text(b.size.width) +
           " " + number_text(b.size.height) + ", " + std::to_string(sublayers ? BQArrayGetCount(sublayers) : 0) +
           " sublayers)";
  }
  if (type == LVBQAnimationGetTypeID()) return "animation";
  if (type == LVBQFilterGetTypeID())
    return "filter(" + utf8(LVBQFilterGetType(static_cast<LVBQFilterRef>(const_cast<void*>(value)))) + ")";
  if (type == LVBQTimingFunctionGetTypeID()) {
    auto* f = static_cast<LVBQTimingFunctionRef>(const_cast<void*>(value));
    std::string out = "timing(";
    for (size_t i = 0; i < 4; ++i) out += (i ? " " : "") + number_text(LVBQTimingFunctionGetControlPoint(f, i));
    return out + ")";
  }
  if (type == LVBQValueFunctionGetTypeID())
    return "function(" + utf8(LVBQValueFunctionGetName(static_cast<LVBQValueFunctionRef>(const_cast<void*>(value)))) +
           ")";
  if (auto* color = bq::as<DXColor>(value)) {
    // Patterns are told apart before the components are read, so they never appear as a list of
    // numbers.
    if (color->pattern()) return "pattern";
    std::string out = "color(";
    for (size_t i = 0; i < color->componentCount(); ++i) out += (i ? " " : "") + number_text(color->components()[i]);
    return out + ")";
  }
  if (bq::as<DXPath>(value)) return "path";
  if (bq::as<DXImage>(value)) return "image";
  if (auto* font = bq::as<DXFont>(value)) return "font(" + utf8(font->name()) + ")";
  return "object";
}

}  // namespace markup_test
