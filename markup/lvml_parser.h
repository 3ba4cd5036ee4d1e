// LVMLParser: reads layer-tree markup documents into object-runtime
// objects through the object reader, with an optional delegate for
// resources and scripts.
#pragma once

#include <memory>

#include "helvin/HelvinExport.h"
#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

namespace LVML {
class RunoContext;
}

class HELVIN_EXPORT LVMLParser : public MRObject {
  MR_DECLARE_CLASS(LVMLParser, MRObject)

 public:
  LVMLParser();
  ~LVMLParser() override;

  static Ref<LVMLParser> parser();
  // The document's value, or null (logging the error) when the document
  // had an error or could not be read.
  static Ref<MRObject> parseContentsOfURL(const MRURL* url);

  // Each call parses one chunk: true when no error was recorded for it.
  bool parseData(const MRData* data);
  bool parseString(const MRString* string);
  // False when the URL's data cannot be read.
  bool parseURL(const MRURL* url);
  // Finishes the document and returns its value (not retained for the
  // caller).
  MRObject* result();
  MRObject* error() const;
  MRObject* objectById(const MRString* id) const;
  MRURL* baseURL() const;
  void setBaseURL(MRURL* url);
  MRObject* delegate() const;
  void setDelegate(MRObject* delegate);
  // The reader's resource look-up for the URL (its cache, then the
  // delegate), or null; storing a resource loaded for the URL.
  MRObject* willLoadResourceFromURL(const MRURL* url);
  void didLoadResource_fromURL(MRObject* resource, const MRURL* url);

  // The hooks' interface.
  MRObject* elementValue() const;
  void setElementValue(MRObject* value);
  Ref<MRString> attributeForKey(const MRString* key, bool remove);
  void parserError(const MRString* message);
  void parserWarning(const MRString* message);

 private:
  std::unique_ptr<LVML::RunoContext> context_;
};
