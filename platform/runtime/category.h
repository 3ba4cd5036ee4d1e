#ifndef HELVIN_PLATFORM_RUNTIME_CATEGORY_H
#define HELVIN_PLATFORM_RUNTIME_CATEGORY_H

// Categories add methods and declared properties to an existing class from
// outside its own definition. A category's methods replace methods of the
// same selectors that the class itself has (and override inherited ones).
//
//   MR_DEFINE_CATEGORY(MRObject, LayerHooks, [](MRCategoryBuilder& c) {
//     c.addClassMethod(MR_SELECTOR("LV_setterForType:"), &noSetter);
//   })
//
// Because loading the library runs no code, a category is installed when
// something first needs it: MR_INSTALL_CATEGORY(MRObject, LayerHooks) (once
// per process however often it is called; safe from several threads). A
// header may announce it with MR_DECLARE_CATEGORY(MRObject, LayerHooks).

#include "platform/runtime/class.h"

class MRCategoryBuilder {
 public:
  explicit MRCategoryBuilder(MRClass* cls) : cls_(cls) {}
  MRClass* targetClass() const { return cls_; }

  void addMethod(MRSelector sel, MRIMP imp, const char* types) { cls_->replaceMethod(sel, imp, types); }
  void addClassMethod(MRSelector sel, MRIMP imp, const char* types) {
    cls_->metaclass()->replaceMethod(sel, imp, types);
  }
  template <class R, class... A>
  void addMethod(MRSelector sel, R (*imp)(MRObject*, MRSelector, A...)) {
    cls_->replaceMethod(sel, imp);
  }
  template <class R, class... A>
  void addClassMethod(MRSelector sel, R (*imp)(MRObject*, MRSelector, A...)) {
    cls_->metaclass()->replaceMethod(sel, imp);
  }
  bool addProperty(const char* name, const char* attributes) { return cls_->addProperty(name, attributes); }

 private:
  MRClass* cls_;
};

#define MR_CATEGORY_INSTALLER(Class, Category) MRInstallCategory_##Class##_##Category

#define MR_DECLARE_CATEGORY(Class, Category) void MR_CATEGORY_INSTALLER(Class, Category)()

#define MR_DEFINE_CATEGORY(Class, Category, ...)                      \
  void MR_CATEGORY_INSTALLER(Class, Category)() {                     \
    static const bool mr_installed_ = [] {                            \
      MRCategoryBuilder mr_builder_(Class::classRecord());            \
      (__VA_ARGS__)(mr_builder_);                                     \
      return true;                                                    \
    }();                                                              \
    (void)mr_installed_;                                              \
  }

#define MR_INSTALL_CATEGORY(Class, Category) MR_CATEGORY_INSTALLER(Class, Category)()

#endif
