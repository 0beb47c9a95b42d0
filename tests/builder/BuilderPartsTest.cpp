// Internal pieces of export 2: first-entry lookup and the numeric-locale guard.

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

#include "builder/Builder.h"
#include "common/CommaLocale.h"

namespace tavorin {
namespace {

TEST(IndexOfName, FirstExactEntryOneBased) {
  ZELListValZELUnicodeString list;
  EXPECT_EQ(IndexOfName(list, "Albedo"), -1);
  EXPECT_EQ(IndexOfName(list, ""), -1);
  for (const char* name : {"Albedo", "Ior", "", "Ior", "Ümlaut"}) list.Append(name);
  struct Case {
    const char* name;
    int position;
  };
  const Case cases[] = {{"Albedo", 1}, {"Ior", 2}, {"", 3}, {"Ümlaut", 5},
                        {"albedo", -1}, {"Ior ", -1}, {"Io", -1}, {"Metallic", -1}};
  for (const Case& c : cases) EXPECT_EQ(IndexOfName(list, c.name), c.position) << "'" << c.name << "'";
}

TEST(ScopedClassicNumericLocale, SwitchesToCAndRestoresAlsoOnException) {
  test::CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(before, "C");
  try {
    ScopedClassicNumericLocale classic;
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
}

}  // namespace
}  // namespace tavorin
