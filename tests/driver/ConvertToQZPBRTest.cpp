// Export 1 end to end: the trace, what the converters read of the input seen
// through what they write, the class dispatch and the wrapper materials.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Tavorin.h"
#include "common/CaptureOutput.h"
#include "common/CommaLocale.h"
#include "common/ExpectedRows.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"
#include "driver/Materials.h"

namespace {

using tavorin::test::Captured;
using tavorin::test::DefaultPairs;
using tavorin::test::PairList;
using tavorin::test::Texts;
using tavorin::test::With;
using tavorin::test::YellowPairs;
using Strings = std::vector<std::string>;
using Triples = std::vector<std::tuple<std::string, std::string, std::string>>;

// Each converted texture carries the same mapping names and values, whatever slot it fills.
const Strings kMappingNames = tavorin::test::MappingNames();
const Strings kMappingValues = tavorin::test::MappingValues();

const char kOpening[] = "\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n\nInput Parameters:\n";

// The message goes to standard error and quotes the path as the input gave it, not the place
// searched. A texture without any path gives empty quotes.
std::string Missing(const std::string& path) { return "could not find the specified texture file '" + path + "'\n"; }

// Holds a scene folder with one image and the result the export appends to. GoogleTest builds a
// new fixture for each test, but a test that converts several times in a loop must reset `result_`
// itself, or the rows of one pass pile up behind those of the last.
class ConvertToQZPBRTest : public ::testing::Test {
protected:
  ConvertToQZPBRTest() : location_(dir_.MakeDir("scene")), image_(dir_.WriteFile("scene/wood.png", tavorin::test::PngImage())) {}

  // The export takes the objects as an rvalue, so they come in by value and are moved on.
  // `location` becomes the object record, the folder where textures are looked for.
  Captured Convert(Tavo_ExportedObjects objects, const std::string& location) {
    const Tavo_Object object{ZELUnicodeString(location.c_str())};
    return tavorin::test::CaptureOutput([&] { Tavorin_ConvertToQZPBR(std::move(objects), object, result_); });
  }
  Captured Convert(Tavo_ExportedObjects objects) { return Convert(std::move(objects), location_); }

  // The converters' part of the trace: what follows the echo of the input.
  static std::string AfterInput(const std::string& out, const std::string& lastInputLine) {
    // `lastInputLine` must be the last triple of the object that sorts last, or part of the echo
    // stays in the answer. Searching from the back takes the final match if the same line occurs
    // more than once.
    const std::size_t at = out.rfind(lastInputLine + "\n");
    // A line that is not found gives a marked text in place of the trace, so the caller's
    // comparison fails and shows which line was absent.
    return at == std::string::npos ? "<no line " + lastInputLine + ">" : out.substr(at + lastInputLine.size() + 1);
  }

  // Names, paths, mapping names and mapping values are parallel lists with one entry per texture.
  void ExpectTextures(const Strings& names, const Strings& paths) {
    EXPECT_EQ(Texts(result_.textureNames), names);
    EXPECT_EQ(Texts(result_.texturePaths), paths);
    // These two stop the helper before the loop can index past the end. They return from the
    // helper only; the calling test goes on.
    ASSERT_EQ(result_.textureMappingNames.size(), names.size());
    ASSERT_EQ(result_.textureMappingValues.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(Texts(result_.textureMappingNames[i]), kMappingNames);
      EXPECT_EQ(Texts(result_.textureMappingValues[i]), kMappingValues);
    }
  }

  // The lengths are compared on their own because a conversion that throws can leave a name
  // without its value.
  void ExpectPairs(const PairList& pairs) {
    EXPECT_EQ(result_.parameterNames.Size(), result_.parameterValues.Size());
    EXPECT_EQ(tavorin::test::Pairs(result_), pairs);
  }

  // Must stay declared before `location_` and `image_`: members are initialised in declaration
  // order, and both are made through `dir_`.
  tavorin::test::TempDir dir_;
  std::string location_;
  std::string image_;
  Tavo_Result result_;
};

TEST_F(ConvertToQZPBRTest, RoadOfOneMaterial) {
  const Captured io = Convert({
      {"7",
       {{"ThisObjectType", "string", "MainMaterial"},
        {"ClassIDa", "int", "935280431"},
        {"texmap_diffuse", "Reference", "12"},
        {"reflection", "Color", "[1,0,0,1]"}}},
      {"12", {{"Path", "string", image_}}},
  });

  // Objects are echoed in the order of their UIDs as text, so 12 comes before 7.
  EXPECT_EQ(io.out, std::string(kOpening) +
                        "  UID: 12\n"
                        "       Path  string  " + image_ + "\n"
                        "  UID: 7\n"
                        "       ThisObjectType  string  MainMaterial\n"
                        "       ClassIDa  int  935280431\n"
                        "       texmap_diffuse  Reference  12\n"
                        "       reflection  Color  [1,0,0,1]\n"
                        "VRayMtl function\n"
                        "Albedo: 12\n");
  EXPECT_EQ(io.err, "");
  // Specular is a weighted sum of the reflection's channels: pure red gives the weight of red,
  // 0.2125, while the tint keeps the colour's text. Albedo leaves the pairs because a texture
  // supplies it.
  ExpectPairs(With(DefaultPairs(), {{"Specular", "0.212500"}, {"SpecularTint", "[1,0,0,1]"}}, {"Albedo"}));
  ExpectTextures({"Albedo"}, {image_});
}

TEST_F(ConvertToQZPBRTest, EmptyInputTracesOnlyTheOpeningAndWritesFbxDefaults) {
  // With no object there is no main material and no ClassIDa, and a material without a ClassIDa
  // goes to the FBX converter.
  const Captured io = Convert({});
  EXPECT_EQ(io.out, std::string(kOpening) + "Standard FBX function\n");
  EXPECT_EQ(io.err, "");
  ExpectPairs(DefaultPairs());
  ExpectTextures({}, {});
}

TEST_F(ConvertToQZPBRTest, EveryTripleIsTracedAndTheTableKeepsTheRightOne) {
  dir_.WriteFile("scene/first.png");
  dir_.WriteFile("scene/second.png");
  const Captured io = Convert({
      {"1",
       {{"ThisObjectType", "string", "MainMaterial"},
        {"Opacity", "Float", ""},
        {"Opacity", "Float", "0.25"},
        {"SpecularColor", "Color", "[1,1,1,1]"},
        {"SpecularColor", "Color", "[1,0,0,1]"},
        {"DiffuseColor", "Color", "[0.5,0.5,0.5,1]"},
        {"DiffuseColor", "Reference", "2"},
        {"DiffuseColor", "Color", "[0.1,0.1,0.1,1]"},
        {"NormalMap", "Reference", "2"},
        {"NormalMap", "Reference", "3"},
        {"NormalMap", "Reference", ""},
        {"EmissiveColor", "Color", "[0.2,0.2,0.2,1]"},
        {"EmissiveColor", "Reference", ""}}},
      {"2", {{"RelPath", "string", "first.png"}}},
      {"3", {{"RelPath", "string", "second.png"}}},
  });

  // The echo shows the triples as handed over, also those the table later drops; an empty value
  // leaves its line ending in the two blanks of the separator.
  EXPECT_EQ(io.out, std::string(kOpening) +
                        "  UID: 1\n"
                        "       ThisObjectType  string  MainMaterial\n"
                        "       Opacity  Float  \n"
                        "       Opacity  Float  0.25\n"
                        "       SpecularColor  Color  [1,1,1,1]\n"
                        "       SpecularColor  Color  [1,0,0,1]\n"
                        "       DiffuseColor  Color  [0.5,0.5,0.5,1]\n"
                        "       DiffuseColor  Reference  2\n"
                        "       DiffuseColor  Color  [0.1,0.1,0.1,1]\n"
                        "       NormalMap  Reference  2\n"
                        "       NormalMap  Reference  3\n"
                        "       NormalMap  Reference  \n"
                        "       EmissiveColor  Color  [0.2,0.2,0.2,1]\n"
                        "       EmissiveColor  Reference  \n"
                        "  UID: 2\n"
                        "       RelPath  string  first.png\n"
                        "  UID: 3\n"
                        "       RelPath  string  second.png\n"
                        "Standard FBX function\n"
                        "Albedo: 2\n"
                        "NormalPBR: 3\n");
  EXPECT_EQ(io.err, "");
  // An empty value is not stored, so the later Opacity counts; of two colours
  // the first stays; a Reference replaces a colour and is kept against a later
  // one; of two References the last stays.
  ExpectPairs(With(DefaultPairs(),
                   {{"Cutout_Opacity", "0.25"},
                    {"Specular", "1.000000"},
                    {"SpecularTint", "[1,1,1,1]"},
                    {"EmissionColor", "[0.2,0.2,0.2,1]"}},
                   {"Albedo"}));
  // Each name that ends up as a Reference becomes one texture: DiffuseColor keeps 2 against the
  // colour after it, and NormalMap ends at 3 because the empty Reference behind it is not stored.
  // EmissiveColor keeps its colour for the same reason and adds no texture.
  ExpectTextures({"Albedo", "NormalPBR"}, {dir_.Path("scene/first.png"), dir_.Path("scene/second.png")});
}

// Where two long texts first differ, for a message that does not print them whole.
std::string FirstDifference(const std::string& got, const std::string& want) {
  // If one text is the beginning of the other, `at` stops at the shorter length. That is never
  // past the end of either, so both `substr` calls stay in range and one of them returns an empty
  // piece.
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "they differ from byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(want.size()) + "): '" + got.substr(at, 40) + "' instead of '" + want.substr(at, 40) + "'";
}

TEST_F(ConvertToQZPBRTest, LinesOfEveryLengthAreTracedWholeAndInOrder) {
  // Every length up to well past any line buffer of the trace, for the
  // printf-style UID lines and the stream lines of the triples alike, then a
  // much longer one. UIDs of one repeated letter sort by length.
  Tavo_ExportedObjects objects;
  std::string expected = kOpening;
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 1100; ++length) lengths.push_back(length);
  lengths.push_back(100000);
  for (std::size_t length : lengths) {
    const std::string uid(length, 'u');
    // Neighbouring lengths get different letters, `b` for 1, `c` for 2 and `a` for 26, so text
    // that slips in from the next line shows up as a difference.
    const std::string value(length, static_cast<char>('a' + length % 26));
    objects[uid] = {{"Edge", "string", value}};
    // Appending in the loop is enough only because the lengths rise and the table sorts the UIDs
    // the same way; a shuffled list of lengths would need sorting first.
    expected += "  UID: " + uid + "\n       Edge  string  " + value + "\n";
  }
  expected += "Standard FBX function\n";
  const Captured io = Convert(std::move(objects));
  // EXPECT_EQ would print both texts on a failure, and each is over 1.4 million bytes long.
  EXPECT_TRUE(io.out == expected) << FirstDifference(io.out, expected);
  EXPECT_EQ(io.err, "");
}

// Puts the host's own buffer behind std::cout for one scope.
class CoutRedirect {
public:
  // `rdbuf` installs the new buffer and returns the old one in a single step. The buffer passed in
  // must outlive this object, because `std::cout` writes to it until the destructor puts the old
  // one back, also when an exception ends the scope.
  explicit CoutRedirect(std::streambuf* buffer) : saved_(std::cout.rdbuf(buffer)) {}
  CoutRedirect(const CoutRedirect&) = delete;
  CoutRedirect& operator=(const CoutRedirect&) = delete;
  ~CoutRedirect() { std::cout.rdbuf(saved_); }

private:
  std::streambuf* saved_;
};

// A host that redirected std::cout gets the stream lines there; the
// printf-style lines stay on standard output.
TEST_F(ConvertToQZPBRTest, StreamLinesGoWhereTheHostRedirectedCout) {
  std::ostringstream host;
  Captured io;
  {
    // The redirect lives in its own block, so `std::cout` is itself again before the checks below
    // can report anything.
    CoutRedirect redirect(host.rdbuf());
    io = Convert({{"1", {{"ThisObjectType", "string", "MainMaterial"}, {"DiffuseColor", "Reference", "3"}}},
                  {"3", {{"Path", "string", "gone.png"}}}});
  }
  EXPECT_EQ(host.str(),
            "       ThisObjectType  string  MainMaterial\n"
            "       DiffuseColor  Reference  3\n"
            "       Path  string  gone.png\n"
            "Standard FBX function\n"
            "Albedo: 3\n");
  // Only the opening and the UID lines are printf-style. The triples and the converters' own lines
  // are stream lines, so a host that redirects `std::cout` gets the two kinds apart and loses
  // their common order.
  EXPECT_EQ(io.out, std::string(kOpening) + "  UID: 1\n  UID: 3\n");
  EXPECT_EQ(io.err, Missing("gone.png"));
}

TEST_F(ConvertToQZPBRTest, TheLastMarkedObjectInUidOrderIsTheMainMaterial) {
  // "10" sorts before "9": 9 is the main material, and 10 is in neither table,
  // so the texture that names it finds no object and no file.
  const Captured io = Convert({
      {"9", {{"ThisObjectType", "x", "MainMaterial"}, {"ClassIDa", "int", "935280431"}, {"texmap_diffuse", "Reference", "10"}}},
      {"10", {{"ThisObjectType", "string", "MainMaterial"}, {"Path", "string", image_}}},
  });
  EXPECT_EQ(AfterInput(io.out, "       texmap_diffuse  Reference  10"), "VRayMtl function\nAlbedo: 10\n");
  EXPECT_THAT(io.out, ::testing::HasSubstr("  UID: 10\n       ThisObjectType  string  MainMaterial\n       Path  string  " +
                                           image_ + "\n  UID: 9\n"));
  EXPECT_EQ(io.err, Missing(""));
  // A texture whose file is not found still takes the slot: Albedo loses its row and the texture
  // list gets the name with an empty path.
  ExpectPairs(With(DefaultPairs(), {}, {"Albedo"}));
  ExpectTextures({"Albedo"}, {""});
}

TEST_F(ConvertToQZPBRTest, OnlyTheExactMarkMakesTheMainMaterial) {
  // A change of case, a blank at either end and a shortened word must each fail to match.
  for (const char* mark : {"mainmaterial", "MainMaterial ", " MainMaterial", "Main"}) {
    SCOPED_TRACE(mark);
    result_ = Tavo_Result();
    // Unmarked, the object stays in the object table and the FBX converter
    // runs on "FileLocation" alone; marked it would be a yellow default.
    const Captured io = Convert({{"1", {{"ThisObjectType", "string", mark}, {"ClassIDa", "int", "42"}}}});
    EXPECT_EQ(AfterInput(io.out, "       ClassIDa  int  42"), "Standard FBX function\n");
    ExpectPairs(DefaultPairs());
  }
}

TEST_F(ConvertToQZPBRTest, FileLocationComesFromTheObjectRecord) {
  // The material's own FileLocation names a folder that exists but is empty. Were it used,
  // wood.png would be reported missing; the folder of the object record wins.
  const Captured io = Convert({
      {"1",
       {{"ThisObjectType", "string", "MainMaterial"},
        {"FileLocation", "string", dir_.MakeDir("elsewhere")},
        {"DiffuseColor", "Reference", "2"}}},
      {"2", {{"RelPath", "string", "wood.png"}}},
  });
  EXPECT_EQ(AfterInput(io.out, "       RelPath  string  wood.png"), "Standard FBX function\nAlbedo: 2\n");
  EXPECT_EQ(io.err, "");
  ExpectTextures({"Albedo"}, {image_});
}

// `trace` is what the converters print after the echo of the input, and `pairs` the complete list
// of rows they write.
struct DispatchCase {
  const char* name;
  Triples material;  // besides ("ThisObjectType", "MainMaterial")
  const char* trace;
  PairList pairs;
};

TEST_F(ConvertToQZPBRTest, DispatchesByTheWholeClassIdentifier) {
  // The identifier is compared as text, so one blank on either side makes a known class unknown. A
  // wrapper names an inner object and the choice is made once more for that object; a wrapper
  // inside a wrapper is then an unknown class. A wrapper without its reference gives the yellow
  // material with an empty id. One naming an absent object, or the main material, which is not in
  // the object table, finds no ClassIDa and gives the FBX defaults.
  const std::vector<DispatchCase> cases = {
      {"no ClassIDa", {}, "Standard FBX function\n", DefaultPairs()},
      {"an empty ClassIDa is not stored", {{"ClassIDa", "int", ""}}, "Standard FBX function\n", DefaultPairs()},
      {"VRayMtl", {{"ClassIDa", "int", "935280431"}}, "VRayMtl function\n", DefaultPairs()},
      {"VRayMtl with a trailing blank",
       {{"ClassIDa", "int", "935280431 "}},
       "Unknown Material ClassIDa: 935280431 , create yellow default material\n",
       YellowPairs()},
      {"a wrapper class with a leading blank",
       {{"ClassIDa", "int", " 1617324138"}, {"frontMtl", "Reference", "2"}},
       "Unknown Material ClassIDa:  1617324138, create yellow default material\n",
       YellowPairs()},
      {"an unknown class", {{"ClassIDa", "int", "42"}}, "Unknown Material ClassIDa: 42, create yellow default material\n",
       YellowPairs()},
      {"VRay2SidedMtl without frontMtl",
       {{"ClassIDa", "int", "1617324138"}, {"baseMtl", "Reference", "2"}},
       "VRay2SidedMtl model function\nUnknown Material ClassIDa: , create yellow default material\n",
       YellowPairs()},
      {"VRayMtlWrapper without baseMtl",
       {{"ClassIDa", "int", "1083512799"}, {"frontMtl", "Reference", "2"}},
       "VRayMtlWrapper model function\nUnknown Material ClassIDa: , create yellow default material\n",
       YellowPairs()},
      {"VRay2SidedMtl naming no object",
       {{"ClassIDa", "int", "1617324138"}, {"frontMtl", "Reference", "99"}},
       "VRay2SidedMtl model function\nStandard FBX function\n",
       DefaultPairs()},
      {"VRayMtlWrapper naming the main material itself",
       {{"ClassIDa", "int", "1083512799"}, {"baseMtl", "string", "1"}},
       "VRayMtlWrapper model function\nStandard FBX function\n",
       DefaultPairs()},
      {"VRay2SidedMtl around a VRayMtlWrapper: one level only",
       {{"ClassIDa", "int", "1617324138"}, {"frontMtl", "Reference", "3"}},
       "VRay2SidedMtl model function\nUnknown Material ClassIDa: 1083512799, create yellow default material\n",
       YellowPairs()},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    result_ = Tavo_Result();
    Triples material = {{"ThisObjectType", "string", "MainMaterial"}};
    material.insert(material.end(), c.material.begin(), c.material.end());
    // Objects 2 and 3 are part of the input in each case. The only triple of 3 after its class is
    // always the last line of the echo, which gives `AfterInput` a fixed place to cut. The colour
    // of 2 would show up as Albedo if a case converted it by mistake.
    const Captured io = Convert({
        {"1", material},
        {"2", {{"ClassIDa", "int", "935280431"}, {"diffuse", "Color", "[0.5,0.5,0.5,1]"}}},
        {"3", {{"ClassIDa", "int", "1083512799"}, {"baseMtl", "Reference", "2"}}},
    });
    EXPECT_EQ(AfterInput(io.out, "       baseMtl  Reference  2"), c.trace);
    EXPECT_EQ(io.err, "");
    ExpectPairs(c.pairs);
    ExpectTextures({}, {});
  }
}

TEST_F(ConvertToQZPBRTest, EachMaterialClassConvertsEndToEnd) {
  dir_.WriteFile("scene/textures/bump.png", tavorin::test::PngImage());
  dir_.WriteFile("scene/maps/gloss.png", tavorin::test::PngImage());
  // A folder of another machine: the files can be found only by their names, beside the scene or
  // in a folder below it.
  const std::string other = "C:\\Users\\ann\\scene\\";

  {
    SCOPED_TRACE("FBX standard material");
    result_ = Tavo_Result();
    const Captured io = Convert({
        {"20",
         {{"ThisObjectType", "string", "MainMaterial"},
          {"DiffuseColor", "Reference", "21"},
          {"ShininessExponent", "Float", "512"},
          {"TransparentColor", "Color", "[0.5,0.5,0.5,1]"},
          {"TransparencyFactor", "Float", "0.5"},
          {"SpecularColor", "Color", "[0,1,0,1]"},
          {"NormalMap", "Reference", "22"}}},
        {"21", {{"Path", "string", other + "wood.png"}}},
        {"22", {{"Path", "string", other + "normal.png"}}},
    });
    EXPECT_EQ(AfterInput(io.out, "       Path  string  " + other + "normal.png"),
              "Standard FBX function\nAlbedo: 21\nNormalPBR: 22\n");
    // normal.png was never written. The message quotes its full foreign path, while wood.png with
    // the same prefix is found.
    EXPECT_EQ(io.err, Missing(other + "normal.png"));
    // Roughness falls as shininess rises, here 1 - 512 / 1024 = 0.5. A transparent colour that is
    // not black, with a factor of 0.5, sets the transparency flag to 1. Pure green gives the green
    // weight, 0.7154, as Specular.
    ExpectPairs(With(DefaultPairs(),
                     {{"Roughness", "0.500000"},
                      {"TransparencyPBR", "1"},
                      {"Specular", "0.715400"},
                      {"SpecularTint", "[0,1,0,1]"}},
                     {"Albedo"}));
    ExpectTextures({"Albedo", "NormalPBR"}, {image_, ""});
  }
  {
    SCOPED_TRACE("VRayMtlWrapper around a VRayMtl");
    result_ = Tavo_Result();
    const Captured io = Convert({
        {"30", {{"ThisObjectType", "string", "MainMaterial"}, {"ClassIDa", "int", "1083512799"}, {"baseMtl", "Reference", "31"}}},
        {"31",
         {{"ClassIDa", "int", "935280431"},
          {"FileLocation", "string", "/nowhere"},
          {"diffuse", "Color", "[0.8,0.1,0.1,1]"},
          {"texmap_reflectionGlossiness", "Reference", "33"},
          {"texmap_bump", "Reference", "32"}}},
        {"32", {{"RefObjectUID", "string", "34"}}},
        {"33", {{"Path", "string", other + "gloss.png"}}},
        {"34", {{"Path", "string", other + "bump.png"}}},
    });
    // Texture 32 has no path of its own but a RefObjectUID. The converter follows it to 34 and
    // prints a line for both, and the path comes from 34.
    EXPECT_EQ(AfterInput(io.out, "       Path  string  " + other + "bump.png"),
              "VRayMtlWrapper model function\nVRayMtl function\nRoughness: 33\nNormalPBR: 32\nNormalPBR: 34\n");
    EXPECT_EQ(io.err, "");
    ExpectPairs(With(DefaultPairs(), {{"Albedo", "[0.8,0.1,0.1,1]"}}, {"Roughness"}));
    // Both files are found below the location of the object record, so the FileLocation of
    // `/nowhere` on the inner material has no effect.
    ExpectTextures({"Roughness", "NormalPBR"}, {dir_.Path("scene/maps/gloss.png"), dir_.Path("scene/textures/bump.png")});
  }
  {
    SCOPED_TRACE("VRay2SidedMtl around an FBX standard material");
    result_ = Tavo_Result();
    // The inner material carries no mark and no ClassIDa: the wrapper's reference alone selects
    // it, and the missing class sends it to the FBX converter.
    const Captured io = Convert({
        {"40", {{"ThisObjectType", "string", "MainMaterial"}, {"ClassIDa", "int", "1617324138"}, {"frontMtl", "Reference", "41"}}},
        {"41", {{"DiffuseColor", "Color", "[0.2,0.3,0.4,1]"}, {"Opacity", "Float", "0.5"}}},
    });
    EXPECT_EQ(AfterInput(io.out, "       Opacity  Float  0.5"), "VRay2SidedMtl model function\nStandard FBX function\n");
    EXPECT_EQ(io.err, "");
    ExpectPairs(With(DefaultPairs(), {{"Albedo", "[0.2,0.3,0.4,1]"}, {"Cutout_Opacity", "0.5"}}));
    ExpectTextures({}, {});
  }
  {
    SCOPED_TRACE("unknown class");
    result_ = Tavo_Result();
    const Captured io = Convert({
        {"50", {{"ThisObjectType", "string", "MainMaterial"}, {"ClassIDa", "int", "1941"}, {"diffuse", "Reference", "51"}}},
        {"51", {{"Path", "string", image_}}},
    });
    EXPECT_EQ(AfterInput(io.out, "       Path  string  " + image_),
              "Unknown Material ClassIDa: 1941, create yellow default material\n");
    EXPECT_EQ(io.err, "");
    ExpectPairs(YellowPairs());
    // The diffuse reference leads to an image that exists, but the yellow material reads nothing
    // of the input and so adds no texture.
    ExpectTextures({}, {});
  }
}

TEST_F(ConvertToQZPBRTest, EntriesAlreadyInTheResultStayInFront) {
  result_.parameterNames.Append("Albedo");
  result_.parameterValues.Append("[0,1,0,1]");
  result_.textureNames.Append("NormalPBR");
  result_.texturePaths.Append("earlier.png");
  // The earlier texture gets empty mapping entries so that the four texture lists start out
  // equally long and entry 1 of each belongs to the new texture.
  result_.textureMappingNames.emplace_back();
  result_.textureMappingValues.emplace_back();

  Convert({{"1", {{"ThisObjectType", "string", "MainMaterial"}, {"DiffuseColor", "Reference", "2"}}},
           {"2", {{"Path", "string", image_}}}});
  // The earlier Albedo row stays although the new material has an Albedo texture: a texture only
  // keeps its own conversion from writing the row. Readers may therefore meet a name both as a
  // parameter and as a texture.
  PairList expected = {{"Albedo", "[0,1,0,1]"}};
  const PairList rest = With(DefaultPairs(), {}, {"Albedo"});
  expected.insert(expected.end(), rest.begin(), rest.end());
  ExpectPairs(expected);
  EXPECT_EQ(Texts(result_.textureNames), (Strings{"NormalPBR", "Albedo"}));
  EXPECT_EQ(Texts(result_.texturePaths), (Strings{"earlier.png", image_}));
  ASSERT_EQ(result_.textureMappingNames.size(), 2u);
  EXPECT_EQ(result_.textureMappingNames[0].Size(), 0);
  EXPECT_EQ(Texts(result_.textureMappingNames[1]), kMappingNames);
}

// Numbers in the input are read and the computed values written as under "C",
// whatever numeric and stream locale the host has set.
TEST_F(ConvertToQZPBRTest, NumbersReadAndWrittenAsUnderCUnderCommaLocale) {
  // The fractions are chosen to show a dot that is not understood. Read only up to the dot, 512.5
  // would become 512 and Roughness 0.500000; read whole it is 1 - 512.5 / 1024 = 0.499512. In the
  // VRayMtl case the glossiness values are turned round: 0.25 gives a Roughness of 0.75, and
  // 1.5e-1 a ClearcoatRoughness of 0.85.
  const struct {
    const char* name;
    Triples material;  // besides ("ThisObjectType", "MainMaterial")
    PairList changes;
  } cases[] = {
      {"FBX standard material",
       {{"ShininessExponent", "Float", "512.5"},
        {"TransparentColor", "Color", "[0.5,0.5,0.5,1]"},
        {"TransparencyFactor", "Float", "0.5"},
        {"SpecularColor", "Color", "[0.5,0.5,0.5,1]"}},
       {{"Roughness", "0.499512"}, {"TransparencyPBR", "1"}, {"Specular", "0.500000"}, {"SpecularTint", "[0.5,0.5,0.5,1]"}}},
      {"VRayMtl",
       {{"ClassIDa", "int", "935280431"},
        {"refraction", "Color", "[0,0.5,0,1]"},
        {"texmap_roughness", "Float", "0.25"},
        {"sheen_color", "Color", "[0,0,0.5,1]"},
        {"coat_glossiness", "Float", "1.5e-1"},
        {"reflection", "Color", "[0.5,0.5,0.5,1]"}},
       {{"Albedo", "[0,0.5,0,1]"},
        {"Roughness", "0.750000"},
        {"TransparencyPBR", "1"},
        {"Sheen", "1"},
        {"SheenColor", "[0,0,0.5,1]"},
        {"ClearcoatRoughness", "0.850000"},
        {"Specular", "0.500000"},
        {"SpecularTint", "[0.5,0.5,0.5,1]"}}},
  };
  // Stands outside the loop, so both conversions run while it is in scope.
  tavorin::test::CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    result_ = Tavo_Result();
    Triples material = {{"ThisObjectType", "string", "MainMaterial"}};
    material.insert(material.end(), c.material.begin(), c.material.end());
    const Captured io = Convert({{"1", material}});
    EXPECT_EQ(io.err, "");
    ExpectPairs(With(DefaultPairs(), c.changes));
    ExpectTextures({}, {});
  }
}

// `names` can be one longer than `values`, which is why they are two lists here and not pairs.
struct ErrorCase {
  const char* name;
  Triples material;
  bool outOfRange;  // else invalid argument
  const char* message;
  const char* trace;
  Strings names;   // parameterNames afterwards
  Strings values;  // parameterValues afterwards
};

TEST_F(ConvertToQZPBRTest, NumberErrorsLeaveTheExportWithWhatWasAppended) {
  // A row's name is appended before its value is worked out, so a bad shininess leaves Roughness
  // without a value. The transparency factor is read before its own name is appended, and the
  // lists stay equally long. 1e60 is beyond the range of a float, hence the other exception. In
  // the last case Albedo is missing from the names because its texture was already taken.
  const std::vector<ErrorCase> cases = {
      {"FBX shininess that is no number",
       {{"ShininessExponent", "Float", "high"}},
       false,
       "invalid stof argument",
       "Standard FBX function\n",
       {"Earlier", "Albedo", "Metallic", "Roughness"},
       {"earlier", "[1,1,1,1]", "0"}},
      {"FBX transparency factor out of range",
       {{"TransparentColor", "Color", "[1,1,1,1]"}, {"TransparencyFactor", "Float", "1e60"}},
       true,
       "stof argument out of range",
       "Standard FBX function\n",
       {"Earlier", "Albedo", "Metallic", "Roughness"},
       {"earlier", "[1,1,1,1]", "0", "0"}},
      {"VRayMtl glossiness that is no number, after a texture",
       {{"ClassIDa", "int", "935280431"}, {"texmap_diffuse", "Reference", "2"}, {"texmap_roughness", "Float", "abc"}},
       false,
       "invalid stof argument",
       "VRayMtl function\nAlbedo: 2\n",
       {"Earlier", "Metallic", "Roughness"},
       {"earlier", "0"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    result_ = Tavo_Result();
    result_.parameterNames.Append("Earlier");
    result_.parameterValues.Append("earlier");
    Triples material = {{"ThisObjectType", "string", "MainMaterial"}};
    material.insert(material.end(), c.material.begin(), c.material.end());

    // Stays as it is if the call returns normally, so the comparison of messages fails. An
    // exception of a third type is not caught here and GoogleTest reports it.
    std::string message = "<nothing thrown>";
    bool rightType = false;
    Captured io;
    {
      // The capture is started by hand because the export throws: the output is collected by
      // `Stop` after the catch blocks, so the trace printed before the error is still there to
      // check.
      tavorin::test::OutputCapture capture;
      try {
        Tavorin_ConvertToQZPBR({{"1", material}, {"2", {{"Path", "string", image_}}}},
                               Tavo_Object{ZELUnicodeString(location_.c_str())}, result_);
      } catch (const std::out_of_range& error) {
        rightType = c.outOfRange;
        message = error.what();
      } catch (const std::invalid_argument& error) {
        rightType = !c.outOfRange;
        message = error.what();
      }
      io = capture.Stop();
    }
    // Each handler sets this only if its type is the expected one, so a right message in the wrong
    // exception still fails.
    EXPECT_TRUE(rightType);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(AfterInput(io.out, "       Path  string  " + image_), c.trace);
    EXPECT_EQ(Texts(result_.parameterNames), c.names);
    EXPECT_EQ(Texts(result_.parameterValues), c.values);
  }
}

#if defined(__linux__)
// Standard output that refuses every write: the conversion still runs to its
// end, and std::cout reports the failure afterwards.
TEST(ConvertToQZPBRTrace, FailedWritesLeaveTheConversionWhole) {
  // Both buffers are emptied first, so that text from earlier tests reaches the real output and is
  // not lost in the failing one.
  std::cout.flush();
  std::fflush(stdout);
  const int saved = ::dup(1);
  // On Linux each write to this device fails as if the disk were full, while opening it succeeds.
  const int full = ::open("/dev/full", O_WRONLY);
  // Both descriptors are checked before standard output is switched, so a failure here returns
  // with the output still in place.
  ASSERT_GE(saved, 0);
  ASSERT_GE(full, 0);
  ::dup2(full, 1);
  Tavo_Result result;
  const Tavo_Object object{ZELUnicodeString("/nonexistent/tavorin-full")};
  Tavorin_ConvertToQZPBR({{"1", {{"ThisObjectType", "string", "MainMaterial"}, {"ClassIDa", "int", "7"}}},
                          {"2", {{"a", "string", "x"}, {"b", "string", "y"}}}},
                         object, result);
  // Has to be read before the `clear` below, which wipes the state.
  const bool failed = std::cout.bad();
  // The error flags of stdout and of `std::cout` are separate and both outlast the switch back. A
  // `std::cout` left in the failed state would drop the output of the tests that follow.
  std::clearerr(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(full);
  std::cout.clear();

  // The checks wait until standard output is restored; before that their own messages would be
  // refused as well.
  EXPECT_TRUE(failed);
  // Class 7 is unknown, so this is the full yellow list, with a value for each name.
  EXPECT_EQ(result.parameterNames.Size(), 31);
  EXPECT_EQ(result.parameterValues.Size(), 31);
}
#endif

}  // namespace
