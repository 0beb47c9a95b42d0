/*
 * Checks which rows ConvertFbxStandardMaterial appends for given source parameters, and what it
 * prints on the way. Table cases go through CheckRowCase, which runs the converter on a fresh
 * result and compares pairs, texture lists and printed text as a whole, so a case lists only what
 * differs from kDefaultRows. References in those cases name no object, so a row that becomes a
 * texture leaves a trace line, an empty path and one message. Tests that need a real folder, a
 * thrown error or a result used twice call Convert themselves.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "VexoSysPath.h"
#include "converters/Converters.h"
#include "common/TempDir.h"
#include "converters/ConverterTesting.h"

namespace tavorin::test {
namespace {

constexpr char kTrace[] = "Standard FBX function";

// With no source parameter, 31 of the 32 rows in kDefaultRows write a pair; NormalPBR has no
// default and adds neither name nor value.
TEST(FbxStandardMaterial, OnlyFileLocationGivesTheDefaults) {
  const TestMaterial material = Material({});
  Tavo_ExportedObjects objects;
  Tavo_Result result;
  const Captured output = CaptureOutput([&] { Convert(ConvertFbxStandardMaterial, material, objects, result); });

  // Both sizes are checked on their own because Pairs stops at the shorter list and would hide a
  // surplus entry in the longer one.
  EXPECT_EQ(result.parameterNames.Size(), 31);
  EXPECT_EQ(result.parameterValues.Size(), 31);
  EXPECT_EQ(Pairs(result), ExpectedRows({}).pairs);
  EXPECT_EQ(result.textureNames.Size(), 0);
  EXPECT_EQ(result.texturePaths.Size(), 0);
  EXPECT_TRUE(result.textureMappingNames.empty());
  EXPECT_TRUE(result.textureMappingValues.empty());
  EXPECT_EQ(output.out, "Standard FBX function\n");
  EXPECT_EQ(output.err, "");
}

// Roughness is 1 - exponent / 1024 and is not clamped: 20 gives 1 - 0.019531 = 0.980469, 2048
// gives -1. TransparencyPBR is 1 only if red, green or blue is not 0 and the factor is not 0; an
// absent factor counts as 0, -0 equals 0, and nan differs from 0 and so passes. Specular weighs
// the colour parts, red alone giving 0.2125, whereas a reference in SpecularColor becomes a
// texture for Specular and leaves SpecularTint at its default.
TEST(FbxStandardMaterial, RowsFollowTheirSources) {
  const RowCase cases[] = {
      // Albedo: copy with texture.
      {"diffuse colour copied", {{"DiffuseColor", "Color", "[0.2, 0.3,0.4,1]"}}, {{"Albedo", "[0.2, 0.3,0.4,1]"}}},
      {"diffuse reference", {{"DiffuseColor", "Reference", "7"}}, {Texture("Albedo", "7")}},
      // Roughness from the shininess exponent.
      {"shininess 20", {{"ShininessExponent", "Float", "20"}}, {{"Roughness", "0.980469"}}},
      {"shininess 0", {{"ShininessExponent", "Float", "0"}}, {{"Roughness", "1.000000"}}},
      {"shininess 512", {{"ShininessExponent", "Float", "512"}}, {{"Roughness", "0.500000"}}},
      {"shininess 1024", {{"ShininessExponent", "Float", "1024"}}, {{"Roughness", "0.000000"}}},
      {"shininess 2048", {{"ShininessExponent", "Float", "2048"}}, {{"Roughness", "-1.000000"}}},
      {"shininess -512", {{"ShininessExponent", "Float", "-512"}}, {{"Roughness", "1.500000"}}},
      {"shininess reference", {{"ShininessExponent", "Reference", "8"}}, {Texture("Roughness", "8")}},
      // Transparency: colour not black and factor not 0.
      {"grey colour, factor 0.5",
       {{"TransparentColor", "Color", "[0.5,0.5,0.5,1]"}, {"TransparencyFactor", "Float", "0.5"}},
       {{"TransparencyPBR", "1"}}},
      {"grey colour, factor 0",
       {{"TransparentColor", "Color", "[0.5,0.5,0.5,1]"}, {"TransparencyFactor", "Float", "0"}},
       {{"TransparencyPBR", "0"}}},
      {"grey colour, no factor", {{"TransparentColor", "Color", "[0.5,0.5,0.5,1]"}}, {{"TransparencyPBR", "0"}}},
      {"black colour with alpha, factor 1",
       {{"TransparentColor", "Color", "[0,0,0,0.3]"}, {"TransparencyFactor", "Float", "1"}},
       {{"TransparencyPBR", "0"}}},
      {"no colour, factor 1", {{"TransparencyFactor", "Float", "1"}}, {{"TransparencyPBR", "0"}}},
      {"blue only, factor of another type",
       {{"TransparentColor", "Vector", "[0,0,0.25,1]"}, {"TransparencyFactor", "String", "0.01"}},
       {{"TransparencyPBR", "1"}}},
      {"grey colour, negative factor",
       {{"TransparentColor", "Color", "[0.5,0.5,0.5,1]"}, {"TransparencyFactor", "Float", "-0.5"}},
       {{"TransparencyPBR", "1"}}},
      {"grey colour, factor -0",
       {{"TransparentColor", "Color", "[0.5,0.5,0.5,1]"}, {"TransparencyFactor", "Float", "-0"}},
       {{"TransparencyPBR", "0"}}},
      {"grey colour, factor nan",
       {{"TransparentColor", "Color", "[0.5,0.5,0.5,1]"}, {"TransparencyFactor", "Float", "nan"}},
       {{"TransparencyPBR", "1"}}},
      // Opacity: copy without texture.
      {"opacity copied", {{"Opacity", "Float", "0.25"}}, {{"Cutout_Opacity", "0.25"}}},
      {"opacity of another type", {{"Opacity", "String", "0.25"}}, {{"Cutout_Opacity", "0.25"}}},
      {"opacity reference reads as absent", {{"Opacity", "Reference", "9"}}, {{"Cutout_Opacity", "1"}}},
      // Emission.
      {"emissive colour copied", {{"EmissiveColor", "Color", "[1,0.5,0,1]"}}, {{"EmissionColor", "[1,0.5,0,1]"}}},
      {"emissive reference", {{"EmissiveColor", "Reference", "10"}}, {Texture("EmissionColor", "10")}},
      // The specular colour feeds two rows.
      {"specular white",
       {{"SpecularColor", "Color", "[1,1,1,1]"}},
       {{"Specular", "1.000000"}, {"SpecularTint", "[1,1,1,1]"}}},
      {"specular red",
       {{"SpecularColor", "Color", "[1,0,0,1]"}},
       {{"Specular", "0.212500"}, {"SpecularTint", "[1,0,0,1]"}}},
      {"specular reference", {{"SpecularColor", "Reference", "11"}}, {Texture("Specular", "11")}},
      // Normal map: nothing without a source.
      {"normal map copied", {{"NormalMap", "String", "bump"}}, {{"NormalPBR", "bump"}}},
      {"normal map reference", {{"NormalMap", "Reference", "12"}}, {Texture("NormalPBR", "12")}},
      // Parameters that feed no row.
      {"unknown parameters ignored",
       {{"Metallic", "Float", "1"}, {"Ior", "Float", "2"}, {"AmbientColor", "Color", "[1,0,0,1]"}},
       {}},
  };
  for (const RowCase& c : cases) CheckRowCase(ConvertFbxStandardMaterial, kTrace, c);
}

// The sources stand in another order than the rows, so the textures come out right only if the
// converter walks its rows and not the parameters. Opacity is a reference too but yields no
// texture: Cutout_Opacity keeps its default 1 and is therefore missing from the expected changes.
TEST(FbxStandardMaterial, EveryTextureRowResolvesInRowOrder) {
  CheckRowCase(ConvertFbxStandardMaterial, kTrace,
               {"all references",
                {{"NormalMap", "Reference", "5"},
                 {"SpecularColor", "Reference", "4"},
                 {"EmissiveColor", "Reference", "3"},
                 {"ShininessExponent", "Reference", "2"},
                 {"DiffuseColor", "Reference", "1"},
                 {"Opacity", "Reference", "6"},
                 {"TransparentColor", "Color", "[1,1,1,1]"},
                 {"TransparencyFactor", "Float", "1"}},
                {Texture("Albedo", "1"),
                 Texture("Roughness", "2"),
                 {"TransparencyPBR", "1"},
                 Texture("EmissionColor", "3"),
                 Texture("Specular", "4"),
                 Texture("NormalPBR", "5")}});
}

// The stored path names a folder other than FileLocation, so only its last part, wood.png, can
// lead to the file. The file is empty, so resolving it must not depend on image content.
TEST(FbxStandardMaterial, TextureIsSoughtInTheFileLocationFolder) {
  TempDir folder;
  const std::string file = folder.WriteFile("wood.png");
  const TestMaterial material = Material({{"DiffuseColor", "Reference", "12"}}, folder.Text());
  Tavo_ExportedObjects objects;
  objects["12"] = {{"Path", "string", "C:\\elsewhere\\wood.png"}};
  Tavo_Result result;
  const Captured output = CaptureOutput([&] { Convert(ConvertFbxStandardMaterial, material, objects, result); });

  EXPECT_EQ(output.out, "Standard FBX function\nAlbedo: 12\n");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(Texts(result.textureNames), std::vector<std::string>{"Albedo"});
  // The file's text is passed through VexoSysPath first, so the comparison is made in the form
  // ToString gives and not in the one TempDir returns.
  const std::string expectedPath = static_cast<const char*>(VexoSysPath(ZELUnicodeString(file.c_str())).ToString(nullptr));
  EXPECT_EQ(Texts(result.texturePaths), std::vector<std::string>{expectedPath});
  // Asserted before entry 0 is read; these two count from 0, unlike parameterNames. Nine is the
  // number of entries in kMappingRows.
  ASSERT_EQ(result.textureMappingNames.size(), 1u);
  ASSERT_EQ(result.textureMappingValues.size(), 1u);
  EXPECT_EQ(result.textureMappingNames[0].Size(), 9);
  EXPECT_EQ(result.textureMappingValues[0].Size(), 9);
  EXPECT_EQ(Pairs(result), ExpectedRows({Texture("Albedo", "12")}).pairs);
}

// A failed read leaves the export; the rows before it stay.
TEST(FbxStandardMaterial, FailedReadStopsTheConversion) {
  // Names and values are listed apart because they can fall out of step. The shininess is read
  // after the Roughness row has added its name, so three names face two values. The transparency
  // factor is read before the TransparencyPBR row adds anything, so both lists end at three. 1e60
  // is a valid number but beyond float, whose maximum is about 3.4e38.
  const struct {
    const char* label;
    std::vector<Triple> triples;
    const char* message;
    std::vector<std::string> names;   // parameterNames afterwards
    std::vector<std::string> values;  // parameterValues afterwards
  } cases[] = {
      {"shininess no number",
       {{"ShininessExponent", "Float", "high"}},
       "invalid stof argument",
       {"Albedo", "Metallic", "Roughness"},
       {"[1,1,1,1]", "0"}},
      {"shininess out of range",
       {{"ShininessExponent", "Float", "1e60"}},
       "stof argument out of range",
       {"Albedo", "Metallic", "Roughness"},
       {"[1,1,1,1]", "0"}},
      {"transparency factor no number",
       {{"TransparentColor", "Color", "[1,1,1,1]"}, {"TransparencyFactor", "Float", "abc"}},
       "invalid stof argument",
       {"Albedo", "Metallic", "Roughness"},
       {"[1,1,1,1]", "0", "0"}},
      // The factor is read even when the colour alone decides.
      {"transparency factor no number, black colour",
       {{"TransparencyFactor", "Float", "abc"}},
       "invalid stof argument",
       {"Albedo", "Metallic", "Roughness"},
       {"[1,1,1,1]", "0", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TestMaterial material = Material(c.triples);
    Tavo_ExportedObjects objects;
    Tavo_Result result;
    std::string message;
    const Captured output = CaptureOutput([&] {
      // Caught within the lambda so that CaptureOutput can return normally and the text printed
      // before the failure can be compared. If nothing is thrown, message stays empty and the
      // check against c.message fails.
      try {
        Convert(ConvertFbxStandardMaterial, material, objects, result);
      } catch (const std::exception& error) {
        message = error.what();
      }
    });
    EXPECT_EQ(output.out, "Standard FBX function\n");
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(Texts(result.parameterNames), c.names);
    EXPECT_EQ(Texts(result.parameterValues), c.values);
  }
}

// The converter appends to what the result holds and does not clear it. Each pass adds 30 pairs:
// 32 rows less Albedo, which becomes a texture, and NormalPBR, which has no source.
TEST(FbxStandardMaterial, ConvertingTwiceAppendsEveryRowTwice) {
  const TestMaterial material = Material({{"DiffuseColor", "Reference", "3"}, {"SpecularColor", "Color", "[0,1,0,1]"}});
  Tavo_ExportedObjects objects;
  Tavo_Result result;
  const Captured output = CaptureOutput([&] {
    Convert(ConvertFbxStandardMaterial, material, objects, result);
    Convert(ConvertFbxStandardMaterial, material, objects, result);
  });

  std::vector<Pair> once = ExpectedRows({Texture("Albedo", "3"), {"Specular", "0.715400"}, {"SpecularTint", "[0,1,0,1]"}}).pairs;
  std::vector<Pair> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(result.parameterValues.Size(), result.parameterNames.Size());
  EXPECT_EQ(Pairs(result), twice);
  EXPECT_EQ(Texts(result.textureNames), (std::vector<std::string>{"Albedo", "Albedo"}));
  // A reference that finds no object still adds a mapping entry, which keeps the mappings in step
  // with textureNames.
  EXPECT_EQ(result.textureMappingNames.size(), 2u);
  EXPECT_EQ(output.out, "Standard FBX function\nAlbedo: 3\nStandard FBX function\nAlbedo: 3\n");
}

}  // namespace
}  // namespace tavorin::test
