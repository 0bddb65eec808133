/*
 * Checks conversions between text and numbers, and that a copied variant holds a string of its
 * own.
 */
#include <gtest/gtest.h>

#include "com/Variant.h"

TEST(Variant, ConversionsBetweenTextAndNumbers)
{
    com::Variant text(u" 42 ");
    VARIANT n;
    VariantInit(&n);
    ASSERT_EQ(VariantChangeType(&n, &text.Get(), 0, VT_I4), S_OK);
    EXPECT_EQ(n.vt, VT_I4);
    EXPECT_EQ(n.lVal, 42);

    com::Variant number(LONG(-7));
    EXPECT_EQ(number.ToString(), u"-7");

    com::Variant junk(u"4x");
    // The x is left over after the 4, so the whole text is refused.
    EXPECT_EQ(VariantChangeType(&n, &junk.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(n.lVal, 42); // untouched on failure
}

TEST(Variant, CopyOwnsItsOwnText)
{
    com::Variant a(u"text");
    com::Variant b = a;
    // Different pointers let each variant free its own string.
    EXPECT_NE(a.Get().bstrVal, b.Get().bstrVal);
    EXPECT_EQ(b.ToString(), u"text");
}
