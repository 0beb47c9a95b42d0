/*
 * Checks the text classes of the host interface: the Unicode string and its characters, the
 * tokenizer, the plain char string and the list of strings. Most tests walk a table of inputs with
 * the results they must give, and turn each result into a std::string before comparing. The rules
 * they pin down are that text is UTF-8 counted in characters, that objects own their bytes, and
 * that list positions start at 1. Number reading depends on the process-wide numeric locale, so
 * the test that changes it works under a scoped locale object.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZELListValZELUnicodeString.h"
#include "ZELString.h"
#include "ZELToken.h"
#include "ZELUnicodeChar.h"
#include "ZELUnicodeString.h"
#include "common/CommaLocale.h"

namespace {

// Copies the bytes out, so the result stays valid after a temporary argument is gone and
// comparisons look at contents instead of pointers.
std::string Text(const ZELUnicodeString& s) { return static_cast<const char*>(s); }

// Compare answers the opposite way to strcmp: a positive value means equal and 0 means different.
// No case, blank or Unicode normalization is applied.
TEST(ZELUnicodeString, CompareIsByteEquality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"wood", "wood", true},
      {"", "", true},
      {"wood", "Wood", false},
      {"wood", "woo", false},
      {"wood", "wood ", false},
      {"\xC3\xA9", "e\xCC\x81", false},  // composed and decomposed e-acute: bytes differ
      {"\xC3\xA9", "\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    const int result = ZELUnicodeString(c.a).Compare(ZELUnicodeString(c.b));
    EXPECT_EQ(result > 0, c.equal) << "\"" << c.a << "\" vs \"" << c.b << "\"";
    // A difference must read as 0, never as a negative value, so callers can test the result as a
    // plain truth value.
    EXPECT_GE(result, 0);
  }
}

// Length and indexing go by decoded code point. When a sequence is malformed, only its first byte
// becomes a character and decoding resumes at the next byte, so the surrogate ED A0 80 counts as
// three characters, not one.
TEST(ZELUnicodeString, CharactersAreCodePoints) {
  struct Case {
    const char* text;
    std::vector<char32_t> characters;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"[1]", {U'[', U'1', U']'}},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", {0xE9, 0x20AC, 0x1D11E}},  // 2-, 3- and 4-byte forms
      // Bytes that begin no well-formed sequence are characters of their own.
      {"\xFF" "a", {0xFF, U'a'}},
      {"\xC3(", {0xC3, U'('}},               // lead byte without its continuation
      {"\xC0\xAF", {0xC0, 0xAF}},            // overlong form
      {"\xED\xA0\x80", {0xED, 0xA0, 0x80}},  // encoded surrogate
      {"a\xE2\x82", {U'a', 0xE2, 0x82}},     // cut short at the end
      {"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const ZELUnicodeString text(c.text);
    const int n = text.GetLengthInChar();
    // Stops the test on a wrong length, because the loop below uses n to index the expected
    // characters and would run past their end.
    ASSERT_EQ(n, static_cast<int>(c.characters.size())) << "\"" << c.text << "\"";
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(text[i].CodePoint(), c.characters[static_cast<std::size_t>(i)]) << "\"" << c.text << "\" at " << i;
    // Outside 0..n-1: U+0000, never a read past the text.
    EXPECT_EQ(text[n].CodePoint(), U'\0');
    EXPECT_EQ(text[-1].CodePoint(), U'\0');
    EXPECT_EQ(text[n + 100].CodePoint(), U'\0');
  }
}

// The start counts from 0 and both arguments are in characters. A range past the end is cut to the
// text, and a negative length gives the empty text.
TEST(ZELUnicodeString, SubStringCountsCharacters) {
  struct Case {
    const char* text;
    int start;
    int length;
    const char* want;
  };
  // In the row "abc", -2, 2 the start is raised to 0 while the length stays 2, giving "ab".
  // Clipping the range -2..-1 instead would give nothing.
  const std::vector<Case> cases = {
      {"[1,2,3,4]", 1, 7, "1,2,3,4"},
      {"[\xC3\xA9,\xE2\x82\xAC]", 1, 3, "\xC3\xA9,\xE2\x82\xAC"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", 1, 1, "\xE2\x82\xAC"},
      {"abc", 0, 3, "abc"},
      {"abc", 2, 100, "c"},
      {"abc", 3, 1, ""},
      {"abc", 50, 2, ""},
      {"abc", -2, 2, "ab"},
      {"abc", 1, -1, ""},
      {"", 0, 5, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(ZELUnicodeString(c.text).SubString(c.start, c.length)), c.want)
        << "\"" << c.text << "\" (" << c.start << ", " << c.length << ")";
}

// Construction, copying and assignment must each duplicate the bytes, and a null pointer must
// construct the empty text.
TEST(ZELUnicodeString, CopiesOwnTheirText) {
  std::string source = "[1,1,0,1]";
  ZELUnicodeString text(source.c_str());
  // Had the text only kept the pointer, the copies made below would read "[9,1,0,1]".
  source[1] = '9';
  ZELUnicodeString copy(text);
  ZELUnicodeString assigned("x");
  assigned = copy;
  // Replaces the original after both copies exist, which would show any storage they still share
  // with it.
  text = ZELUnicodeString("other");
  EXPECT_EQ(Text(copy), "[1,1,0,1]");
  EXPECT_EQ(Text(assigned), "[1,1,0,1]");
  EXPECT_EQ(Text(ZELUnicodeString(nullptr)), "");
}

// The result is 1 if a number was read and 0 if not, and on 0 the variable keeps its old value.
// Leading blanks are skipped and anything after the number is ignored, so "1,5" reads as 1 where
// the decimal separator is a point.
TEST(ZELUnicodeString, ConvertToNumReadsAFirstNumber) {
  struct DoubleCase {
    const char* text;
    int converted;
    double want;
  };
  const std::vector<DoubleCase> doubles = {
      {"1.5", 1, 1.5},       {"  -2e3x", 1, -2000},  {"0.8", 1, 0.8},
      {"1,5", 1, 1},         {"abc", 0, 7},          {"", 0, 7},
      {".", 0, 7},
  };
  for (const DoubleCase& c : doubles) {
    double value = 7;  // callers preset a default
    EXPECT_EQ(ZELUnicodeString(c.text).ConvertToNum(&value, "%le"), c.converted) << c.text;
    EXPECT_EQ(value, c.want) << c.text;
  }
  struct IntCase {
    const char* text;
    int converted;
    int want;
  };
  // 2147483647 is the largest 32-bit int and is accepted. One more is refused instead of wrapping,
  // so the preset 9 stays. "1.9" stops at the point and gives 1.
  const std::vector<IntCase> ints = {
      {"6", 1, 6},   {" -7z", 1, -7}, {"1.9", 1, 1}, {"2147483647", 1, 2147483647},
      {"x1", 0, 9},  {"", 0, 9},      {"2147483648", 0, 9}, {"-99999999999", 0, 9},
  };
  for (const IntCase& c : ints) {
    int value = 9;
    EXPECT_EQ(ZELUnicodeString(c.text).ConvertToNum(&value, "%d"), c.converted) << c.text;
    EXPECT_EQ(value, c.want) << c.text;
  }
}

// ConvertToNum follows the process's numeric locale; its callers set "C".
TEST(ZELUnicodeString, ConvertToNumFollowsTheProcessLocale) {
  tavorin::test::CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  double value = 0;
  // With a comma as decimal separator "1,5" is read whole, while "2.5" below stops at the point
  // and gives 2.
  ZELUnicodeString("1,5").ConvertToNum(&value, "%le");
  EXPECT_EQ(value, 1.5);
  ZELUnicodeString("2.5").ConvertToNum(&value, "%le");
  EXPECT_EQ(value, 2.0);

  // Passing null only queries the locale. The name has to be copied before the switch to "C",
  // since a later setlocale call may overwrite the returned buffer.
  ZELString saved(std::setlocale(LC_NUMERIC, nullptr));
  std::setlocale(LC_NUMERIC, "C");
  ZELUnicodeString("2.5").ConvertToNum(&value, "%le");
  EXPECT_EQ(value, 2.5);
  // The saved name outlives setlocale's own buffer.
  ASSERT_NE(std::setlocale(LC_NUMERIC, saved.ConvertToChar()), nullptr);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), saved.ConvertToChar());
  // Reading 3.25 instead of 3 proves that the comma locale is back in force, not just its name.
  ZELUnicodeString("3,25").ConvertToNum(&value, "%le");
  EXPECT_EQ(value, 3.25);
}

// The accented letter takes two bytes but one position, so the closing bracket is at index 2
// although it is byte 3.
TEST(ZELUnicodeChar, ComparesCodePoints) {
  const ZELUnicodeString text("[\xC3\xA9]");
  EXPECT_TRUE(text[0] == ZELUnicodeChar('['));
  EXPECT_TRUE(text[2] == ZELUnicodeChar(']'));
  EXPECT_FALSE(text[0] == ZELUnicodeChar(']'));
  EXPECT_TRUE(text[1] == ZELUnicodeChar(U'\u00E9'));
  EXPECT_TRUE(ZELUnicodeChar('a') != ZELUnicodeChar('b'));
}

// Collects the pieces until an empty one arrives. That works as the end mark because the tokenizer
// never returns an empty piece from between separators.
std::vector<std::string> Pieces(const char* text, const char* separators) {
  ZELToken token(ZELUnicodeString(text), 0);
  std::vector<std::string> out;
  for (ZELUnicodeString piece = token.GetNextToken(separators, nullptr); piece.GetLengthInChar() > 0;
       piece = token.GetNextToken(separators, nullptr))
    out.push_back(Text(piece));
  // Exhausted: every further call gives the empty text.
  EXPECT_EQ(Text(token.GetNextToken(separators, nullptr)), "");
  EXPECT_EQ(Text(token.GetNextToken(separators, nullptr)), "");
  return out;
}

// Separators form a set of single characters, so ",;" cuts at either one, and a run of them counts
// as one cut. With an empty or null set the whole text is one piece.
TEST(ZELToken, CutsAsStrtokDoes) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"1,2,3,4", ",", {"1", "2", "3", "4"}},
      {",,1,,2,,", ",", {"1", "2"}},  // no empty pieces
      {",,,", ",", {}},
      {"", ",", {}},
      {" 1 , 2 ", ",", {" 1 ", " 2 "}},  // blanks are kept
      {"a;b,c", ",;", {"a", "b", "c"}},
      {"a,b", "", {"a,b"}},
      {"a,b", nullptr, {"a,b"}},
      {"\xC3\xA9,\xE2\x82\xAC", ",", {"\xC3\xA9", "\xE2\x82\xAC"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pieces(c.text, c.separators), c.want) << "\"" << c.text << "\" by \"" << (c.separators ? c.separators : "null") << "\"";
}

// The token keeps its position between calls and applies the separators only to what is left:
// after "a" the rest is "b;c d", which ";" cuts into "b" and "c d". The last "," finds no match in
// "d" and returns it whole.
TEST(ZELToken, EachCallMayNameOtherSeparators) {
  ZELToken token(ZELUnicodeString("a,b;c d"), 0);
  EXPECT_EQ(Text(token.GetNextToken(",", nullptr)), "a");
  EXPECT_EQ(Text(token.GetNextToken(";", nullptr)), "b");
  EXPECT_EQ(Text(token.GetNextToken(" ", nullptr)), "c");
  EXPECT_EQ(Text(token.GetNextToken(",", nullptr)), "d");
  EXPECT_EQ(Text(token.GetNextToken(",", nullptr)), "");
}

// The array is overwritten after construction, so a kept pointer would show "xe_DE.UTF-8". Null
// constructs the empty string.
TEST(ZELString, KeepsItsOwnCopy) {
  char source[] = "de_DE.UTF-8";
  ZELString text(source);
  source[0] = 'x';
  const ZELString copy(text);
  EXPECT_STREQ(text.ConvertToChar(), "de_DE.UTF-8");
  EXPECT_STREQ(copy.ConvertToChar(), "de_DE.UTF-8");
  EXPECT_STREQ(ZELString(nullptr).ConvertToChar(), "");
}

// Runs from 1 up to and including Size(), because the list has no position 0.
std::vector<std::string> Entries(const ZELListValZELUnicodeString& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.Size(); ++i) out.push_back(Text(list[i]));
  return out;
}

TEST(ZELListValZELUnicodeString, PositionsOneToSize) {
  ZELListValZELUnicodeString list;
  EXPECT_EQ(list.Size(), 0);
  ZELUnicodeString first("Albedo");
  list.Append(first);
  list.Append(ZELUnicodeString("Roughness"));
  first = ZELUnicodeString("changed");  // the list holds a copy
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"Albedo", "Roughness"}));

  // The non-const index gives access to the stored entry itself, so this assignment replaces
  // "Roughness" in place.
  list[2] = ZELUnicodeString("Metallic");
  const ZELListValZELUnicodeString& constant = list;
  EXPECT_EQ(Text(constant[2]), "Metallic");
  // With two entries, 0 and 3 are the nearest positions outside the valid range 1..2. Both the
  // const and the non-const access must refuse them.
  for (int position : {0, -1, 3, 1000}) {
    EXPECT_THROW(list[position], std::out_of_range) << position;
    EXPECT_THROW(constant[position], std::out_of_range) << position;
  }
}

TEST(ZELListValZELUnicodeString, CopiesAreDeepAndRemoveAllEmpties) {
  ZELListValZELUnicodeString list;
  list.Append(ZELUnicodeString("1"));
  list.Append(ZELUnicodeString("2"));
  ZELListValZELUnicodeString copy(list);
  ZELListValZELUnicodeString assigned;
  // Gives the target an entry of its own, which the assignment must replace instead of appending
  // to it.
  assigned.Append(ZELUnicodeString("old"));
  assigned = list;
  // Changes a copy here and the source on the next line, so sharing would show in either
  // direction.
  copy[1] = ZELUnicodeString("changed");
  list.Append(ZELUnicodeString("3"));
  EXPECT_EQ(Entries(copy), (std::vector<std::string>{"changed", "2"}));
  EXPECT_EQ(Entries(assigned), (std::vector<std::string>{"1", "2"}));

  // The list must be empty for either memory handling value, and must accept new entries
  // afterwards.
  list.RemoveAll(static_cast<ZELCollec::MemoryHandling>(1));
  EXPECT_EQ(list.Size(), 0);
  EXPECT_THROW(list[1], std::out_of_range);
  assigned.RemoveAll(ZELCollec::KeepMemory);
  EXPECT_EQ(assigned.Size(), 0);
  list.Append(ZELUnicodeString("again"));
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"again"}));
}

}  // namespace
