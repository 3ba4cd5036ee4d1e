// The markup text of a layout constraint, "maxy = title.miny - 4": an
// attribute name, "=", the source layer's name (empty for the superlayer),
// ".", the source attribute, then "* n" or "/ n" for the scale and "+ n" or
// "- n" for the offset. The constraint's writer side is
// LVConstraint::markupText.
#pragma once

#include <string>

#include "platform/runtime/ref.h"

class LVConstraint;

namespace LVML {

// Where the reader's errors and warnings go; parsing goes on after each.
class ConstraintTextReport {
 public:
  virtual ~ConstraintTextReport() = default;
  virtual void error(const std::string& message) = 0;
  virtual void warning(const std::string& message) = 0;
};

// The attribute name at the start of *text (case is ignored); *text moves
// past it. Anything else reports "Unknown constraint attribute: %s" and
// gives -1.
int parse_constraint_attr(const char** text, ConstraintTextReport* report);

// The constraint the text describes, or null when an attribute or the
// source is missing.
Ref<LVConstraint> read_constraint(const char* text, ConstraintTextReport* report);

}  // namespace LVML
