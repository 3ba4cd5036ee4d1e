/*
 * Builds connection objects and prints them for logs. The factory fills the fields by direct
 * assignment and passes the user info through the setter; the type keeps its default of 0 until
 * setType is called.
 */
#include "image/api/filters/jx_filter_generator_connection.h"

#include "platform/razador/dictionary.h"

MR_DEFINE_CLASS(JXFilterGeneratorConnection, MRObject)

Ref<JXFilterGeneratorConnection> JXFilterGeneratorConnection::connectionWithSourceObject(
    MRObject* source, const MRString* sourceKey, MRObject* target, const MRString* targetKey,
    const MRDictionary* userInfo) {
  Ref<JXFilterGeneratorConnection> c = MRMake<JXFilterGeneratorConnection>();
  c->source_ = Ref<MRObject>(source);
  // The const_cast is needed because Ref holds a non-const pointer. The key is shared with the
  // caller, not copied.
  c->sourceKey_ = Ref<MRString>(const_cast<MRString*>(sourceKey));
  c->target_ = Ref<MRObject>(target);
  c->targetKey_ = Ref<MRString>(const_cast<MRString*>(targetKey));
  c->setUserInfo(userInfo);
  return c;
}

void JXFilterGeneratorConnection::setUserInfo(const MRDictionary* info) {
  userInfo_ = Ref<MRDictionary>(const_cast<MRDictionary*>(info));
}

Ref<MRString> JXFilterGeneratorConnection::description() const {
  return MRString::stringWithFormat("{JXFilterGeneratorConnection (%@,%@) to (%@,%@) withUserInfo %@}", source_.get(),
                                    sourceKey_.get(), target_.get(), targetKey_.get(), userInfo_.get());
}
