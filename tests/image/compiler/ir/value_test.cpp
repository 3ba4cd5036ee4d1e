/*
 * Pins down how IR values are built, simplified, compared and reference counted. Constructors may
 * return a shared static cell, an existing value with one more reference, or a new counted cell,
 * so many checks compare pointers and counts rather than contents. Wrappers (swizzle, scalar,
 * mask, negate) are reduced while they are built, and later tests rely on that when they replace a
 * base or compare chains. Counted results must be released with sl_value_unref; on a static cell
 * that call changes nothing.
 */
#include "image/compiler/ir/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "image/compiler/ir/register_tables.h"
#include "tests/image/compiler/compiler_test_util.h"

TEST(CompilerValue, LowNumbersAreStaticCells) {
  struct {
    sl_value_struct *(*make)(int32_t);
    int32_t static_range;
    uint32_t kind;
  } cases[] = {
      {sl_value_new_reg, 64, SL_VALUE_REG},       {sl_value_new_attrib, 24, SL_VALUE_ATTRIB},
      {sl_value_new_output, 16, SL_VALUE_OUTPUT}, {sl_value_new_param, 32, SL_VALUE_PARAM},
      {sl_value_new_local, 32, SL_VALUE_LOCAL},   {sl_value_new_env, 16, SL_VALUE_ENV},
  };
  for (auto &c : cases) {
    // static_range - 1 is the last number served from the table, so two calls give the same
    // pointer. static_range itself is the first to get a cell of its own with a count of 1: for
    // registers, 63 is static and 64 is not.
    sl_value_struct *low = c.make(c.static_range - 1);
    EXPECT_TRUE(sl_value_static_p(low));
    EXPECT_EQ(low, c.make(c.static_range - 1));
    EXPECT_EQ(sl_value_kind_of(low), c.kind);
    EXPECT_EQ(low->num, c.static_range - 1);
    sl_value_struct *high = c.make(c.static_range);
    EXPECT_FALSE(sl_value_static_p(high));
    EXPECT_EQ(value_count(high), 1u);
    EXPECT_EQ(high->num, c.static_range);
    sl_value_unref(high);
    // Negative numbers are never taken from the static tables.
    sl_value_struct *negative = c.make(-1);
    EXPECT_FALSE(sl_value_static_p(negative));
    EXPECT_EQ(negative->num, -1);
    sl_value_unref(negative);
  }
}

TEST(CompilerValue, FloatConstants) {
  EXPECT_TRUE(sl_value_static_p(sl_value_new_float(0.0f)));
  // Negative zero yields the same cell as positive zero, so the sign of a zero is lost.
  EXPECT_EQ(sl_value_new_float(-0.0f), sl_value_new_float(0.0f));
  EXPECT_TRUE(sl_value_static_p(sl_value_new_float(1.0f)));
  EXPECT_TRUE(sl_value_static_p(sl_value_new_float(2.0f)));
  EXPECT_TRUE(sl_value_static_p(sl_value_new_float(-1.0f)));
  sl_value_struct *half = sl_value_new_float(0.5f);
  EXPECT_FALSE(sl_value_static_p(half));
  EXPECT_EQ(half->f, 0.5f);
  sl_value_unref(half);

  // Four equal components make a float; 1.0 is the static cell.
  sl_value_struct *one = sl_value_new_float4(1, 1, 1, 1);
  EXPECT_EQ(one, sl_value_new_float(1.0f));
  // Releasing a static cell must leave it intact, which the next line confirms by reading its
  // value again.
  sl_value_unref(one);
  EXPECT_EQ(sl_value_new_float(1.0f)->f, 1.0f);
  sl_value_struct *v = sl_value_new_float4(1, 2, 3, 4);
  ASSERT_EQ(sl_value_kind_of(v), SL_VALUE_FLOAT4);
  EXPECT_EQ(v->f4[3], 4.0f);
  sl_value_unref(v);
}

TEST(CompilerValue, IdentityWrappersYieldTheValue) {
  // Register 100 lies beyond the 64 static cells, so its count can be observed. An identity
  // wrapper returns r itself with one more reference, which the caller has to release like any new
  // value.
  sl_value_struct *r = sl_value_new_reg(100);
  sl_value_struct *same = sl_value_new_swizzle(r, 0, 1, 2, 3);
  EXPECT_EQ(same, r);
  EXPECT_EQ(value_count(r), 2u);
  sl_value_unref(same);
  same = sl_value_new_mask(r, 15);
  EXPECT_EQ(same, r);
  sl_value_unref(same);

  sl_value_struct *f = sl_value_new_float(0.25f);
  // A float has the same value in every component, so selecting from it gives f back. Each of the
  // two calls adds a reference, which makes three releases necessary.
  EXPECT_EQ(sl_value_new_scalar(f, 2), f);
  EXPECT_EQ(sl_value_new_swizzle(f, 3, 2, 1, 0), f);
  EXPECT_EQ(value_count(f), 3u);
  sl_value_unref(f);
  sl_value_unref(f);
  sl_value_unref(f);
  EXPECT_EQ(value_count(r), 1u);
  sl_value_unref(r);
}

TEST(CompilerValue, WrapperSimplification) {
  sl_value_struct *r1 = sl_value_new_reg(1);

  // All four selectors equal: a scalar.
  sl_value_struct *s = sl_value_new_swizzle(r1, 2, 2, 2, 2);
  ASSERT_EQ(sl_value_kind_of(s), SL_VALUE_SCALAR);
  EXPECT_EQ(s->wrap.arg, 2u);
  // The wrapper also records the number of the register at its base.
  EXPECT_EQ(s->wrap.reg, 1);
  // A scalar of a scalar is the scalar.
  EXPECT_EQ(sl_value_new_scalar(s, 0), s);
  sl_value_unref(s);
  sl_value_unref(s);

  // A swizzle of a swizzle composes the selectors.
  sl_value_struct *a = sl_value_new_swizzle(r1, 3, 2, 1, 0);
  // Each outer selector indexes the inner ones. With a = 3, 2, 1, 0 and outer 1, 1, 0, 3 the
  // result is a[1], a[1], a[0], a[3] = 2, 2, 3, 0, applied to r1 directly.
  sl_value_struct *b = sl_value_new_swizzle(a, 1, 1, 0, 3);
  ASSERT_EQ(sl_value_kind_of(b), SL_VALUE_SWIZZLE);
  EXPECT_EQ(b->swz.base, r1);
  EXPECT_EQ(b->swz.sel[0], 2);
  EXPECT_EQ(b->swz.sel[1], 2);
  EXPECT_EQ(b->swz.sel[2], 3);
  EXPECT_EQ(b->swz.sel[3], 0);
  // A scalar of a swizzle selects through it.
  sl_value_struct *c = sl_value_new_scalar(a, 0);
  ASSERT_EQ(sl_value_kind_of(c), SL_VALUE_SCALAR);
  EXPECT_EQ(c->wrap.arg, 3u);
  EXPECT_EQ(c->wrap.base, r1);
  sl_value_unref(a);
  sl_value_unref(b);
  sl_value_unref(c);

  // A mask of a mask intersects and keeps the inner base.
  sl_value_struct *m1 = sl_value_new_mask(r1, 0x7);
  sl_value_struct *m2 = sl_value_new_mask(m1, 0xC);
  ASSERT_EQ(sl_value_kind_of(m2), SL_VALUE_MASK);
  // 0x7 & 0xC leaves 0x4, the z component alone.
  EXPECT_EQ(m2->wrap.arg, 0x4u);
  EXPECT_EQ(m2->wrap.base, r1);
  sl_value_unref(m1);
  sl_value_unref(m2);

  // Constants fold through wrappers.
  sl_value_struct *f4 = sl_value_new_float4(1, 2, 3, 4);
  sl_value_struct *z = sl_value_new_scalar(f4, 2);
  ASSERT_EQ(sl_value_kind_of(z), SL_VALUE_FLOAT);
  EXPECT_EQ(z->f, 3.0f);
  sl_value_struct *rev = sl_value_new_swizzle(f4, 3, 2, 1, 0);
  ASSERT_EQ(sl_value_kind_of(rev), SL_VALUE_FLOAT4);
  EXPECT_EQ(rev->f4[0], 4.0f);
  sl_value_struct *neg = sl_value_new_negate(f4);
  ASSERT_EQ(sl_value_kind_of(neg), SL_VALUE_FLOAT4);
  EXPECT_EQ(neg->f4[1], -2.0f);
  // Both the argument and the result are static cells, so nothing has to be released here.
  EXPECT_EQ(sl_value_new_negate(sl_value_new_float(1.0f)), sl_value_new_float(-1.0f));
  sl_value_unref(z);
  sl_value_unref(rev);
  sl_value_unref(neg);
  sl_value_unref(f4);

  // A negate of a negate is the base.
  sl_value_struct *n1 = sl_value_new_negate(r1);
  EXPECT_EQ(sl_value_new_negate(n1), r1);
  sl_value_unref(n1);
}

TEST(CompilerValue, SwizzleOfNegateIsNegateOfSwizzle) {
  sl_value_struct *r = sl_value_new_reg(5);
  sl_value_struct *neg = sl_value_new_negate(r);
  sl_value_struct *v = sl_value_new_swizzle(neg, 1, 0, 3, 2);
  // The new chain must not depend on the caller's negate, so it is released before the chain is
  // examined.
  sl_value_unref(neg);
  ASSERT_EQ(sl_value_kind_of(v), SL_VALUE_NEGATE);
  // The register number is carried up through the swizzle to the outer negate.
  EXPECT_EQ(v->wrap.reg, 5);
  sl_value_struct *inner = v->wrap.base;
  ASSERT_EQ(sl_value_kind_of(inner), SL_VALUE_SWIZZLE);
  EXPECT_EQ(inner->swz.base, r);
  // Only v refers to the inner swizzle, so releasing v is enough to free it.
  EXPECT_EQ(value_count(inner), 1u);
  EXPECT_EQ(sl_value_base(v), r);
  // sl_value_is_a looks at the whole chain: the swizzle and the register below the negate both
  // match, while a mask, which the chain lacks, does not.
  EXPECT_TRUE(sl_value_is_a(v, SL_VALUE_SWIZZLE));
  EXPECT_TRUE(sl_value_is_a(v, SL_VALUE_REG));
  EXPECT_FALSE(sl_value_is_a(v, SL_VALUE_MASK));
  // Releasing the last reference frees both wrappers; the static register
  // cell at the bottom stays.
  sl_value_unref(v);
  EXPECT_TRUE(sl_value_static_p(r));
  EXPECT_EQ(r->num, 5);
}

TEST(CompilerValue, RefOfStaticAndNull) {
  EXPECT_EQ(sl_value_ref(nullptr), nullptr);
  sl_value_unref(nullptr);
  sl_value_struct *r = sl_value_new_reg(0);
  EXPECT_EQ(sl_value_ref(r), r);
  sl_value_unref(r);
  EXPECT_TRUE(sl_value_static_p(r));
}

TEST(CompilerValue, BaseSubstitutionRebuildsTheChain) {
  sl_value_struct *r = sl_value_new_reg(2);
  sl_value_struct *sw = sl_value_new_swizzle(r, 1, 0, 0, 0);
  sl_value_struct *neg = sl_value_new_negate(sw);
  sl_value_struct *p = sl_value_new_numbered(SL_VALUE_PARAM_SLOT, 3);
  sl_value_struct *out = sl_value_base_subst(neg, p);
  ASSERT_EQ(sl_value_kind_of(out), SL_VALUE_NEGATE);
  ASSERT_EQ(sl_value_kind_of(out->wrap.base), SL_VALUE_SWIZZLE);
  EXPECT_EQ(out->wrap.base->swz.base, p);
  // -1 marks a base that is not a register; p is a parameter slot, so its number 3 does not appear
  // here.
  EXPECT_EQ(out->wrap.reg, -1);
  sl_value_unref(out);
  // Substituting a constant simplifies.
  sl_value_struct *f4 = sl_value_new_float4(1, 2, 3, 4);
  // The swizzle 1, 0, 0, 0 turns (1, 2, 3, 4) into (2, 1, 1, 1), and the negate then gives (-2,
  // -1, -1, -1).
  out = sl_value_base_subst(neg, f4);
  ASSERT_EQ(sl_value_kind_of(out), SL_VALUE_FLOAT4);
  EXPECT_EQ(out->f4[0], -2.0f);
  EXPECT_EQ(out->f4[1], -1.0f);
  sl_value_unref(out);
  // A value without wrappers gives the new base.
  out = sl_value_base_subst(r, p);
  EXPECT_EQ(out, p);
  // One reference is the test's own and one belongs to out. The count is exact only because the
  // first chain built on p has already been released.
  EXPECT_EQ(value_count(p), 2u);
  sl_value_unref(out);
  sl_value_unref(f4);
  sl_value_unref(p);
  sl_value_unref(neg);
  sl_value_unref(sw);
}

TEST(CompilerValue, Compare) {
  // sl_value_compare returns 0 for equal values. An undefined value does not even equal itself,
  // and neither does a NaN below.
  sl_value_struct *undef = sl_value_new_undef();
  EXPECT_NE(sl_value_compare(undef, undef), 0);
  sl_value_struct *t0 = sl_value_new_texture(3, 0);
  sl_value_struct *t2 = sl_value_new_texture(3, 2);
  sl_value_struct *t5 = sl_value_new_texture(3, 5);
  sl_value_struct *u = sl_value_new_texture(4, 2);
  // A second argument of 0 matches 2 in either order, while 2 and 5 stay different. Values that
  // compare equal must hash alike, so the hash of a texture cannot tell 0 from 2.
  EXPECT_EQ(sl_value_compare(t0, t2), 0);
  EXPECT_EQ(sl_value_compare(t2, t0), 0);
  EXPECT_NE(sl_value_compare(t2, t5), 0);
  EXPECT_NE(sl_value_compare(t2, u), 0);
  EXPECT_EQ(sl_value_hash(t0), sl_value_hash(t2));

  sl_value_struct *nan = sl_value_new_float(NAN);
  EXPECT_NE(sl_value_compare(nan, nan), 0);
  sl_value_struct *h1 = sl_value_new_float(0.5f), *h2 = sl_value_new_float(0.5f);
  EXPECT_EQ(sl_value_compare(h1, h2), 0);
  EXPECT_EQ(sl_value_hash(h1), sl_value_hash(h2));
  EXPECT_NE(sl_value_compare(h1, sl_value_new_reg(0)), 0);
  EXPECT_NE(sl_value_compare(nullptr, h1), 0);

  sl_value_struct *l1 = sl_value_new_literal("2D"), *l2 = sl_value_new_literal("2D");
  sl_value_struct *l3 = sl_value_new_literal("3D");
  EXPECT_EQ(sl_value_compare(l1, l2), 0);
  EXPECT_EQ(sl_value_hash(l1), sl_value_hash(l2));
  EXPECT_NE(sl_value_compare(l1, l3), 0);

  // Register 70 is past the static range, so big and big2 are separate cells. The swizzles over
  // them are equal only if the comparison follows the bases by content instead of by pointer.
  sl_value_struct *big = sl_value_new_reg(70);
  sl_value_struct *a = sl_value_new_swizzle(big, 1, 2, 3, 0);
  sl_value_struct *big2 = sl_value_new_reg(70);
  sl_value_struct *b = sl_value_new_swizzle(big2, 1, 2, 3, 0);
  sl_value_struct *c = sl_value_new_swizzle(big, 1, 2, 0, 3);
  EXPECT_EQ(sl_value_compare(a, b), 0);
  EXPECT_EQ(sl_value_hash(a), sl_value_hash(b));
  EXPECT_NE(sl_value_compare(a, c), 0);

  sl_value_struct *f4a = sl_value_new_float4(1, 2, 3, 4), *f4b = sl_value_new_float4(1, 2, 3, 4);
  EXPECT_EQ(sl_value_compare(f4a, f4b), 0);
  EXPECT_EQ(sl_value_hash(f4a), sl_value_hash(f4b));
  sl_value_struct *q1 = sl_value_new_uint4(1, 2, 3, 4), *q2 = sl_value_new_uint4(1, 2, 3, 5);
  EXPECT_NE(sl_value_compare(q1, q2), 0);

  for (sl_value_struct *v : {t0, t2, t5, u, nan, h1, h2, l1, l2, l3, big, big2, a, b, c, f4a, f4b, q1, q2})
    sl_value_unref(v);
}

TEST(CompilerValue, Names) {
  EXPECT_STREQ(sl_value_attrib_name(41), "attrib.unknown");
  EXPECT_STREQ(sl_value_attrib_name(40), "fragment.color");
  EXPECT_STREQ(sl_value_attrib_name(21), "fragment.texcoord[0]");
  EXPECT_STREQ(sl_value_attrib_name(-1), "attrib.unknown");
  EXPECT_STREQ(sl_value_output_name(1), "result.color");
  EXPECT_STREQ(sl_value_output_name(23), "result.unknown");
  EXPECT_STREQ(sl_value_param_name(7), "state.matrix.texture[0].row[3]");
  EXPECT_STREQ(sl_value_param_name(8), "param.unknown");
  EXPECT_STREQ(sl_value_type_name(SL_VALUE_SWIZZLE), "swizzle");
  EXPECT_STREQ(sl_value_type_name(23), "unknown");

  // The lookup ignores case. It gives 37 although 40 prints the same name, so going from number to
  // name and back need not return the same number.
  sl_value_struct *c = sl_value_new_attrib_by_name("FRAGMENT.COLOR");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->num, 37);
  EXPECT_EQ(sl_value_new_attrib_by_name("fragment.bogus"), nullptr);
  // A name without an index is accepted and gives output 6.
  sl_value_struct *t = sl_value_new_output_by_name("result.texcoord");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->num, 6);
  sl_value_struct *m = sl_value_new_param_by_name("state.matrix.mvp.row[2]");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->num, 2);
}

TEST(CompilerValue, CountsAreAtomicAcrossThreads) {
  sl_value_struct *shared = sl_value_new_float4(1, 2, 3, 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([shared] {
      // Each thread adds and drops 20000 references to the shared value, 80000 pairs in total,
      // while building negates over a static register. With plain increments some updates could be
      // lost, and the final count would not be 1.
      for (int n = 0; n < 20000; n++) {
        sl_value_struct *w = sl_value_new_negate(sl_value_new_reg(0));
        sl_value_struct *r = sl_value_ref(shared);
        sl_value_unref(r);
        sl_value_unref(w);
      }
    });
  // The count is meaningful only after every thread has finished.
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(value_count(shared), 1u);
  sl_value_unref(shared);
}
