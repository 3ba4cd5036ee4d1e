// The object fields of a second-generation record: every string and every
// derived image or outline, each an owned reference. One walk over them
// serves emptying, tearing down and rewriting a record, so that no field is
// forgotten by one and kept by another.
#pragma once

#include "platform/runtime/object.h"
#include "uibundle/bundle2_record.h"

namespace uibundle::gen2 {

// Calls visit(slot) for every object field of the record, in record order;
// slot is a reference to the field's pointer.
template <typename Visit>
void forEachObjectField(WidgetResolutionData& r, Visit&& visit) {
  auto lights = [&](WidgetLight* list) {
    for (int n = 0; n < kWidgetLightCount; ++n) {
      visit(list[n].Name);
      visit(list[n].ImageName);
      visit(list[n].image);
    }
  };
  visit(r.mask);
  visit(r.CustomOutlineName);
  visit(r.customOutlineMask);
  visit(r.inlay.MaterialName);
  lights(r.inlay.lights);
  visit(r.inlay.eMap);
  for (auto& shadow : r.outsideShadow) visit(shadow.image);
  visit(r.button.MaterialName);
  visit(r.button.materialImage);
  lights(r.button.lights);
  visit(r.button.eMap);
  for (auto& shadow : r.insideShadow) visit(shadow.image);
  visit(r.highlight.MaterialName);
  lights(r.highlight.lights);
  visit(r.highlight.eMap);
  for (auto& outline : r.outline) visit(outline.image);
  for (auto& figure : r.figure) {
    visit(figure.Name);
    visit(figure.image);
  }
}

// Releases what a field holds and empties it.
template <typename T>
void releaseField(T*& slot) {
  if (slot) slot->release();
  slot = nullptr;
}

// Replaces what a field holds by another object, which the field then holds
// a reference of its own to (null empties the field).
template <typename T, typename U>
void holdField(T*& slot, U* value) {
  if (value) value->retain();
  T* old = slot;
  slot = value;
  if (old) old->release();
}

// Empties a field without releasing: for references a byte copy borrowed.
template <typename T>
void forgetField(T*& slot) {
  slot = nullptr;
}

}  // namespace uibundle::gen2
