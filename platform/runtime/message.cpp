#include "platform/runtime/message.h"

#include "platform/runtime/exception.h"

namespace {

// "-[Circle radius]" for instances, "+[Circle radius]" for class records.
void describeCall(const MRObject* receiver, MRSelector sel, char& kind, const char*& className, const char*& selName) {
  const MRClass* cls = receiver->isa();
  kind = cls->isMetaclass() ? '+' : '-';
  className = cls->name();
  selName = sel ? sel.name() : "(null)";
}

}  // namespace

void MRRaiseUnrecognizedSelector(const MRObject* receiver, MRSelector sel) {
  char kind;
  const char* className;
  const char* selName;
  describeCall(receiver, sel, kind, className, selName);
  MRException::raise(MRInvalidArgumentException, "%c[%s %s]: unrecognized selector sent to %s %p", kind, className,
                     selName, kind == '+' ? "class" : "instance", static_cast<const void*>(receiver));
}

void MRRaiseSignatureMismatch(const MRObject* receiver, MRSelector sel, const char* methodTypes, const char* callTypes) {
  char kind;
  const char* className;
  const char* selName;
  describeCall(receiver, sel, kind, className, selName);
  MRException::raise(MRInvalidArgumentException, "%c[%s %s]: called as \"%s\" but the method is \"%s\"", kind, className,
                     selName, callTypes, methodTypes);
}

void MRRaiseMissingMethod(const MRObject* receiver, MRSelector sel, const char* role) {
  MRException::raise(MRInternalInconsistencyException, "%s %s does not implement %s", role, receiver->isa()->name(),
                     sel.name());
}
