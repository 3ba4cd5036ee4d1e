// The LVBQLVMLParser functions: a reference-counted base-library object
// that holds one C-object reader.
#include <atomic>
#include <cstring>
#include <string>

#include "helvin/LVBQLVMLParser.h"
#include "markup/bq_reader.h"
#include "platform/boquel/type_registry.h"

namespace {

// Wraps one document context in a reference-counted object for C callers. Creation puts a new
// context in the instance data, and the finalizer deletes it. The calls that take a parser reach
// it through context_of, so a null or foreign object gives false or null instead of a crash.
// Strings, data and URL contents all end up as bytes in the context's push, and the result, error
// and objects by id are then read from that same context.
struct ParserRecord {
  LVML::LVBQContext* context;
};

void finalize_parser(BQTypeRef object) {
  auto* record = static_cast<ParserRecord*>(BQRuntimeGetInstanceData(object));
  if (!record) return;
  delete record->context;
  record->context = nullptr;
}

// The finalizer is the one hook filled in; without it the context would outlive its parser.
const BQRuntimeClass kParserClass = {0, "LVBQLVMLParser", nullptr, finalize_parser, nullptr, nullptr, nullptr};
std::atomic<BQTypeID> g_parser_type{kBQNotATypeID};

LVML::LVBQContext* context_of(LVBQLVMLParserRef parser) {
  // The type check comes before the cast, because the instance data of another class is not a
  // ParserRecord.
  if (!parser || BQGetTypeID(parser) != LVBQLVMLParserGetTypeID()) return nullptr;
  auto* record = static_cast<ParserRecord*>(BQRuntimeGetInstanceData(parser));
  return record ? record->context : nullptr;
}

// Appends the UTF-8 form of UTF-16 units; a lone surrogate becomes U+FFFD.
void append_utf8(std::string& out, const uint16_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Pre-increment consumes the low half, so the loop does not see it again. D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace

extern "C" {

BQTypeID LVBQLVMLParserGetTypeID(void) { return BQRuntimeRegisterClassOnce(&kParserClass, &g_parser_type); }

LVBQLVMLParserRef LVBQLVMLParserCreate(void) {
  BQTypeRef object = BQRuntimeCreateInstance(LVBQLVMLParserGetTypeID(), sizeof(ParserRecord));
  if (!object) return nullptr;
  auto* record = static_cast<ParserRecord*>(BQRuntimeGetInstanceData(object));
  // The returned object still carries its creation reference, which passes to the caller.
  record->context = new LVML::LVBQContext();
  return static_cast<LVBQLVMLParserRef>(const_cast<void*>(object));
}

void LVBQLVMLParserSetBaseURL(LVBQLVMLParserRef parser, BQURLRef url) {
  if (LVML::LVBQContext* c = context_of(parser)) c->set_base_url(url);
}

BQURLRef LVBQLVMLParserGetBaseURL(LVBQLVMLParserRef parser) {
  LVML::LVBQContext* c = context_of(parser);
  return c ? c->base_url() : nullptr;
}

bool LVBQLVMLParserParseBytes(LVBQLVMLParserRef parser, const uint8_t* bytes, size_t length) {
  LVML::LVBQContext* c = context_of(parser);
  // Null bytes are accepted only with length zero; that empty push still reaches the context.
  if (!c || (!bytes && length)) return false;
  return c->push(reinterpret_cast<const char*>(bytes), length);
}

bool LVBQLVMLParserParseData(LVBQLVMLParserRef parser, BQDataRef data) {
  if (!data) return false;
  return LVBQLVMLParserParseBytes(parser, BQDataGetBytePtr(data), size_t(BQDataGetLength(data)));
}

bool LVBQLVMLParserParseString(LVBQLVMLParserRef parser, BQStringRef string) {
  LVML::LVBQContext* c = context_of(parser);
  if (!c || !string) return false;
  if (const char* direct = BQStringGetCStringPtr(string, kBQStringEncodingUTF8))
    return c->push(direct, std::strlen(direct));
  // Converted piece by piece; the first piece with an error ends the call.
  constexpr BQIndex kPiece = 4096;
  const BQIndex length = BQStringGetLength(string);
  uint16_t units[kPiece];
  std::string bytes;
  for (BQIndex at = 0; at < length;) {
    BQIndex n = length - at < kPiece ? length - at : kPiece;
    BQStringGetCharacters(string, BQRange{at, n}, units);
    // Keep a surrogate pair in one piece.
    if (n > 1 && at + n < length && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
    bytes.clear();
    append_utf8(bytes, units, size_t(n));
    if (!c->push(bytes.data(), bytes.size())) return false;
    // n may be one less than was fetched. With 5000 units and a high surrogate at index 4095, the
    // first piece is 4095 units and the next starts at 4095, fetching the pair whole. The n > 1
    // test above keeps every step at least one unit long.
    at += n;
  }
  return true;
}

bool LVBQLVMLParserParseContentsOfURL(LVBQLVMLParserRef parser, BQURLRef url) {
  LVML::LVBQContext* c = context_of(parser);
  if (!c || !url) return false;
  BQDataRef data = nullptr;
  int32_t code = 0;
  // A load that reports success but gives no data counts as failure, and data handed back by a
  // failed load is still released.
  if (!BQURLCreateDataAndPropertiesFromResource(url, &data, nullptr, nullptr, &code) || !data) {
    if (data) BQRelease(data);
    return false;
  }
  // Remembered before anything is set, since base_url() would later show the temporary folder. A
  // base URL set by the caller wins; otherwise the document's own folder serves for this call
  // only.
  const bool had_base = c->base_url() != nullptr;
  BQURLRef folder = had_base ? nullptr : BQURLCreateCopyDeletingLastPathComponent(url);
  if (!had_base) c->set_base_url(folder);
  c->set_current_url(url);
  const bool ok = LVBQLVMLParserParseData(parser, data);
  // Runs whether or not parsing succeeded. Both URLs are cleared before the folder is released, so
  // the context is not left with a base URL that belonged to this call.
  c->set_current_url(nullptr);
  if (!had_base) c->set_base_url(nullptr);
  if (folder) BQRelease(folder);
  BQRelease(data);
  return ok;
}

BQTypeRef LVBQLVMLParserGetResult(LVBQLVMLParserRef parser) {
  LVML::LVBQContext* c = context_of(parser);
  return c ? c->result() : nullptr;
}

BQErrorRef LVBQLVMLParserGetError(LVBQLVMLParserRef parser) {
  LVML::LVBQContext* c = context_of(parser);
  return c ? c->error_value() : nullptr;
}

BQTypeRef LVBQLVMLParserGetObject(LVBQLVMLParserRef parser, BQStringRef id) {
  LVML::LVBQContext* c = context_of(parser);
  if (!c || !id) return nullptr;
  const BQIndex length = BQStringGetLength(id);
  // One byte more than the largest UTF-8 size leaves room for the terminator. An id that cannot be
  // converted returns null without a lookup.
  std::string text(size_t(BQStringGetMaximumSizeForEncoding(length, kBQStringEncodingUTF8)) + 1, '\0');
  if (!BQStringGetCString(id, text.data(), BQIndex(text.size()), kBQStringEncodingUTF8)) return nullptr;
  return c->object(text.c_str());
}

}  // extern "C"
