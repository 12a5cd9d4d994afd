/*
 * Checks the date type by building moments from fields, turning them to text and back, shifting
 * them by seconds and reading the current time. Building and parsing both give an optional, which
 * is empty when the input names no real moment. The fixed clock belongs to the engine, so the test
 * of it needs one alive.
 */
#include "platform/time/DateTime.hpp"

#include "platform/scene/Engine.hpp"

#include <gtest/gtest.h>

namespace ih::test {
namespace {

TEST(DateTimeTest, TextRoundTrips) {
    struct Case {
        int y, mo, d, h, mi, s;
        const char* text;
    } cases[] = {{2024, 3, 9, 14, 5, 7, "03/09/2024 14:05:07"},
                 {1, 1, 1, 0, 0, 0, "01/01/0001 00:00:00"},
                 {2024, 2, 29, 23, 59, 59, "02/29/2024 23:59:59"},
                 {9999, 12, 31, 12, 0, 0, "12/31/9999 12:00:00"},
                 {1970, 1, 1, 0, 0, 0, "01/01/1970 00:00:00"}};
    // The cases include both ends of the year range, a leap day and midnight. Each is checked in
    // both directions, so a mistake shared by writing and parsing would still show in the text.
    for (const Case& c : cases) {
        auto d = DateTime::FromFields(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->ToText(), c.text);
        EXPECT_EQ(DateTime::Parse(c.text), d) << c.text;
        EXPECT_EQ(d->Year(), c.y);
        EXPECT_EQ(d->Month(), c.mo);
        EXPECT_EQ(d->Day(), c.d);
        EXPECT_EQ(d->Hour(), c.h);
        EXPECT_EQ(d->Minute(), c.mi);
        EXPECT_EQ(d->Second(), c.s);
    }
    // Parsing is looser than writing: single digits and outer spaces are accepted, though ToText
    // pads to two digits.
    EXPECT_EQ(DateTime::Parse("3/9/2024 4:05:07"), DateTime::FromFields(2024, 3, 9, 4, 5, 7));
    EXPECT_EQ(DateTime::Parse(" 03/09/2024 14:05:07 "), DateTime::FromFields(2024, 3, 9, 14, 5, 7));
}

// Most entries are one step away from valid text: 2023 has no 29 February, hours end at 23, and
// the year needs four digits.
TEST(DateTimeTest, TextThatNamesNoMomentIsRefused) {
    for (const char* text : {"", "garbage", "02/29/2023 10:00:00", "13/01/2024 10:00:00",
                             "00/10/2024 10:00:00", "04/31/2024 10:00:00", "01/01/2024 24:00:00",
                             "01/01/2024 10:60:00", "01/01/2024 10:00:60", "01/01/24 10:00:00",
                             "01/01/2024 10:00", "01/01/2024 10:00:00 PM", "2024-01-01 10:00:00",
                             "01/01/2024T10:00:00", "-1/01/2024 10:00:00", "001/01/2024 10:00:00"})
        EXPECT_FALSE(DateTime::Parse(text)) << text;
}

TEST(DateTimeTest, ArithmeticAndOrder) {
    const DateTime a = *DateTime::FromFields(2023, 12, 31, 23, 59, 30);
    const DateTime b = a.AddSeconds(45);
    // 23:59:30 plus 45 seconds is 15 seconds past midnight, which carries through day, month and
    // year.
    EXPECT_EQ(b.ToText(), "01/01/2024 00:00:15");
    EXPECT_DOUBLE_EQ(b.SecondsSince(a), 45.0);
    EXPECT_DOUBLE_EQ(a.SecondsSince(b), -45.0);
    EXPECT_LT(a, b);
    EXPECT_EQ(a.AddSeconds(0.25).Millisecond(), 250);
    EXPECT_EQ(DateTime::FromFields(2024, 1, 1)->AddSeconds(-1).ToText(), "12/31/2023 23:59:59");
}

TEST(DateTimeTest, NowIsTheLocalClockUnlessFixed) {
    Engine engine(EngineConfig{1});  // a fixed clock is the engine's
    const DateTime before = DateTime::Now();
    EXPECT_GE(before.Year(), 2024);
    const DateTime fixed = *DateTime::FromFields(2030, 6, 1, 8, 30, 0);
    DateTime::SetNowForTests(fixed);
    EXPECT_EQ(DateTime::Now(), fixed);
    // An empty optional hands the time back to the running clock.
    DateTime::SetNowForTests(std::nullopt);
    EXPECT_GE(DateTime::Now(), before);
}

}  // namespace
}  // namespace ih::test
