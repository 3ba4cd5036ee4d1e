// The object reader's class hook of constraints: a constraint element's
// text, "maxy = title.miny - 4", makes the constraint (the layout managers'
// own start hooks hand out their shared instances).
#include "layer/layout/constraint.h"
#include "markup/constraint_text.h"
#include "markup/lvml_parser.h"
#include "markup/object_reader.h"
#include "platform/runtime/category.h"
#include "platform/runtime/message.h"

namespace {

// Errors and warnings of the text go to the parser.
class ParserReport : public LVML::ConstraintTextReport {
 public:
  explicit ParserReport(LVMLParser* parser) : parser_(parser) {}
  void error(const std::string& message) override {
    parser_->parserError(MRString::stringWithUTF8String(message.c_str()).get());
  }
  void warning(const std::string& message) override {
    parser_->parserWarning(MRString::stringWithUTF8String(message.c_str()).get());
  }

 private:
  LVMLParser* parser_;
};

void endElement(MRObject*, MRSelector, MRObject* parser, MRObject* content) {
  auto* p = dynamic_cast<LVMLParser*>(parser);
  if (!p) return;
  auto* text = dynamic_cast<MRString*>(content);
  ParserReport report(p);
  Ref<LVConstraint> constraint = LVML::read_constraint(text ? text->UTF8String() : "", &report);
  if (constraint) p->setElementValue(constraint.get());
}

}  // namespace

MR_DEFINE_CATEGORY(LVConstraint, LVConstraintMarkup, [](MRCategoryBuilder& c) {
  c.addClassMethod(MR_SELECTOR("LVMLParserEndElement:content:"), &endElement);
})

namespace LVML {

void install_layout_hooks() { MR_INSTALL_CATEGORY(LVConstraint, LVConstraintMarkup); }

}  // namespace LVML
