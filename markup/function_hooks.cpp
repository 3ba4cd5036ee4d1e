// The object reader's class hooks of timing and value functions. A timing
// function element holds a built-in curve's name or four numbers; a value
// function element names its function in its `name` attribute.
#include <cctype>
#include <string>

#include "layer/animation/timing_function.h"
#include "layer/animation/value_function.h"
#include "markup/lvml_parser.h"
#include "markup/object_reader.h"
#include "markup/value_syntax.h"
#include "platform/runtime/category.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

Ref<MRString> text(const std::string& s) { return MRString::stringWithUTF8String(s.c_str()); }

// Trims the element's text and lets its first character choose the form: a digit, dot or sign
// starts four control-point numbers, anything else is taken whole as a curve's name.
void timingEnd(MRObject*, MRSelector, MRObject* parser, MRObject* content) {
  auto* p = dynamic_cast<LVMLParser*>(parser);
  if (!p) return;
  auto* string = dynamic_cast<MRString*>(content);
  std::string data = string ? string->utf8() : std::string();
  const size_t first = data.find_first_not_of(" \t\n\r\f\v");
  const size_t last = data.find_last_not_of(" \t\n\r\f\v");
  // For text of whitespace alone both searches give npos, so that case is caught before substr.
  data = first == std::string::npos ? std::string() : data.substr(first, last - first + 1);
  if (data.empty()) {
    p->parserError(text("No timing function data").get());
    return;
  }
  const char c = data[0];
  // The cast matters: isdigit is undefined for negative values, which a plain char may hold for
  // bytes of non-ASCII text.
  if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') {
    Ref<LVMediaTimingFunction> f;
    try {
      f = LVMediaTimingFunction::functionWithName(data.c_str());
    } catch (const MRException&) {
      p->parserError(text("Unknown timing function: " + data).get());
      return;
    }
    p->setElementValue(f.get());
    return;
  }
  const char* at = data.c_str();
  float v[4];
  // Each call moves `at` past what it read, so the four values are taken in the order x1, y1, x2,
  // y2. Text left after the fourth only warns; the function is still set.
  for (float& value : v) value = static_cast<float>(LVML::parse_float(at, &at, true));
  Ref<LVMediaTimingFunction> f = LVMediaTimingFunction::functionWithControlPoints(v[0], v[1], v[2], v[3]);
  at = LVML::skip_whitespace(at);
  if (*at) p->parserWarning(text(std::string("Ignoring trailing characters: ") + at).get());
  p->setElementValue(f.get());
}

// The name is an attribute, so the value can be set at the element's start, before its content is
// read. Without the attribute no value is set and nothing is reported here; a name that finds no
// function is an error.
void valueStart(MRObject*, MRSelector, MRObject* parser) {
  auto* p = dynamic_cast<LVMLParser*>(parser);
  if (!p) return;
  Ref<MRString> name = p->attributeForKey(text("name").get(), true);
  if (!name) return;
  if (LVValueFunction* f = LVValueFunction::functionWithName(name.get())) {
    p->setElementValue(f);
  } else {
    p->parserError(text("Unknown function: " + name->utf8()).get());
  }
}

// Does nothing with the content, as valueStart has already set the value.
void valueEnd(MRObject*, MRSelector, MRObject*, MRObject*) {}

}  // namespace

MR_DEFINE_CATEGORY(LVMediaTimingFunction, LVMediaTimingFunctionMarkup, [](MRCategoryBuilder& c) {
  c.addClassMethod(MR_SELECTOR("LVMLParserEndElement:content:"), &timingEnd);
})

MR_DEFINE_CATEGORY(LVValueFunction, LVValueFunctionMarkup, [](MRCategoryBuilder& c) {
  // The signatures must fit the selectors: the start hook gets the parser alone, the end hook the
  // parser and the content.
  c.addClassMethod(MR_SELECTOR("LVMLParserStartElement:"), &valueStart);
  c.addClassMethod(MR_SELECTOR("LVMLParserEndElement:content:"), &valueEnd);
})

namespace LVML {

void install_function_hooks() {
  MR_INSTALL_CATEGORY(LVMediaTimingFunction, LVMediaTimingFunctionMarkup);
  MR_INSTALL_CATEGORY(LVValueFunction, LVValueFunctionMarkup);
}

}  // namespace LVML
