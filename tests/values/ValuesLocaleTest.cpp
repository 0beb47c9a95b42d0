#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/CommaLocale.h"
#include "values/Values.h"

namespace tavorin {
namespace {

// Under a decimal-comma locale, numbers are still read and written as under "C".
TEST(ValuesUnderCommaLocale, ReadAndWriteAsUnderC) {
  {
    test::CommaLocale comma;
    TAVORIN_REQUIRE_LOCALE(comma);

    // The locale is really in force: printf, strtof and new streams use the comma.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", 0.5);
    ASSERT_STREQ(printed, "0,500000");
    ASSERT_EQ(std::strtof("0,75", nullptr), 0.75f);
    float streamed = 0;
    std::istringstream stream("0,25");
    stream >> streamed;
    ASSERT_EQ(streamed, 0.25f);

    EXPECT_EQ(FormatFloat(0.5f), "0.500000");
    EXPECT_EQ(FormatFloat(0.98046875f), "0.980469");
    EXPECT_EQ(FormatFloat(-1234.5f), "-1234.500000");

    EXPECT_EQ(ParseFloatString("0.75"), 0.75f);
    EXPECT_EQ(ParseFloatString("0,75"), 0.0f);
    EXPECT_EQ(ParseFloatString("  -2.5e1"), -25.0f);
    EXPECT_THROW(ParseFloatString(",75"), std::invalid_argument);

    const ColorRGBA color = ParseColorString("[0.2,0.4,0.6,1]");
    EXPECT_EQ(color.r, 0.2f);
    EXPECT_EQ(color.g, 0.4f);
    EXPECT_EQ(color.b, 0.6f);
    EXPECT_EQ(color.a, 1.0f);
    // The comma separates numbers; it is never a decimal point.
    const ColorRGBA comma5 = ParseColorString(std::string("[0,5,1,1]"));
    EXPECT_EQ(comma5.r, 0.0f);
    EXPECT_EQ(comma5.g, 5.0f);
    EXPECT_EQ(comma5.b, 1.0f);
    EXPECT_EQ(comma5.a, 1.0f);
  }
  // The guard put the process back.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(std::locale().name(), "C");
}

}  // namespace
}  // namespace tavorin
