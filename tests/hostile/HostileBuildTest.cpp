// Export 2 under hostile result lists: huge and out-of-step lists, values of
// a mebibyte, odd bytes in names, texture paths that name no image, malformed
// colours and numbers at the edges of float range. Every build succeeds,
// sets what the rules say and frees every host object.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Tavorin.h"
#include "VisMaterial.h"
#include "VisTestSupport.h"
#include "ZELMaterialApplication.h"
#include "common/TempDir.h"
#include "driver/Materials.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Carries one build from the call to the checks and owns the application it got back. code starts
// at -1, so a call that never stored a result can't pass for success. The accessors dereference
// application and its material unchecked and are meant for use after Build has tested both. Hand
// it on by reference: a copy would delete the same application again.
struct Built {
  long code = -1;
  ZELMaterialApplication* application = nullptr;
  ~Built() { delete application; }
  const VisMaterial& Material() const { return *application->GetMaterial(); }
  // The material spells its names with a small first letter, the result lists with a capital: a
  // value added as "Ior" is looked up here as "ior".
  int Index(const char* name) const { return Material().GetParameterIndex(ZELUnicodeString(name)); }
  VisParameterValue Value(const char* name) const { return Material().GetParameterValue(Index(name)); }
  bool IsSet(const char* name) const { return Material().IsParameterValueSet(Index(name)); }
  IVisTexturePtr Texture(const char* name) const { return Material().GetParameterTexture(Index(name)); }
};

// Goes through c_str(), so a text would end at its first NUL byte; the odd bytes used in this
// file's tests contain none.
void Add(ZELListValZELUnicodeString& list, const std::string& text) { list.Append(ZELUnicodeString(text.c_str())); }

// Appends to both lists per pair, so a name and its value share one position. The texture lists
// stay empty.
Tavo_Result Values(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Tavo_Result result;
  for (const auto& pair : pairs) {
    Add(result.parameterNames, pair.first);
    Add(result.parameterValues, pair.second);
  }
  return result;
}

// Fills a caller's Built instead of returning one because the ASSERT macros need a function that
// returns void.
void Build(const Tavo_Result& result, Built& built) {
  built.code = create_qzpbr21x_material_application_from_veri_parameters_list(result, built.application);
  ASSERT_EQ(built.code, 0);
  ASSERT_NE(built.application, nullptr);
  ASSERT_NE(built.application->GetMaterial(), nullptr);
}

// Uses EXPECT throughout, so one leak doesn't hide the counts of the other kinds.
void ExpectNothingAlive() {
  const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
  EXPECT_EQ(live.factories, 0);
  EXPECT_EQ(live.materials, 0);
  EXPECT_EQ(live.graphicMaterials, 0);
  EXPECT_EQ(live.applications, 0);
  EXPECT_EQ(live.textures, 0);
}

class HostileBuild : public testing::Test {
protected:
  // Runs after the test body has returned, when its local Built objects and texture pointers are
  // already destroyed; whatever is still counted here was leaked by a build.
  void TearDown() override { ExpectNothingAlive(); }
};

#if !defined(_WIN32)
TEST_F(HostileBuild, TexturePathsThatNameNoImage) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("red.png", tavorin::test::PngImage());
  const std::string notImage = dir.WriteFile("text.png", "no image at all");
  const std::string locked = dir.WriteFile("locked.png", tavorin::test::PngImage());
  chmod(locked.c_str(), 0);
  const std::string folder = dir.MakeDir("folder.png");
  const std::string fifo = dir.Path("fifo.png");
  // Opening a FIFO for reading normally blocks until a writer comes, so a build that simply opened
  // this path would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // path is both the input and the expected GetSourcePath(): the text is kept as given, relative
  // or not. Only readable depends on what the path leads to.
  struct Case {
    const char* what;
    std::string path;
    bool readable;
  };
  // The row with ".." passes through folder.png, which exists, and so ends at red.png and is
  // readable. /dev/zero never reaches an end, so reading it to the end would not finish.
  const Case cases[] = {
      {"an image", image, true},
      {"empty", "", false},
      {"missing", dir.Path("missing.png"), false},
      {"beyond the path limit", std::string(5000, 'x') + ".png", false},
      {"a mebibyte", "/" + std::string(kMiB, 'p'), false},
      {"with ..", dir.Path("folder.png") + "/../red.png", true},
      {"..", "..", false},
      {"a folder", folder, false},
      {"a device", "/dev/null", false},
      {"a FIFO without writer", fifo, false},
      {"an endless device", "/dev/zero", false},
      {"a file that is no image", notImage, false},
      {"non-UTF-8 bytes", dir.Text() + "/\xff\xfe.png", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Tavo_Result result;
    Add(result.textureNames, "Albedo");
    Add(result.texturePaths, test.path);
    Built built;
    Build(result, built);
    const IVisTexturePtr texture = built.Texture("albedo");
    // A path that leads to no image still gives a texture object; the difference shows only in
    // IsReadableImage().
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSourcePath(), test.path);
    EXPECT_EQ(texture->IsReadableImage(), test.readable);
  }
  // A file without read permission: made into a texture either way (readable
  // only where permissions are not enforced, as for root).
  Tavo_Result result;
  Add(result.textureNames, "Albedo");
  Add(result.texturePaths, locked);
  Built built;
  Build(result, built);
  ASSERT_NE(built.Texture("albedo"), nullptr);
  EXPECT_EQ(built.Texture("albedo")->GetSourcePath(), locked);
}
#endif

TEST_F(HostileBuild, HugeAndOutOfStepLists) {
  // 100,000 entries in front of the ones that count: the first match is read.
  Tavo_Result result;
  for (int i = 0; i < 100000; ++i) {
    Add(result.parameterNames, "Filler" + std::to_string(i));
    Add(result.parameterValues, std::to_string(i));
    Add(result.textureNames, "Filler" + std::to_string(i));
    Add(result.texturePaths, "");
  }
  // Two entries share this name with different values, so the 1.25 expected below shows that the
  // earlier one counts.
  Add(result.parameterNames, "Ior");
  Add(result.parameterValues, "1.25");
  Add(result.parameterNames, "Ior");
  Add(result.parameterValues, "2.5");
  Add(result.textureNames, "Roughness");
  Add(result.texturePaths, "r.png");
  // Names waiting for values and paths, as after a conversion that failed.
  Add(result.parameterNames, "Metallic");
  // There are now 100,003 parameter names for 100,002 values and 100,002 texture names for 100,001
  // paths. The last name of either list has no partner and must be skipped, not read past the end
  // of the shorter list.
  Add(result.textureNames, "Sheen");
  Built built;
  Build(result, built);
  EXPECT_EQ(built.Value("ior").scalar, 1.25f);
  ASSERT_NE(built.Texture("roughness"), nullptr);
  EXPECT_EQ(built.Texture("roughness")->GetSourcePath(), "r.png");
  EXPECT_FALSE(built.IsSet("metallic"));
  EXPECT_EQ(built.Texture("sheen"), nullptr);

  // Values without names, paths without texture names.
  Tavo_Result loose;
  Add(loose.parameterValues, "1");
  Add(loose.texturePaths, "x.png");
  Built looseBuilt;
  Build(loose, looseBuilt);
  // Asks about each parameter of the material, since a value without a name could have landed on
  // any of them.
  for (int p = 0; p < looseBuilt.Material().GetParameterCount(); ++p) {
    EXPECT_FALSE(looseBuilt.Material().IsParameterValueSet(p));
    EXPECT_EQ(looseBuilt.Material().GetParameterTexture(p), nullptr);
  }
}

TEST_F(HostileBuild, ValuesOfOneMebibyte) {
  // The loop stops after 524,288 rounds at 1,048,577 characters, so the finished text has 524,289
  // pieces where a colour has four.
  std::string manyPieces = "[";
  while (manyPieces.size() < kMiB) manyPieces += "1,";
  manyPieces += "1]";
  // Long tails test where reading stops: zeros after 1.5 change nothing, the x after 0.25 end the
  // number, and blanks before a comma are skipped. A mebibyte of nines exceeds float range and
  // gives infinity. The last name matches no parameter and must be passed over.
  const Tavo_Result result = Values({
      {"Ior", "1.5" + std::string(kMiB, '0')},
      {"Roughness", "0.25" + std::string(kMiB, 'x')},
      {"Metallic", std::string(kMiB, '9')},
      {"Albedo", manyPieces},
      {"SpecularTint", "[0.5" + std::string(kMiB, ' ') + ",0.25,0.125,1]"},
      {"EmissionMode", std::string(kMiB, '1')},
      {std::string(kMiB, 'n'), "1"},
  });
  Built built;
  Build(result, built);
  EXPECT_EQ(built.Value("ior").scalar, 1.5f);
  EXPECT_EQ(built.Value("roughness").scalar, 0.25f);
  EXPECT_EQ(built.Value("metallic").scalar, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(built.IsSet("albedo"));  // not four pieces
  EXPECT_EQ(built.Value("specularTint").color[0], 0.5f);
  EXPECT_EQ(built.Value("specularTint").color[2], 0.125f);
  EXPECT_EQ(built.Value("emissionMode").integer, 0);  // out of int range reads as the preset 0
}

TEST_F(HostileBuild, NamesWithOddBytesMatchNothing) {
  // None of these equals "Ior" byte for byte: they differ in case, a trailing blank or an added
  // byte. A looser comparison would set ior to 9.
  const Tavo_Result result = Values({
      {std::string("Ior\xff"), "9"},
      {"I\x1bor", "9"},
      {"ior", "9"},
      {"IOR", "9"},
      {"Ior ", "9"},
      {"\xed\xa0\x80", "9"},
  });
  Built built;
  Build(result, built);
  EXPECT_FALSE(built.IsSet("ior"));
}

TEST_F(HostileBuild, MalformedColourTexts) {
  struct Case {
    std::string text;
    bool set;
    float red;
  };
  // A text sets the colour only if it splits into four pieces, and the empty pieces of "[,,,]"
  // don't count. A piece that doesn't read as a number becomes 0 without spoiling the rest, so
  // "(1,2,3,4)" is set with red 0. red is compared only where set is true.
  const Case cases[] = {
      {"", false, 0},
      {"[", false, 0},
      {"[]", false, 0},
      {"[1,2,3]", false, 0},
      {"[1,2,3,4,5]", false, 0},
      {"[,,,]", false, 0},
      {"[1;2;3;4]", false, 0},
      {"1,2,3,4", true, 1},
      {"[[1,2,3,4]]", true, 0},  // "[1" does not read
      {"(1,2,3,4)", true, 0},
      {"[a,b,c,d]", true, 0},
      {"[ 0.5 ,1,1,1]", true, 0.5f},
      {"[1e39,1,1,1]", true, std::numeric_limits<float>::infinity()},
      {"[-1e39,1,1,1]", true, -std::numeric_limits<float>::infinity()},
      {"[1e-50,1,1,1]", true, 0},
      {"[0x10,1,1,1]", true, 16},
      {"[\xff,\x01,\x7f,\x1b]", true, 0},
      {std::string(10000, ','), false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text.substr(0, 40));
    Built built;
    Build(Values({{"Albedo", test.text}}), built);
    EXPECT_EQ(built.IsSet("albedo"), test.set);
    if (test.set) {
      EXPECT_EQ(built.Value("albedo").color[0], test.red);
    }
  }
  // NaN is unequal even to itself, so it can't be a row of the table compared with EXPECT_EQ.
  Built nan;
  Build(Values({{"Albedo", "[nan,1,1,1]"}}), nan);
  EXPECT_TRUE(std::isnan(nan.Value("albedo").color[0]));
}

TEST_F(HostileBuild, NumbersAtTheEdgesOfFloatAndIntRange) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float value;
  };
  // The border between FLT_MAX and infinity is halfway to 2^128, about 3.40282357e38.
  // 3.40282356e38 lies below it and rounds down, 3.4028236e38 lies above it. 0x1.ffffffp127 is
  // exactly halfway and rounds to even, which is infinity; the hexadecimal text after it is just
  // below.
  const Case floats[] = {
      {"3.4028235e38", FLT_MAX},  {"-3.4028235e38", -FLT_MAX}, {"3.4028236e38", kInf},
      {"3.40282356e38", FLT_MAX}, {"0x1.ffffffp127", kInf},   {"0x1.fffffefffffffp127", FLT_MAX},
      {"1e39", kInf},             {"-1e39", -kInf},            {"1e400", kInf},
      {"1.17549435e-38", FLT_MIN}, {"1e-50", 0.0f},            {"inf", kInf},
      {"-infinity", -kInf},       {"abc", 0.0f},               {"", 0.0f},
  };
  for (const Case& test : floats) {
    SCOPED_TRACE(test.text);
    Built built;
    Build(Values({{"Ior", test.text}}), built);
    EXPECT_EQ(built.Value("ior").scalar, test.value);
  }
  Built nan;
  Build(Values({{"Ior", "nan"}}), nan);
  EXPECT_TRUE(std::isnan(nan.Value("ior").scalar));

  // Both ends of the int range are read exactly, and one step beyond the upper end gives 0, not a
  // clamped INT_MAX. "6abc" gives 6 because digits before other text count.
  const std::pair<const char*, int> ints[] = {
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"2147483648", 0},
      {"99999999999999999999", 0}, {"6abc", 6}, {"abc", 0}, {"", 0},
  };
  for (const auto& test : ints) {
    SCOPED_TRACE(test.first);
    Built built;
    Build(Values({{"EmissionMode", test.first}}), built);
    EXPECT_EQ(built.Value("emissionMode").integer, test.second);
  }
}

}  // namespace
