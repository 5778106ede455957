/*
 * Checks how changefloattozeugnistext turns a numeric mark into the German grade word of a report.
 * One test runs a fixed table of marks and words; another works out the boundaries 0.5 to 6.5
 * itself and asks on both sides of each. A last test looks at a single character, so that a
 * wrongly decoded text would show.
 */
#include "report-cards/core/tavikzeugnisproc.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using tavikzeugnis::changefloattozeugnistext;

namespace {

struct Case {
    double mark;
    const char* text;
};

// Every boundary, the doubles right beside it, and the marks outside the scale.
const Case kCases[] = {
    {0.0, "---"},
    {-0.0, "---"},
    {0.49999999999999994, "---"},
    {0.5, "sehr gut"},
    {1.0, "sehr gut"},
    {1.4999999999999998, "sehr gut"},
    {1.5, "gut"},
    {2.0, "gut"},
    {2.4999, "gut"},
    {2.4999999999999996, "gut"},
    {2.5, "befriedigend"},
    {3.0, "befriedigend"},
    {3.4999999999999996, "befriedigend"},
    {3.5, "ausreichend"},
    {4.0, "ausreichend"},
    {4.5, "mangelhaft"},
    {5.0, "mangelhaft"},
    {5.499999999999999, "mangelhaft"},
    {5.5, "ungenügend"},
    {6.0, "ungenügend"},
    {6.49, "ungenügend"},
    {6.499999999999999, "ungenügend"},
    {6.5, "---"},
    {7.0, "---"},
    {-0.4, "---"},
    {-0.6, "---"},
    {-3.0, "---"},
    {1e300, "---"},
    {-1e300, "---"},
    {std::numeric_limits<double>::infinity(), "---"},
    {std::numeric_limits<double>::quiet_NaN(), "---"},
    {std::numeric_limits<double>::denorm_min(), "---"},
};

TEST(ZeugnisGradeText, EveryBoundaryBelongsToTheWorseMark) {
    for (const Case& c : kCases)
        EXPECT_EQ(changefloattozeugnistext(c.mark), QString::fromUtf8(c.text)) << "mark " << c.mark;
}

TEST(ZeugnisGradeText, NeighboursOfEachBoundaryFallOnBothSides) {
    // The word below boundary i stands at index i and the word from it on at i + 1, so eight
    // entries cover seven boundaries: for i = 1, just under 1.5 gives "sehr gut" and 1.5 itself
    // "gut".
    const char* const words[] = {"---",         "sehr gut",   "gut",        "befriedigend",
                                 "ausreichend", "mangelhaft", "ungenügend", "---"};
    for (int i = 0; i <= 6; ++i) {
        const double boundary = i + 0.5;
        EXPECT_EQ(changefloattozeugnistext(std::nextafter(boundary, 0.0)), QString::fromUtf8(words[i]))
            << "below " << boundary;
        EXPECT_EQ(changefloattozeugnistext(boundary), QString::fromUtf8(words[i + 1])) << "at " << boundary;
    }
}

TEST(ZeugnisGradeText, UngenuegendCarriesTheUmlaut) {
    // Index 5 is the sixth character of "ungenügend"; UTF-8 bytes read as Latin-1 would put U+00C3
    // there.
    EXPECT_EQ(changefloattozeugnistext(6).at(5), QChar(0x00FC));
}

} // namespace
