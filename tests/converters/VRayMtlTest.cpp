/*
 * Checks how ConvertVRayMtl picks a source for each row, where several parameters can feed one row
 * and one parameter can feed several. The tables group the rows by rule, such as override by
 * refraction, first present candidate or inverted glossiness. They run through CheckRowCase, which
 * compares the whole result and the printed text, so an extra texture or a changed neighbouring
 * row fails a case too. The last tests follow a chain of references, break off at unreadable
 * numbers and reuse one result.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "converters/Converters.h"
#include "common/TempDir.h"
#include "converters/ConverterTesting.h"

namespace tavorin::test {
namespace {

constexpr char kTrace[] = "VRayMtl function";

// The expected defaults are the same table that the FBX standard material is held to; only the
// trace line differs here.
TEST(VRayMtl, OnlyFileLocationGivesTheDefaults) {
  const TestMaterial material = Material({});
  Tavo_ExportedObjects objects;
  Tavo_Result result;
  const Captured output = CaptureOutput([&] { Convert(ConvertVRayMtl, material, objects, result); });

  EXPECT_EQ(result.parameterNames.Size(), 31);
  EXPECT_EQ(result.parameterValues.Size(), 31);
  EXPECT_EQ(Pairs(result), ExpectedRows({}).pairs);
  EXPECT_EQ(result.textureNames.Size(), 0);
  EXPECT_EQ(result.texturePaths.Size(), 0);
  EXPECT_TRUE(result.textureMappingNames.empty());
  EXPECT_TRUE(result.textureMappingValues.empty());
  EXPECT_EQ(output.out, "VRayMtl function\n");
  EXPECT_EQ(output.err, "");
}

// Albedo looks first at refraction, then at texmap_diffuse, then at diffuse. Refraction counts
// only if its type is exactly Color and red, green or blue is not 0; alpha plays no part. When it
// counts, its text becomes Albedo and TransparencyPBR turns 1: [0,0,0.001,1] is enough,
// [0,0,0,0.5] is not. A texmap_diffuse that is present wins over diffuse whatever its type, so the
// String none is copied as it stands.
TEST(VRayMtl, AlbedoAndTransparencyFollowRefraction) {
  const RowCase cases[] = {
      {"grey refraction overrides diffuse",
       {{"diffuse", "Color", "[0.8,0.1,0.1,1]"}, {"refraction", "Color", "[0.5,0.5,0.5,1]"}},
       {{"Albedo", "[0.5,0.5,0.5,1]"}, {"TransparencyPBR", "1"}}},
      {"black refraction leaves diffuse",
       {{"diffuse", "Color", "[0.8,0.1,0.1,1]"}, {"refraction", "Color", "[0,0,0,1]"}},
       {{"Albedo", "[0.8,0.1,0.1,1]"}, {"TransparencyPBR", "0"}}},
      {"black refraction with alpha",
       {{"diffuse", "Color", "[0.8,0.1,0.1,1]"}, {"refraction", "Color", "[0,0,0,0.5]"}},
       {{"Albedo", "[0.8,0.1,0.1,1]"}, {"TransparencyPBR", "0"}}},
      {"almost black refraction",
       {{"refraction", "Color", "[0,0,0.001,1]"}},
       {{"Albedo", "[0,0,0.001,1]"}, {"TransparencyPBR", "1"}}},
      {"refraction reference is no colour",
       {{"diffuse", "Color", "[0.8,0.1,0.1,1]"}, {"refraction", "Reference", "30"}},
       {{"Albedo", "[0.8,0.1,0.1,1]"}, {"TransparencyPBR", "0"}}},
      // Only a refraction of type "Color" overrides; the colours here differ
      // from the albedo default and from the diffuse colour.
      {"refraction of another type",
       {{"refraction", "Float", "[0.6,0.7,0.8,1]"}},
       {{"TransparencyPBR", "0"}}},
      {"refraction of another type leaves diffuse",
       {{"diffuse", "Color", "[0.8,0.1,0.1,1]"}, {"refraction", "color", "[0.6,0.7,0.8,1]"}},
       {{"Albedo", "[0.8,0.1,0.1,1]"}, {"TransparencyPBR", "0"}}},
      {"refraction of a type with a trailing blank",
       {{"refraction", "Color ", "[0.6,0.7,0.8,1]"}},
       {{"TransparencyPBR", "0"}}},
      {"refraction overrides a diffuse texture",
       {{"texmap_diffuse", "Reference", "31"}, {"refraction", "Color", "[0.2,0.3,0.4,1]"}},
       {{"Albedo", "[0.2,0.3,0.4,1]"}, {"TransparencyPBR", "1"}}},
      {"diffuse texture wins over diffuse",
       {{"texmap_diffuse", "Reference", "32"}, {"diffuse", "Color", "[0.8,0.1,0.1,1]"}},
       {Texture("Albedo", "32")}},
      {"present texmap_diffuse of any type wins",
       {{"texmap_diffuse", "String", "none"}, {"diffuse", "Color", "[0.8,0.1,0.1,1]"}},
       {{"Albedo", "none"}}},
      {"diffuse reference", {{"diffuse", "Reference", "33"}}, {Texture("Albedo", "33")}},
  };
  // A case without expected textures also demands that no texture line is printed, so an
  // overridden texmap_diffuse must not be resolved and a refraction reference must not be
  // followed.
  for (const RowCase& c : cases) CheckRowCase(ConvertVRayMtl, kTrace, c);
}

// Presence alone picks the candidate, not type or content: Metallic takes texmap_metalness, then
// reflection_metalness, then metalness. With reflection_metalness 0.2 and metalness as reference
// 41, the row copies 0.2 and reference 41 is left alone. Copies are not parsed, so 0.5x with its
// leading blank passes through unchanged. Only the type Reference changes the outcome, by making
// the row a texture.
TEST(VRayMtl, CopyRowsTakeTheFirstPresentCandidate) {
  const RowCase cases[] = {
      {"reflection_metalness alone", {{"reflection_metalness", "Float", "0.2"}}, {{"Metallic", "0.2"}}},
      {"metalness alone", {{"metalness", "Float", "0.9"}}, {{"Metallic", "0.9"}}},
      {"texmap_metalness reference wins",
       {{"texmap_metalness", "Reference", "40"}, {"reflection_metalness", "Float", "0.2"}},
       {Texture("Metallic", "40")}},
      {"texmap_metalness of another type is copied",
       {{"texmap_metalness", "Float", "0.7"}, {"reflection_metalness", "Float", "0.2"}, {"metalness", "Float", "1"}},
       {{"Metallic", "0.7"}}},
      {"reflection_metalness before metalness",
       {{"reflection_metalness", "Float", "0.2"}, {"metalness", "Reference", "41"}},
       {{"Metallic", "0.2"}}},
      {"anisotropy and rotation",
       {{"anisotropy", "Float", "0.3"}, {"anisotropy_rotation", "Reference", "42"}},
       {{"Anisotropy", "0.3"}, Texture("Anisotropy_Rotation", "42")}},
      {"opacity and coat copied verbatim",
       {{"texmap_opacity", "Float", " 0.5x"}, {"coat_amount", "Float", "2"}},
       {{"Cutout_Opacity", " 0.5x"}, {"Clearcoat", "2"}}},
      {"opacity and coat textures",
       {{"texmap_opacity", "Reference", "43"}, {"coat_amount", "Reference", "44"}},
       {Texture("Cutout_Opacity", "43"), Texture("Clearcoat", "44")}},
      {"self illumination colour", {{"selfIllumination", "Color", "[1,1,0.5,1]"}}, {{"EmissionColor", "[1,1,0.5,1]"}}},
      {"self illumination texture wins",
       {{"texmap_self_illumination", "Reference", "45"}, {"selfIllumination", "Color", "[1,1,0.5,1]"}},
       {Texture("EmissionColor", "45")}},
      {"bump copied", {{"texmap_bump", "String", "bumpy"}}, {{"NormalPBR", "bumpy"}}},
      {"bump texture", {{"texmap_bump", "Reference", "46"}}, {Texture("NormalPBR", "46")}},
      {"parameters that feed no row",
       {{"Ior", "Float", "2"}, {"refraction_ior", "Float", "1.33"}, {"reflection_glossiness", "Float", "0.1"}},
       {}},
  };
  // The last case holds names that look like sources but feed no row: Ior stays 1.5 in spite of
  // refraction_ior 1.33, and Roughness stays 0 although reflection_glossiness is 0.1.
  for (const RowCase& c : cases) CheckRowCase(ConvertVRayMtl, kTrace, c);
}

// One parameter drives two rows by different rules. SheenColor copies the value or takes the
// texture, while Sheen is 1 only for the type Color with red, green or blue not 0. A Vector
// [0.5,0,0,1] therefore sets the colour but leaves Sheen at 0.
TEST(VRayMtl, SheenRowsShareTheirSource) {
  const RowCase cases[] = {
      {"sheen colour", {{"sheen_color", "Color", "[0.5,0,0,1]"}}, {{"Sheen", "1"}, {"SheenColor", "[0.5,0,0,1]"}}},
      {"black sheen colour", {{"sheen_color", "Color", "[0,0,0,1]"}}, {{"Sheen", "0"}, {"SheenColor", "[0,0,0,1]"}}},
      {"sheen colour of another type",
       {{"sheen_color", "Vector", "[0.5,0,0,1]"}},
       {{"Sheen", "0"}, {"SheenColor", "[0.5,0,0,1]"}}},
      {"sheen texture", {{"sheen_color", "Reference", "50"}}, {{"Sheen", "0"}, Texture("SheenColor", "50")}},
  };
  for (const RowCase& c : cases) CheckRowCase(ConvertVRayMtl, kTrace, c);
}

// Glossiness g is written as 1 - g unless brdf_useRoughness holds exactly TRUE, whatever its type;
// true and 1 leave the inversion on. So 0.25 becomes 0.750000, or 0.250000 with the switch, and
// 1.5 becomes -0.500000 because nothing is clamped. Roughness tries texmap_reflectionGlossiness,
// texmap_roughness and roughness in that order. The first two are parsed and follow the switch,
// but roughness is copied as text. References become textures and are not inverted.
TEST(VRayMtl, RoughnessRowsInvertGlossinessUnlessSwitched) {
  const RowCase cases[] = {
      {"sheen glossiness", {{"sheen_glossiness", "Float", "0.25"}}, {{"SheenRoughness", "0.750000"}}},
      {"sheen glossiness, switch TRUE",
       {{"sheen_glossiness", "Float", "0.25"}, {"brdf_useRoughness", "Bool", "TRUE"}},
       {{"SheenRoughness", "0.250000"}}},
      {"sheen glossiness, switch true",
       {{"sheen_glossiness", "Float", "0.25"}, {"brdf_useRoughness", "Bool", "true"}},
       {{"SheenRoughness", "0.750000"}}},
      {"sheen glossiness, switch 1",
       {{"sheen_glossiness", "Float", "0.25"}, {"brdf_useRoughness", "Int", "1"}},
       {{"SheenRoughness", "0.750000"}}},
      {"switch of any type",
       {{"sheen_glossiness", "Float", "0.8"}, {"brdf_useRoughness", "String", "TRUE"}},
       {{"SheenRoughness", "0.800000"}}},
      {"coat glossiness 1", {{"coat_glossiness", "Float", "1"}}, {{"ClearcoatRoughness", "0.000000"}}},
      {"glossiness above 1", {{"coat_glossiness", "Float", "1.5"}}, {{"ClearcoatRoughness", "-0.500000"}}},
      {"coat texture uninverted, switch TRUE",
       {{"coat_glossiness", "Reference", "60"}, {"brdf_useRoughness", "Bool", "TRUE"}},
       {Texture("ClearcoatRoughness", "60")}},
      {"roughness copied verbatim", {{"roughness", "Float", "0.3"}}, {{"Roughness", "0.3"}}},
      {"roughness copied verbatim, switch TRUE",
       {{"roughness", "Float", "0.3"}, {"brdf_useRoughness", "Bool", "TRUE"}},
       {{"Roughness", "0.3"}}},
      {"roughness not a number is still copied", {{"roughness", "Float", "rough"}}, {{"Roughness", "rough"}}},
      {"texmap_roughness value inverted",
       {{"texmap_roughness", "Float", "0.4"}, {"roughness", "Float", "0.3"}},
       {{"Roughness", "0.600000"}}},
      {"texmap_roughness value, switch TRUE",
       {{"texmap_roughness", "Float", "0.4"}, {"brdf_useRoughness", "Bool", "TRUE"}},
       {{"Roughness", "0.400000"}}},
      {"glossiness texture first",
       {{"texmap_reflectionGlossiness", "Reference", "61"}, {"texmap_roughness", "Reference", "62"}},
       {Texture("Roughness", "61")}},
      {"roughness texture", {{"texmap_roughness", "Reference", "62"}}, {Texture("Roughness", "62")}},
      {"one switch for all three rows",
       {{"texmap_reflectionGlossiness", "Float", "0.9"},
        {"sheen_glossiness", "Float", "0.5"},
        {"coat_glossiness", "Float", "0.125"},
        {"brdf_useRoughness", "Bool", "TRUE"}},
       {{"Roughness", "0.900000"}, {"SheenRoughness", "0.500000"}, {"ClearcoatRoughness", "0.125000"}}},
  };
  for (const RowCase& c : cases) CheckRowCase(ConvertVRayMtl, kTrace, c);
}

// Specular is a weighted sum of the colour parts: red alone gives 0.2125, green alone 0.7154 and
// white 1, which leaves 0.0721 for blue. It reads texmap_reflection before reflection, whereas
// SpecularTint reads reflection only, so a green texmap_reflection sets Specular to 0.715400 while
// a red reflection still supplies the tint.
TEST(VRayMtl, SpecularRowsReadTheReflection) {
  const RowCase cases[] = {
      {"white", {{"reflection", "Color", "[1,1,1,1]"}}, {{"Specular", "1.000000"}, {"SpecularTint", "[1,1,1,1]"}}},
      {"red", {{"reflection", "Color", "[1,0,0,1]"}}, {{"Specular", "0.212500"}, {"SpecularTint", "[1,0,0,1]"}}},
      {"grey", {{"reflection", "Color", "[0.5,0.5,0.5,1]"}}, {{"Specular", "0.500000"}, {"SpecularTint", "[0.5,0.5,0.5,1]"}}},
      {"green", {{"reflection", "Color", "[0,1,0,1]"}}, {{"Specular", "0.715400"}, {"SpecularTint", "[0,1,0,1]"}}},
      {"texmap_reflection value feeds specular only",
       {{"texmap_reflection", "Color", "[0,1,0,1]"}, {"reflection", "Color", "[1,0,0,1]"}},
       {{"Specular", "0.715400"}, {"SpecularTint", "[1,0,0,1]"}}},
      {"texmap_reflection texture",
       {{"texmap_reflection", "Reference", "70"}, {"reflection", "Color", "[1,0,0,1]"}},
       {Texture("Specular", "70"), {"SpecularTint", "[1,0,0,1]"}}},
      {"reflection reference feeds both rows",
       {{"reflection", "Reference", "71"}},
       {Texture("Specular", "71"), Texture("SpecularTint", "71")}},
  };
  // Each row resolves its own texture, so the reference shared by two rows is traced twice, as
  // Specular: 71 and SpecularTint: 71.
  for (const RowCase& c : cases) CheckRowCase(ConvertVRayMtl, kTrace, c);
}

// Type and value must both match exactly, which is stricter than brdf_useRoughness, where TRUE of
// type String works too. The row writes its own lower-case true or false, and a reference gives
// false rather than a texture.
TEST(VRayMtl, ThinWallNeedsABoolTRUE) {
  const RowCase cases[] = {
      {"Bool TRUE", {{"refraction_thinWalled", "Bool", "TRUE"}}, {{"ThinWall", "true"}}},
      {"Bool true", {{"refraction_thinWalled", "Bool", "true"}}, {{"ThinWall", "false"}}},
      {"Bool 1", {{"refraction_thinWalled", "Bool", "1"}}, {{"ThinWall", "false"}}},
      {"String TRUE", {{"refraction_thinWalled", "String", "TRUE"}}, {{"ThinWall", "false"}}},
      {"Reference", {{"refraction_thinWalled", "Reference", "80"}}, {{"ThinWall", "false"}}},
  };
  for (const RowCase& c : cases) CheckRowCase(ConvertVRayMtl, kTrace, c);
}

// The uids 1 to 14 number the expected textures in row order, while the triples run the other way,
// so following the parameters would reverse the trace. The uids 0 and 15 belong to refraction and
// refraction_thinWalled, which take no texture; neither may appear in the output.
TEST(VRayMtl, TexturesResolveInRowOrder) {
  CheckRowCase(ConvertVRayMtl, kTrace,
               {"every texture row",
                {{"texmap_bump", "Reference", "14"},
                 {"reflection", "Reference", "13"},
                 {"texmap_reflection", "Reference", "12"},
                 {"texmap_self_illumination", "Reference", "11"},
                 {"coat_glossiness", "Reference", "10"},
                 {"coat_amount", "Reference", "9"},
                 {"texmap_opacity", "Reference", "8"},
                 {"sheen_glossiness", "Reference", "7"},
                 {"sheen_color", "Reference", "6"},
                 {"anisotropy_rotation", "Reference", "5"},
                 {"anisotropy", "Reference", "4"},
                 {"texmap_roughness", "Reference", "3"},
                 {"metalness", "Reference", "2"},
                 {"texmap_diffuse", "Reference", "1"},
                 {"refraction", "Reference", "0"},
                 {"refraction_thinWalled", "Reference", "15"}},
                {Texture("Albedo", "1"), Texture("Metallic", "2"), Texture("Roughness", "3"),
                 Texture("Anisotropy", "4"), Texture("Anisotropy_Rotation", "5"), Texture("SheenColor", "6"),
                 Texture("SheenRoughness", "7"), Texture("Cutout_Opacity", "8"), Texture("Clearcoat", "9"),
                 Texture("ClearcoatRoughness", "10"), Texture("EmissionColor", "11"), Texture("Specular", "12"),
                 Texture("SpecularTint", "13"), Texture("NormalPBR", "14")}});
}

// Object 12 holds no path, only a reference to object 13, which has one. The trace gets a line per
// object visited, under the target of the material's row, hence Albedo with 12 and then 13. The
// file lies in the subfolder maps, not in the folder the path names, so only the file name can
// lead to it.
TEST(VRayMtl, TextureChainIsFollowedFromTheMaterial) {
  TempDir folder;
  const std::string file = folder.WriteFile("maps/diffuse.png");
  const TestMaterial material = Material({{"texmap_diffuse", "Reference", "12"}}, folder.Text());
  Tavo_ExportedObjects objects;
  objects["12"] = {{"map1", "Reference", "13"}};
  objects["13"] = {{"Path", "string", "/other/machine/diffuse.png"}};
  Tavo_Result result;
  const Captured output = CaptureOutput([&] { Convert(ConvertVRayMtl, material, objects, result); });

  EXPECT_EQ(output.out, "VRayMtl function\nAlbedo: 12\nAlbedo: 13\n");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(Texts(result.textureNames), std::vector<std::string>{"Albedo"});
  // Asserted first, so that entry 1 exists when the next line reads it.
  ASSERT_EQ(result.texturePaths.Size(), 1);
  EXPECT_NE(std::string(static_cast<const char*>(result.texturePaths[1])).find("diffuse.png"), std::string::npos);
  EXPECT_EQ(Pairs(result), ExpectedRows({Texture("Albedo", "12")}).pairs);
}

// A failed read leaves the export after the roughness row appended its name.
TEST(VRayMtl, FailedRoughnessReadStopsTheConversion) {
  const std::vector<std::string> upToRoughness = {"Albedo", "Metallic", "Roughness"};
  // Eight values, Albedo to SheenColor; the ninth row, SheenRoughness, fails with its name already
  // added and so has no value.
  const std::vector<std::string> defaultsToSheen = {"[1,1,1,1]", "0", "0", "0", "0", "0", "0", "[0,0,0,1]"};
  std::vector<std::string> upToSheenRoughness;
  // kDefaultRows is in result order, so its first nine names end with SheenRoughness.
  for (std::size_t i = 0; i < 9; ++i) upToSheenRoughness.emplace_back(kDefaultRows[i].name);
  const struct {
    const char* label;
    std::vector<Triple> triples;
    const char* message;
    std::vector<std::string> names;
    std::vector<std::string> values;
  } cases[] = {
      {"texmap_roughness no number",
       {{"texmap_roughness", "Float", "abc"}, {"diffuse", "Color", "[0.1,0.2,0.3,1]"}},
       "invalid stof argument",
       upToRoughness,
       {"[0.1,0.2,0.3,1]", "0"}},
      {"glossiness out of range, roughness mode",
       {{"texmap_reflectionGlossiness", "Float", "1e60"}, {"brdf_useRoughness", "Bool", "TRUE"}},
       "stof argument out of range",
       upToRoughness,
       {"[1,1,1,1]", "0"}},
      {"sheen glossiness no number",
       {{"sheen_glossiness", "Float", "x"}},
       "invalid stof argument",
       upToSheenRoughness,
       defaultsToSheen},
  };
  // The first case keeps its diffuse colour in the values, since Albedo is finished before
  // Roughness fails. In the second the switch turns the inversion off, yet the number is still
  // parsed and 1e60 does not fit a float.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TestMaterial material = Material(c.triples);
    Tavo_ExportedObjects objects;
    Tavo_Result result;
    std::string message;
    const Captured output = CaptureOutput([&] {
      try {
        Convert(ConvertVRayMtl, material, objects, result);
      } catch (const std::exception& error) {
        message = error.what();
      }
    });
    EXPECT_EQ(output.out, "VRayMtl function\n");
    EXPECT_EQ(message, c.message);
    // Pairs would drop the name that has no value, so the lists are compared separately.
    EXPECT_EQ(Texts(result.parameterNames), c.names);
    EXPECT_EQ(Texts(result.parameterValues), c.values);
  }
}

// The result starts with a pair of its own to show that earlier entries stay first and unchanged.
// Names are not checked for duplicates: Albedo ends up in the list three times, among 1 + 31 + 31
// pairs.
TEST(VRayMtl, ConvertingTwiceAppendsEveryRowTwice) {
  const TestMaterial material = Material({{"texmap_bump", "Reference", "5"}, {"coat_glossiness", "Float", "0.75"}});
  Tavo_ExportedObjects objects;
  Tavo_Result result;
  result.parameterNames.Append("Albedo");
  result.parameterValues.Append("[0,1,0,1]");
  const Captured output = CaptureOutput([&] {
    Convert(ConvertVRayMtl, material, objects, result);
    Convert(ConvertVRayMtl, material, objects, result);
  });

  // The coat_glossiness 0.75 is inverted to 0.250000; NormalPBR becomes a texture and adds no
  // pair.
  const std::vector<Pair> once = ExpectedRows({{"ClearcoatRoughness", "0.250000"}, Texture("NormalPBR", "5")}).pairs;
  std::vector<Pair> expected = {{"Albedo", "[0,1,0,1]"}};
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(result.parameterValues.Size(), result.parameterNames.Size());
  EXPECT_EQ(Pairs(result), expected);
  EXPECT_EQ(Texts(result.textureNames), (std::vector<std::string>{"NormalPBR", "NormalPBR"}));
  EXPECT_EQ(output.out, "VRayMtl function\nNormalPBR: 5\nVRayMtl function\nNormalPBR: 5\n");
}

}  // namespace
}  // namespace tavorin::test
