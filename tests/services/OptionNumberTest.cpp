// Numbers as settings and session records hold them: JSON integers and reals, strings of digits
// typed into a field, and values of other types, which hold no number.
#include "services/OptionNumber.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Numbers too large or too small for 64 bits are expected to stop at these two ends instead of
// wrapping round.
constexpr qlonglong Most = std::numeric_limits<qlonglong>::max();
constexpr qlonglong Least = std::numeric_limits<qlonglong>::min();

} // namespace

TEST(OptionNumber, ReadsIntegersRealsAndDigitStringsAndNothingElse)
{
    // An empty optional means "no number" and is distinct from 0. Reals lose their fraction
    // towards zero, so 2.7 gives 2 and -2.7 gives -2, but text must be a whole number: "1.5" is
    // refused. A boolean is refused too, although QVariant itself would convert true to 1.
    const struct {
        const char* name;
        QVariant value;
        std::optional<qlonglong> expected;
    } cases[] = {
        {"int", 42, 42},
        {"64-bit integer", qlonglong(777777777777777778), 777777777777777778},
        {"unsigned beyond 64-bit signed", std::numeric_limits<qulonglong>::max(), Most},
        {"real", 2.7, 2},
        {"negative real", -2.7, -2},
        {"huge real", 1e300, Most},
        {"huge negative real", -1e300, Least},
        {"not a number", std::nan(""), std::nullopt},
        {"digits", "7777777", 7777777},
        {"digits with blanks", " 12 \t", 12},
        {"signed digits", "-3", -3},
        {"plus sign", "+5", 5},
        {"digits beyond 64 bits", "99999999999999999999999", Most},
        {"negative digits beyond 64 bits", "-99999999999999999999999", Least},
        {"digits as bytes", QByteArray("64"), 64},
        {"word", "often", std::nullopt},
        {"digits and a unit", "12s", std::nullopt},
        {"decimal text", "1.5", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"empty text", "", std::nullopt},
        {"boolean", true, std::nullopt},
        {"list", QVariantList{60}, std::nullopt},
        {"object", QVariantMap{{"seconds", 60}}, std::nullopt},
        {"null", QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optionNumber(c.value), c.expected) << c.name;
}

TEST(OptionNumber, BoundedMovesNumbersIntoRangeAndGivesTheFallbackForOthers)
{
    // The arguments are the value, the lowest and highest result, and the fallback. A number
    // outside the range moves to the nearer end: "7777777" gives 100 and -5 gives 0, not the
    // fallback 7.
    EXPECT_EQ(boundedOption("50", 0, 100, 7), 50);
    EXPECT_EQ(boundedOption("7777777", 0, 100, 7), 100);
    EXPECT_EQ(boundedOption(qlonglong(777777777777777778), 0, 100, 7), 100);
    EXPECT_EQ(boundedOption(-5, 0, 100, 7), 0);
    EXPECT_EQ(boundedOption("-99999999999999999999999", 0, 100, 7), 0);
    // The fallback is only for values that hold no number, such as a word or a boolean.
    EXPECT_EQ(boundedOption("soon", 0, 100, 7), 7);
    EXPECT_EQ(boundedOption(false, 0, 100, 7), 7);
}
