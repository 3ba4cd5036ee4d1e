#ifndef HELVIN_IMAGE_ENGINE_PARAMS_HOLDER_H
#define HELVIN_IMAGE_ENGINE_PARAMS_HOLDER_H

#include <vector>

#include "image/engine/params.h"
#include "platform/razador/string.h"
#include "platform/runtime/ref.h"

// An option list that keeps its keys and values alive as long as it lives,
// for the engine's own calls that pass options it makes on the spot.
class fe_params_holder {
 public:
  fe_params_holder() { fe_params_init(&list_); }
  ~fe_params_holder() { fe_params_free(&list_); }
  fe_params_holder(const fe_params_holder &) = delete;
  fe_params_holder &operator=(const fe_params_holder &) = delete;

  void add(const char *key, MRObject *value) {
    keys_.push_back(MRString::stringWithUTF8String(key));
    values_.push_back(Ref<MRObject>(value));
    fe_params_add(&list_, keys_.back().get(), value);
  }
  const fe_params_struct *get() const { return &list_; }
  // The list itself, for callers that fill it with fe_params_add and friends.
  fe_params_struct *list() { return &list_; }

 private:
  fe_params_struct list_;
  std::vector<Ref<MRString>> keys_;
  std::vector<Ref<MRObject>> values_;
};

#endif
