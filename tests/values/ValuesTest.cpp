/*
 * Checks the text and colour helpers of Values.h: reading colours and floats, splitting value
 * lists, writing floats, luminance and the black test. Most tests run a table of texts or values
 * through one function and compare exactly, with no tolerance. Colour reading is also compared
 * with StreamReference, a standard stream doing the same job, on random texts from fixed seeds.
 * The tests need no order among themselves, but two depend on process state: one sets errno and
 * clears it again, another requires the numeric locale to be "C" because its expected texts come
 * from snprintf.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "values/Values.h"

namespace tavorin {
namespace {

// NaN compares unequal to itself, so it serves here as an input only; NaN results are checked with
// std::isnan.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Exception type and message together.
template <typename Exception, typename Call>
void ExpectThrowMessage(Call call, const char* message, const std::string& input) {
  // The handler for the expected type must come first, since the std::exception handler would
  // otherwise catch it too. A class derived from the expected type also passes, provided its
  // message matches.
  try {
    call();
    ADD_FAILURE() << "no exception for \"" << input << "\"";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), message) << "input \"" << input << "\"";
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong exception type for \"" << input << "\": " << e.what();
  }
}

// Equality is exact, but -0 equals 0 here, so a lost sign of zero goes unnoticed. The random
// comparisons with a stream compare bytes and do catch it.
void ExpectColor(const ColorRGBA& got, const ColorRGBA& want, const std::string& input) {
  EXPECT_EQ(got.r, want.r) << "r of \"" << input << "\"";
  EXPECT_EQ(got.g, want.g) << "g of \"" << input << "\"";
  EXPECT_EQ(got.b, want.b) << "b of \"" << input << "\"";
  EXPECT_EQ(got.a, want.a) << "a of \"" << input << "\"";
}

struct ColorCase {
  std::string text;
  ColorRGBA want;
};

TEST(ParseColorString, ReadsLikeAStreamOfFloats) {
  // The rule behind the table: drop the first and last byte, read a number, skip one comma if it
  // follows directly, repeat. "[1-2,3]" leaves "1-2,3": 1 is read, no comma follows, -2 is read,
  // the comma is skipped, 3 is read, and the missing fourth component becomes 0.
  const std::vector<ColorCase> cases = {
      {"[0.999,0.999,0.999,1]", {0.999f, 0.999f, 0.999f, 1.0f}},
      {"[0.2, 0.4, 0.6, 1]", {0.2f, 0.4f, 0.6f, 1.0f}},
      {"[1 2 3 4]", {1, 2, 3, 4}},
      {"[\t1,\n2,\r 3,\v\f4]", {1, 2, 3, 4}},
      {"(1,2,3,4)", {1, 2, 3, 4}},
      {"x1,2,3,4y", {1, 2, 3, 4}},  // the outer bytes are never examined
      {"[1,2,3,4,5]", {1, 2, 3, 4}},
      {"[-1,+2,.5,1e1]", {-1, 2, 0.5f, 10}},
      {"[2.5E-1,1E+1,-0,7.]", {0.25f, 10, -0.0f, 7}},
      {"[0001.50,00,0.0,1]", {1.5f, 0, 0, 1}},
      // A blank before a comma ends the list: the comma is met by a read.
      {"[1 ,2,3,4]", {1, 0, 0, 0}},
      {"[1;2;3;4]", {1, 0, 0, 0}},
      {"[1,,2,3]", {1, 0, 0, 0}},
      // A second point or a sign starts the next number.
      {"[1.5.5,1]", {1.5f, 0.5f, 1, 0}},
      {"[1-2,3]", {1, -2, 3, 0}},
      // The exponent must be complete; an overflow ends the list, an
      // underflow reads as its rounded value.
      {"[1e,2,3,4]", {0, 0, 0, 0}},
      {"[2,1e+,3,4]", {2, 0, 0, 0}},
      {"[1,1e60,3,4]", {1, 0, 0, 0}},
      {"[1e-60,2,3,4]", {0, 2, 3, 4}},
      // Forms strtof takes but a stream does not.
      {"[nan,1,1,1]", {0, 0, 0, 0}},
      {"[1,inf,1,1]", {1, 0, 0, 0}},
      {"[0x1p3,1,1,1]", {0, 0, 0, 0}},
  };
  for (const ColorCase& c : cases) {
    // Each text goes in both as a standard string and as a NUL-terminated pointer; without an
    // embedded NUL the two must agree.
    ExpectColor(ParseColorString(c.text), c.want, c.text);
    ExpectColor(ParseColorString(c.text.c_str()), c.want, c.text);
  }
}

TEST(ParseColorString, ComponentsNotReadAreZero) {
  // Dropping the outer bytes explains the short texts: "42" loses both digits, and the single byte
  // of "5" is first and last at once, so nothing remains to read. That gives zeros, not an error;
  // only empty text throws.
  const std::vector<ColorCase> cases = {
      {"[1,2,3]", {1, 2, 3, 0}},
      {"[0.5]", {0.5f, 0, 0, 0}},
      {"[1,2,3,4", {1, 2, 3, 0}},  // loses the "4" with the last byte
      {"1,1,1,1", {0, 0, 0, 0}},   // ",1,1," starts with a comma
      {"[]", {0, 0, 0, 0}},
      {"[", {0, 0, 0, 0}},
      {"5", {0, 0, 0, 0}},
      {"42", {0, 0, 0, 0}},
      {"[abc]", {0, 0, 0, 0}},
      {"[   ]", {0, 0, 0, 0}},
  };
  for (const ColorCase& c : cases) {
    ExpectColor(ParseColorString(c.text), c.want, c.text);
    ExpectColor(ParseColorString(c.text.c_str()), c.want, c.text);
  }
}

// The explicit length 9 keeps the bytes after the NUL in the string. The literal is written in two
// parts because "\03" would be read as one octal escape.
TEST(ParseColorString, StopsAtAnEmbeddedNul) {
  // The standard-string form sees the bytes after the NUL; they are never read.
  const std::string text("[1,2\0" "3,4]", 9);
  ExpectColor(ParseColorString(text), {1, 2, 0, 0}, "[1,2\\0 3,4]");
  // The byte text ends at the NUL, so the "2" is the last byte and dropped.
  ExpectColor(ParseColorString(text.c_str()), {1, 0, 0, 0}, "[1,2");
}

TEST(ParseColorString, LongNumbersAreRead) {
  // The padding zeros leave the values unchanged, except the 30 zeros after the 1, which stand
  // before the point and make it 1e30.
  const std::string text = "[" + std::string(100, '0') + "2.5,0.5" + std::string(200, '0') + ",1" +
                           std::string(30, '0') + "." + std::string(100, '0') + ",4]";
  ExpectColor(ParseColorString(text), {2.5f, 0.5f, 1e30f, 4}, "long numbers");
}

// Number texts of every length up to well past any buffer of the reader,
// with digits that matter at both ends: each is read whole.
TEST(ParseColorString, NumbersOfEveryLengthAreReadWhole) {
  // Starts at 4 because the exponent form has four fixed characters: length 4 gives "0025" and
  // "2.e1". A reader that cut the tail would show it at once, as losing "5" gives 2 instead of 25
  // and losing "e1" gives 2 instead of 20.
  for (std::size_t length = 4; length <= 200; ++length) {
    const std::string padded = std::string(length - 2, '0') + "25";            // 25
    const std::string exponent = "2." + std::string(length - 4, '0') + "e1";   // 20
    SCOPED_TRACE("length " + std::to_string(length));
    ExpectColor(ParseColorString("[" + padded + "," + exponent + ",-" + padded + ",1]"), {25, 20, -25, 1}, padded);
    EXPECT_EQ(ParseFloatString(padded), 25.0f);
    EXPECT_EQ(ParseFloatString(exponent), 20.0f);
  }
}

TEST(ParseColorString, EmptyTextFails) {
  // Both type and message are fixed, so callers that match on the text keep working.
  ExpectThrowMessage<std::out_of_range>([] { ParseColorString(std::string()); }, "invalid string position", "");
  ExpectThrowMessage<std::out_of_range>([] { ParseColorString(""); }, "invalid string position", "");
}

struct FloatCase {
  std::string text;
  float want;
};

TEST(ParseFloatString, TakesTheLongestNumberPrefix) {
  // Unlike in a colour, an unfinished exponent is left unread here: "1e" gives 1, where the colour
  // reader ends its list. Hexadecimal works too: "0x1.8p1" is 1.5 times 2, so 3.
  const std::vector<FloatCase> cases = {
      {"0.75abc", 0.75f},
      {"   2", 2},
      {"\t\n\v\f\r -1.5e2x", -150},
      {"+3", 3},
      {"1,5", 1},
      {"5.", 5},
      {".25", 0.25f},
      {"1e", 1},
      {"1e+", 1},
      {"2E-1 ", 0.2f},
      {"0x1.8p1", 3},
      {"-0X10", -16},
      {"0x", 0},
      {"0xg", 0},
      {"0xinf", 0},  // the "0" only: no hexadecimal digit follows
      {"-0xnan", -0.0f},
      {"inf", kInf},
      {"-INFINITY", -kInf},
      {"Infinit", kInf},
      {"3.4028235e38", FLT_MAX},
      {"1.17549435e-38", FLT_MIN},
      {"0x1p-149", std::numeric_limits<float>::denorm_min()},  // subnormal but exact: no range error
      {"0e-999", 0},
      {"-0", -0.0f},
      {std::string("7\0" "8", 3), 7},
  };
  for (const FloatCase& c : cases) {
    const float got = ParseFloatString(c.text);
    EXPECT_EQ(got, c.want) << "\"" << c.text << "\"";
    // EXPECT_EQ treats -0 and 0 as equal, so the sign is compared separately for cases such as
    // "-0" and "-0xnan".
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << "\"" << c.text << "\"";
  }
  // NaN cannot sit in the table above, because the equality check would fail even on a correct
  // result.
  for (const char* nan : {"nan", "-NaN", "nan(123)x"}) EXPECT_TRUE(std::isnan(ParseFloatString(nan))) << nan;
}

// Small results fail when they are inexact: "0x1.8p-149" is one and a half times the smallest
// subnormal and throws, while the exact "0x1p-149" in the table above is accepted. In a colour,
// "1e-60" reads as 0 instead.
TEST(ParseFloatString, FailsWithTheStofMessages) {
  for (const char* text : {"abc", "", "   ", "+", "-", ".", "+-1", "-+1", "e5", "x1", ",5", "--1"})
    ExpectThrowMessage<std::invalid_argument>([&] { ParseFloatString(text); }, "invalid stof argument", text);
  // Overflow and underflow alike, subnormal results included.
  for (const char* text : {"1e60", "-1e60", "3.5e38", "1e-60", "-1e-50", "1e-40", "0x1.8p-149", "0x1p200", "1e99999"})
    ExpectThrowMessage<std::out_of_range>([&] { ParseFloatString(text); }, "stof argument out of range", text);
}

TEST(ParseFloatString, LeavesErrnoAlone) {
  // EDOM is neither 0 nor ERANGE, so the checks notice both a cleared errno and a range error left
  // behind, on the successful path and the throwing one.
  errno = EDOM;
  EXPECT_EQ(ParseFloatString("1.5"), 1.5f);
  EXPECT_EQ(errno, EDOM);
  EXPECT_THROW(ParseFloatString("1e60"), std::out_of_range);
  EXPECT_EQ(errno, EDOM);
  errno = 0;
}

// The last text is "TRUE" plus a NUL, five bytes in all; a comparison that stopped at the NUL
// would wrongly accept it.
TEST(IsTrueString, OnlyExactlyTRUE) {
  EXPECT_TRUE(IsTrueString("TRUE"));
  for (const std::string& text : {std::string("true"), std::string("True"), std::string("TRUE "), std::string(" TRUE"),
                                 std::string("TRUEX"), std::string("TRU"), std::string(), std::string("1"),
                                 std::string("TRUE\0", 5)})
    EXPECT_FALSE(IsTrueString(text)) << "\"" << text << "\"";
}

// The list counts from 1, so the loop runs from 1 through Size(). Copying into standard strings
// lets whole results be compared at once.
std::vector<std::string> Components(const ZELListValZELUnicodeString& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.Size(); ++i) out.emplace_back(static_cast<const char*>(list[i]));
  return out;
}

// SplitColorText, export 2's split without texts, cuts the same pieces.
TEST(SplitValueList, SplitsAtCommasInsideOneBracketPairAsSplitColorTextDoes) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  // Empty pieces are dropped, so "[,]" gives none. One bracket pair is removed only when both ends
  // are present and something lies between: "[]" stays a piece of its own, and "[[1,2]]" keeps the
  // inner brackets.
  const std::vector<Case> cases = {
      {"[1,2,3,4]", {"1", "2", "3", "4"}},
      {"1,2,3,4", {"1", "2", "3", "4"}},
      {"[0.5]", {"0.5"}},
      {"[]", {"[]"}},
      {"[", {"["}},
      {"[1,2,3,4", {"[1", "2", "3", "4"}},
      {"1,2,3,4]", {"1", "2", "3", "4]"}},
      {"[[1,2]]", {"[1", "2]"}},
      {"[ 1, 2 ]", {" 1", " 2 "}},
      {"[1,,2,]", {"1", "2"}},
      {"[,]", {}},
      {"", {}},
      {"[\xC3\xA9,\xE2\x82\xAC]", {"\xC3\xA9", "\xE2\x82\xAC"}},  // characters, not bytes
      {"[\xC3\xA9]", {"\xC3\xA9"}},
      {"[1,2,3,4,5]", {"1", "2", "3", "4", "5"}},
      {",,1,2,3,,,4,,", {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    ZELListValZELUnicodeString list;
    // An entry already in the list must be gone afterwards: the split replaces the contents and
    // does not append.
    list.Append(ZELUnicodeString("left over"));
    SplitValueList(ZELUnicodeString(c.text), list);
    EXPECT_EQ(Components(list), c.want) << "\"" << c.text << "\"";

    std::string_view pieces[4];
    const int count = SplitColorText(c.text, pieces);
    // The count stops at 5, which means more than four pieces, while the array holds four.
    // "[1,2,3,4,5]" thus returns 5, and the loop below must cap its index at 4.
    EXPECT_EQ(count, static_cast<int>(std::min<std::size_t>(c.want.size(), 5))) << "\"" << c.text << "\"";
    for (int k = 0; k < std::min(count, 4); ++k) EXPECT_EQ(pieces[k], c.want[k]) << "\"" << c.text << "\"";
  }
}

TEST(FormatFloat, WritesSixDecimals) {
  // Some inputs round before formatting: 16777217 is 2^24 + 1, which a float cannot hold, so the
  // literal is already 16777216. A tiny negative value keeps its sign as "-0.000000".
  const std::vector<std::pair<float, std::string>> cases = {
      {0.0f, "0.000000"},
      {-0.0f, "-0.000000"},
      {0.5f, "0.500000"},
      {1.0f, "1.000000"},
      {-1.0f, "-1.000000"},
      {0.98046875f, "0.980469"},
      {0.99999994f, "1.000000"},
      {0.2125f, "0.212500"},
      {1e-7f, "0.000000"},
      {-1e-7f, "-0.000000"},
      {1000.0f, "1000.000000"},
      {16777217.0f, "16777216.000000"},
      {FLT_MAX, "340282346638528859811704183484516925440.000000"},
      {-FLT_MAX, "-340282346638528859811704183484516925440.000000"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.first), c.second) << c.first;
}

TEST(FormatFloat, MatchesPrintfUnderTheCLocale) {
  // snprintf follows the process locale, so under a decimal comma the expected texts would be
  // wrong.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach every exponent, subnormals included, where random values from a
    // range would seldom do so. Infinities and NaNs are skipped.
    const std::uint32_t bits = random();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    // The longest result, -FLT_MAX, takes 47 characters: sign, 39 digits, point and six decimals.
    char want[80];
    std::snprintf(want, sizeof want, "%f", static_cast<double>(value));
    ASSERT_EQ(FormatFloat(value), want) << "bits " << bits;
  }
}

TEST(ColorLuminance, SinglePrecisionInTheGivenOrder) {
  EXPECT_EQ(ColorLuminance({1, 1, 1, 1}), 0.99999994f);  // not 1: each step rounds to float
  EXPECT_EQ(FormatFloat(ColorLuminance({1, 1, 1, 1})), "1.000000");
  EXPECT_EQ(ColorLuminance({1, 0, 0, 1}), 0.2125f);
  EXPECT_EQ(ColorLuminance({0, 1, 0, 1}), 0.7154f);
  EXPECT_EQ(ColorLuminance({0, 0, 1, 1}), 0.0721f);
  EXPECT_EQ(ColorLuminance({0, 0, 0, 1}), 0.0f);
  EXPECT_EQ(ColorLuminance({1, 0, 0, 0}), ColorLuminance({1, 0, 0, 123}));  // alpha unused
  EXPECT_EQ(FormatFloat(ColorLuminance({1, 0, 0, 1})), "0.212500");
  EXPECT_TRUE(std::isnan(ColorLuminance({0, kNaN, 0, 1})));
}

// Every product and sum is rounded to float on its own: a product fused into
// the following sum (where the compiler may use FMA) gives other last bits.
TEST(ColorLuminance, RoundsAfterEveryOperation) {
  // Storing each step in a volatile float forces it to be rounded to single precision and keeps
  // the compiler from fusing a product into a sum. Red and green are added first, then blue;
  // another order could change the last bit.
  const auto rounded = [](ColorRGBA c) {
    volatile float red = c.r * 0.2125f;
    volatile float green = c.g * 0.7154f;
    volatile float t = red + green;
    volatile float blue = c.b * 0.0721f;
    t = t + blue;
    return static_cast<float>(t);
  };
  std::mt19937 random(20261222);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    const ColorRGBA color{unit(random), unit(random), unit(random), 1.0f};
    ASSERT_EQ(ColorLuminance(color), rounded(color)) << color.r << "," << color.g << "," << color.b;
  }
}

TEST(IsBlackColor, ComparesRgbWithZero) {
  // The test is exact, without tolerance: the tiny subnormal 1e-45f is not black. -0 counts as
  // zero, a NaN in r, g or b makes the colour not black, and alpha is ignored.
  const std::vector<std::pair<ColorRGBA, bool>> cases = {
      {{0, 0, 0, 1}, true},
      {{0, 0, 0, 0}, true},
      {{0, 0, 0, kNaN}, true},
      {{-0.0f, 0, -0.0f, 1}, true},
      {{kNaN, 0, 0, 1}, false},
      {{0, kNaN, 0, 1}, false},
      {{0, 0, kNaN, 1}, false},
      {{0, 1e-45f, 0, 1}, false},
      {{0, 0, -1, 1}, false},
      {{1, 0, 0, 1}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsBlackColor(c.first), c.second) << c.first.r << "," << c.first.g << "," << c.first.b << "," << c.first.a;
  EXPECT_TRUE(IsBlackColor(ParseColorString("[0,0,0,1]")));
}

}  // namespace
}  // namespace tavorin

namespace tavorin {
namespace {

// The reading loop as the standard stream does it, under the classic locale.
ColorRGBA StreamReference(const std::string& text) {
  // A one-byte text gives an empty stream, as position 1 is then the end of the string. An empty
  // text would throw here, so callers pass at least one byte.
  std::istringstream stream(text.substr(1, text.size() < 2 ? 0 : text.size() - 2));
  stream.imbue(std::locale::classic());
  std::vector<float> numbers;
  float number = 0;
  while (stream >> number) {
    numbers.push_back(number);
    // Only a comma directly after the number is skipped. After "1 ," the blank is seen first, so
    // the comma stays and makes the next read fail, which ends the loop.
    if (stream.peek() == ',') stream.ignore();
  }
  // Cuts extra numbers and fills missing ones with 0, so exactly four remain.
  numbers.resize(4, 0.0f);
  return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

TEST(ParseColorString, AgreesWithAStreamOnMixedTexts) {
  // Repeated characters act as weights: 16 of the 32 are digits, so many texts hold real numbers
  // amid stray signs, commas and exponents.
  const std::string alphabet = "0123456789012345.,,,--++eE  \t[]x";
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text(1 + random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const ColorRGBA want = StreamReference(text);
    const ColorRGBA got = ParseColorString(text);
    // Comparing bytes also tells -0 from 0, which ExpectColor does not.
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
        << "\"" << text << "\": " << got.r << "," << got.g << "," << got.b << "," << got.a << " vs " << want.r << ","
        << want.g << "," << want.b << "," << want.a;
  }
}

TEST(ParseColorString, AgreesWithAStreamOnArbitraryBytes) {
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    std::string text(1 + random() % 16, ' ');
    // About one byte in four comes from the six number characters, the rest from all 256 values,
    // NUL included. Without that share few texts would get past the first read.
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? "0.1,e-"[random() % 6] : random() % 256);
    const ColorRGBA want = StreamReference(text);
    const ColorRGBA got = ParseColorString(text);
    // Only the case number is printed, since the bytes may be unprintable; the fixed seed brings
    // the same text back on the next run.
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "case " << i;
  }
}

}  // namespace
}  // namespace tavorin
