/*
 * Checks the text made for engine objects. The search starts at the object's own class and goes up
 * the chain until a description routine returns a string; if none does, the class name and address
 * are used. The pretty form breaks such nested text into indented lines.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "image/engine/description.h"
#include "platform/razador/string.h"

namespace {

const fe_class_struct kKeyClass = {"fe-kernel-key", sizeof(fe_class_struct), 32, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr};

MRString *null_description(fe_object_struct *) { return nullptr; }
// leak() gives up the Ref's ownership, so the string survives the return and the reference passes
// to the caller.
MRString *parent_description(fe_object_struct *) { return MRString::stringWithUTF8String("{P x}").leak(); }
const fe_class_struct kDescribedClass = {"test-described", sizeof(fe_class_struct), 0, nullptr, nullptr,
                                         nullptr, nullptr, 0, parent_description};
const fe_class_struct kSilentChildClass = {"test-silent", sizeof(fe_class_struct), 24, nullptr, nullptr,
                                           nullptr, nullptr, 0, null_description};

TEST(Description, FallbackNamesTheClassAndAddress) {
  fe_object_struct *key = fe_new(fe_new_type(&kKeyClass, fe_object_type_id()));
  char expected[64];
  std::snprintf(expected, sizeof expected, "{fe-kernel-key:%p}", static_cast<void *>(key));
  EXPECT_STREQ(fe_object_copy_description(key)->UTF8String(), expected);
  fe_release(key);
}

TEST(Description, FirstTextUpTheChainWins) {
  fe_type_struct *parent = fe_new_type(&kDescribedClass, fe_object_type_id());
  // The child's routine returns null, which doesn't end the search: the parent's "{P x}" is used
  // for both forms.
  fe_object_struct *object = fe_new(fe_new_type(&kSilentChildClass, parent));
  EXPECT_STREQ(fe_object_copy_description(object)->UTF8String(), "{P x}");
  EXPECT_STREQ(fe_object_copy_pretty_description(object)->UTF8String(), "{P\n  x}\n");
  fe_release(object);
  EXPECT_FALSE(fe_object_copy_pretty_description(nullptr));
}

TEST(Description, PrettyPrintOfAString) {
  Ref<MRString> text = MRString::stringWithUTF8String("{A:1 {B:2} x}");
  // The first item stays beside its opening brace, later items each get a line indented by two
  // spaces, and closing braces stay on the last item's line.
  EXPECT_STREQ(fe_pretty_print_description(text.get(), 0)->UTF8String(), "{A:1\n  {B:2}\n  x}\n");
  EXPECT_FALSE(fe_pretty_print_description(nullptr, 0));
}

}  // namespace
