/*
 * Checks the path class in three areas: taking the last component, joining with the platform's
 * separator, and asking the file system whether a path exists or is a file. Both slash and
 * backslash are accepted as separators on input, whatever the platform. Outside Windows the global
 * allocation functions are replaced too, so that one test can make a single allocation fail and
 * see the exception leave the query. File system errors, in contrast, must read as false.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "VexoSysPath.h"
#include "ZELUnicodeString.h"
#include "common/TempDir.h"

#if !defined(_WIN32)
namespace {
// Set to make the next allocation of the process fail. The host library is a
// shared object of this process and allocates through these as well.
std::atomic<bool> failNextAllocation{false};
}  // namespace

// GCC sees a malloc'd block freed once these are inlined into a new-expression.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The library's default array and nothrow forms end up in these functions, so the switch reaches
// them as well.
void* operator new(std::size_t size) {
  // The exchange clears the flag in the same step that reads it, so exactly one allocation fails
  // and later ones, such as those of the test framework, succeed.
  if (failNextAllocation.exchange(false)) throw std::bad_alloc();
  // malloc(0) may return null without being out of memory, while operator new must return a usable
  // pointer, so a size of 0 becomes 1.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Must stay paired with the malloc above, as the default delete need not use free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#  pragma GCC diagnostic pop
#endif
#endif

namespace {

#if defined(_WIN32)
const std::string S = "\\";
#else
const std::string S = "/";
#endif

VexoSysPath P(const std::string& text) { return VexoSysPath(ZELUnicodeString(text.c_str())); }
std::string Text(const VexoSysPath& path) { return static_cast<const char*>(path.ToString(nullptr)); }

// Replaces every '/' with '\', as a Windows tool writes paths.
std::string Backslashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// Trailing separators are dropped before the last component is taken: "a\b\\" gives "b" and "C:\"
// gives "C:". A path made only of separators has an empty name.
TEST(VexoSysPath, NameIsTheLastComponentWhateverTheSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Users\\ann\\maps\\wood.png", "wood.png"},
      {"C:/Users/ann/maps/wood.png", "wood.png"},
      {"/home/ann/maps/wood.png", "wood.png"},
      {"\\\\server\\share\\wood.png", "wood.png"},
      {"maps/sub\\mixed.png", "mixed.png"},
      {"wood.png", "wood.png"},
      {"a/b/", "b"},  // trailing separators are skipped
      {"a\\b\\\\", "b"},
      {"C:\\", "C:"},
      {"/", ""},
      {"", ""},
      {"maps/w\xC3\xA9ird.png", "w\xC3\xA9ird.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(P(c.first).GetName(nullptr)), c.second) << c.first;
}

// Separators at the seam collapse into one and the others become the platform's own. A leading
// separator of the added part is dropped only if the base has text, so "a" plus "/b" is relative
// to "a", while an empty base keeps "/abs/b" absolute.
TEST(VexoSysPath, AddJoinsWithOneSeparator) {
  struct Case {
    std::string base;
    std::string added;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"C:\\exports\\chair", "maps\\wood.png", "C:" + S + "exports" + S + "chair" + S + "maps" + S + "wood.png"},
      {"/exports/chair", "maps/wood.png", S + "exports" + S + "chair" + S + "maps" + S + "wood.png"},
      {"a/", "b", "a" + S + "b"},
      {"a\\", "b", "a" + S + "b"},
      {"a", "/b", "a" + S + "b"},
      {"a", "\\\\b", "a" + S + "b"},
      {"a", "", "a"},
      {"a", "//", "a"},
      {"", "b", "b"},
      {"", "/abs/b", S + "abs" + S + "b"},  // nothing to join to: the root stays
      {"", "", ""},
  };
  for (const Case& c : cases) {
    VexoSysPath byText = P(c.base);
    VexoSysPath byPath = P(c.base);
    // Compares addresses: Add must return the object it changed, not a copy, so that calls can be
    // chained.
    EXPECT_EQ(&byText.Add(ZELUnicodeString(c.added.c_str()), nullptr), &byText);
    EXPECT_EQ(&byPath.Add(P(c.added), nullptr), &byPath);
    EXPECT_EQ(Text(byText), c.want) << "\"" << c.base << "\" + \"" << c.added << "\"";
    EXPECT_EQ(Text(byPath), c.want) << "\"" << c.base << "\" + \"" << c.added << "\"";
  }
}

TEST(VexoSysPath, AddChainsAndCopiesStayApart) {
  VexoSysPath base = P("root");
  VexoSysPath copy(base);
  // The inner Add changes a temporary and returns a reference to it, which stays valid until the
  // end of this full statement.
  copy.Add(P("maps").Add(ZELUnicodeString("wood.png"), nullptr), nullptr);
  EXPECT_EQ(Text(base), "root");
  EXPECT_EQ(Text(copy), "root" + S + "maps" + S + "wood.png");
  base = copy;
  EXPECT_EQ(Text(base), Text(copy));
  VexoSysPath self = P("a/b");
  // Here the argument is the object being changed, so Add must not read text that it has already
  // altered.
  self.Add(self, nullptr);
  EXPECT_EQ(Text(self), "a" + S + "b" + S + "a" + S + "b");
}

TEST(VexoSysPath, FindsFilesWrittenWithEitherSeparator) {
  tavorin::test::TempDir dir;
  const std::string file = dir.WriteFile("maps/wood.png", "png");
  dir.MakeDir("empty folder");

  VexoSysPath viaBackslashes = P(dir.Text());
  viaBackslashes.Add(ZELUnicodeString("maps\\wood.png"), nullptr);
  EXPECT_TRUE(viaBackslashes.Exists(0));
  EXPECT_TRUE(viaBackslashes.isFile(0));

  struct Case {
    std::string text;
    bool exists;
    bool file;
  };
  // A trailing separator is accepted after a folder but makes a file's path not found. The empty
  // path names nothing, not the current folder.
  const std::vector<Case> cases = {
      {file, true, true},
      {Backslashed(file), true, true},
      {dir.Path("maps"), true, false},
      {dir.Path("maps") + "/", true, false},
      {dir.Path("empty folder"), true, false},
      {dir.Path("maps/stone.png"), false, false},
      {dir.Path("missing/wood.png"), false, false},
      {file + "/", false, false},      // a file is no folder
      {file + "/inner", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(P(c.text).Exists(0), c.exists) << c.text;
    EXPECT_EQ(P(c.text).isFile(0), c.file) << c.text;
  }
}

// The text is UTF-8 and must reach the file system as such on each platform. GetName returns the
// same bytes.
TEST(VexoSysPath, FindsNonAsciiNames) {
  tavorin::test::TempDir dir;
  const std::string file = dir.WriteFile("m\xC3\xA4ps/w\xC3\xA9ird \xE2\x82\xAC.png");
  EXPECT_TRUE(P(file).isFile(0));
  EXPECT_EQ(Text(P(file).GetName(nullptr)), "w\xC3\xA9ird \xE2\x82\xAC.png");
}

// Any file-system error reads as "nothing there", never as an exception.
TEST(VexoSysPath, FileSystemErrorsReadAsFalse) {
  tavorin::test::TempDir dir;
  std::string deep = dir.Text();
  // Adds 40 * 201 = 8040 characters. Each name of 200 is within the usual limit of 255, so it is
  // the total length that is too long.
  for (int i = 0; i < 40; ++i) deep += "/" + std::string(200, 'd');
  const std::vector<std::string> texts = {
      dir.Path(std::string(300, 'n') + ".png"),  // one name beyond the limit
      deep,                                       // a path beyond the limit
      dir.Path("inva|id<name>?*.png"),
      dir.Text() + "/bad\xFF\xFEname.png",  // not UTF-8
      std::string(70000, 'x'),
  };
  for (const std::string& text : texts) {
    const VexoSysPath path = P(text);
    // Both start as true, so a false below can only come from the query itself.
    bool exists = true;
    bool file = true;
    EXPECT_NO_THROW(exists = path.Exists(0)) << text.substr(0, 80);
    EXPECT_NO_THROW(file = path.isFile(0)) << text.substr(0, 80);
    EXPECT_FALSE(exists) << text.substr(0, 80);
    EXPECT_FALSE(file) << text.substr(0, 80);
  }
}

#if !defined(_WIN32)
// Exhausted memory is no file-system error: it leaves the query.
TEST(VexoSysPath, ExhaustedMemoryIsNotReadAsFalse) {
  // Backslashes, so that the query needs a native copy of the text.
  const VexoSysPath path = P("\\nonexistent\\" + std::string(64, 'm') + "\\wood.png");
  // Runs the same check on both queries through a pointer to member.
  for (bool (VexoSysPath::*query)(int) const : {&VexoSysPath::Exists, &VexoSysPath::isFile}) {
    // Armed only after the path is built, so building it cannot use up the failure.
    failNextAllocation = true;
    EXPECT_THROW((path.*query)(0), std::bad_alloc);
    // Also disarms the flag. If the query made no allocation, a flag left set would break an
    // unrelated allocation later.
    EXPECT_FALSE(failNextAllocation.exchange(false)) << "the query allocated nothing";
  }
}
#endif

}  // namespace
