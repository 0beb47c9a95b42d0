// Export 2 through the exported function: how each kind of value text is
// read, the parameter table, lookups, textures, references and lifetime, the
// no-material path and host failures.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builder/BuilderSupport.h"
#include "common/CaptureOutput.h"
#include "common/CommaLocale.h"
#include "common/TempDir.h"

namespace tavorin {
namespace test {
namespace {

// What a model parameter should hold after a build.
struct Want {
  // When false, v and i are not compared at all; ExpectParameter then checks the parameter against
  // the model's own default.
  bool set;
  float v[3];  // colour components, or the float in v[0]
  int i;       // Integer and Boolean
};
Want Unset() { return {false, {0, 0, 0}, 0}; }
Want Rgb(float r, float g, float b) { return {true, {r, g, b}, 0}; }
Want F(float f) { return {true, {f, 0, 0}, 0}; }
// Want does not record which kind it was made for. ExpectParameter picks the field to compare from
// the kind the material reports, so F(2) given for an integer parameter would be compared as i =
// 0.
Want I(int i) { return {true, {0, 0, 0}, i}; }

// An ASSERT in here returns from this helper and not from the calling test, so the caller goes on
// to its next check after a failure.
void ExpectParameter(const VisMaterial& m, const char* modelName, const Want& want) {
  SCOPED_TRACE(modelName);
  const int index = m.GetParameterIndex(modelName);
  ASSERT_GE(index, 0);
  // Must stop here on a mismatch, because want.set decides below whether the expected value or the
  // model's default is the reference.
  ASSERT_EQ(m.IsParameterValueSet(index), want.set);
  const VisParameterValue v = m.GetParameterValue(index);
  if (!want.set) {
    // Untouched: still the model's default.
    const VisParameterValue d = m.GetModel().GetParameterDefinition(index)->defaultValue;
    // Exact comparison is right for a default, which has not been through text parsing. The three
    // fields are compared whatever the parameter's kind, so a write to the wrong field shows up
    // too.
    EXPECT_EQ(v.color[0], d.color[0]);
    EXPECT_EQ(v.color[1], d.color[1]);
    EXPECT_EQ(v.color[2], d.color[2]);
    EXPECT_EQ(v.scalar, d.scalar);
    EXPECT_EQ(v.integer, d.integer);
    return;
  }
  switch (v.kind) {
    case VisParameterKind::Color:
      EXPECT_FLOAT_EQ(v.color[0], want.v[0]);
      EXPECT_FLOAT_EQ(v.color[1], want.v[1]);
      EXPECT_FLOAT_EQ(v.color[2], want.v[2]);
      break;
    case VisParameterKind::Float:
      // Google Test's float comparison counts representable steps, and infinity is one step above
      // the largest finite float. EXPECT_FLOAT_EQ would therefore accept a value clamped to that
      // maximum, so infinities are compared exactly.
      if (std::isinf(want.v[0])) {
        EXPECT_EQ(v.scalar, want.v[0]);
      } else {
        EXPECT_FLOAT_EQ(v.scalar, want.v[0]);
      }
      break;
    // Integer and Boolean both keep their value in `integer`, a boolean as 0 or 1.
    default:
      EXPECT_EQ(v.integer, want.i);
  }
}

// Only `modelName` may have been changed by the build.
void ExpectOnlyTouched(const VisMaterial& m, const char* modelName) {
  // Walks the material's whole parameter list, so a value or texture that landed on a neighbouring
  // parameter is found even when the intended one is right as well.
  for (int i = 0; i < m.GetParameterCount(); ++i) {
    if (m.GetParameterName(i) == modelName) continue;
    EXPECT_FALSE(m.IsParameterValueSet(i)) << m.GetParameterName(i);
    EXPECT_EQ(m.GetParameterTexture(i), nullptr) << m.GetParameterName(i);
  }
}

// One entry of a result and the model parameter it should arrive at. The two names can differ by
// more than case: "FlakesDensity" feeds flakeCoverage.
struct ValueCase {
  const char* resultName;
  const char* text;
  const char* modelName;
  Want want;
};

TEST_F(BuilderTest, ValueTextsAreReadByKind) {
  // 1e60 is far beyond the largest float, about 3.4e38. The overflow cases expect infinity with
  // the sign of the text, not a clamped or an unset value.
  const float inf = HUGE_VALF;
  // The kinds fail differently. A float or integer text that does not parse still sets its
  // parameter, to 0, while a colour without four pieces leaves it unset. Reading stops at the
  // first character that does not fit: "0.75abc" gives 0.75, "0,5" gives 0 and the integer "2.9"
  // gives 2.
  const ValueCase cases[] = {
      // Colours: three components, alpha ignored.
      {"AttenuationColor", "[0.999,0.999,0.999,1]", "attenuationColor", Rgb(0.999f, 0.999f, 0.999f)},
      {"AttenuationColor", "[0.1,0.2,0.3,0]", "attenuationColor", Rgb(0.1f, 0.2f, 0.3f)},
      {"Albedo", "[1,1,0,1]", "albedo", Rgb(1, 1, 0)},
      {"Albedo", "1,0.5,0.25,1", "albedo", Rgb(1, 0.5f, 0.25f)},
      {"Albedo", "[ 0.2, 0.4, 0.6, 1]", "albedo", Rgb(0.2f, 0.4f, 0.6f)},
      {"SpecularTint", "[2,-1,1e-3,1]", "specularTint", Rgb(2, -1, 0.001f)},
      // A piece that does not parse reads 0; the others still count.
      {"FlakesColor", "[x,0.5,y,1]", "flakeColor", Rgb(0, 0.5f, 0)},
      {"EmissionColor", "[a,b,c,d]", "emissionColor", Rgb(0, 0, 0)},
      // Not exactly four pieces: left at the default.
      {"SubsurfaceColor", "[1,0,0]", "subsurfaceColor", Unset()},
      {"SubsurfaceColor", "[1,0,0,1,5]", "subsurfaceColor", Unset()},
      {"SubsurfaceColor", "[]", "subsurfaceColor", Unset()},
      {"SubsurfaceColor", "", "subsurfaceColor", Unset()},
      {"SubsurfaceColor", "0.5", "subsurfaceColor", Unset()},
      // Floats.
      {"Ior", "1.5", "ior", F(1.5f)},
      {"Specular", "0.212500", "specular", F(0.2125f)},
      {"Roughness", "-1.000000", "roughness", F(-1)},
      {"AttenuationDistance", "1000", "attenuationDistance", F(1000)},
      {"Metallic", "0.75abc", "metallic", F(0.75f)},
      {"Metallic", "abc", "metallic", F(0)},
      {"Metallic", "", "metallic", F(0)},
      {"Metallic", "0,5", "metallic", F(0)},
      {"EmissionValue", "1e60", "emissionValue", F(inf)},
      {"EmissionValue", "-1e60", "emissionValue", F(-inf)},
      {"TransparencyPBR", "1", "transparency", F(1)},
      {"Translucency", "0.25", "translucency", F(0.25f)},
      {"Anisotropy", "0.5", "anisotropy", F(0.5f)},
      {"Anisotropy_Rotation", "0.125", "anisotropyRotation", F(0.125f)},
      {"Sheen", "1", "sheen", F(1)},
      {"Cutout_Opacity", "0.25", "cutoutOpacity", F(0.25f)},
      {"FlakesDensity", "0.7", "flakeCoverage", F(0.7f)},
      {"FlakesSize", "0.5", "flakeSize", F(0.5f)},
      {"FlakesRoughness", "0.1", "flakeRoughness", F(0.1f)},
      {"Clearcoat", "0.9", "clearcoat", F(0.9f)},
      {"ClearcoatRoughness", "0.05", "clearcoatRoughness", F(0.05f)},
      // Integers.
      {"EmissionMode", "6", "emissionMode", I(6)},
      {"EmissionMode", "-3", "emissionMode", I(-3)},
      {"EmissionMode", "2.9", "emissionMode", I(2)},
      {"EmissionMode", "x", "emissionMode", I(0)},
      // Booleans: exactly "true" is 1.
      {"ThinWall", "true", "thinWalled", I(1)},
      {"ThinWall", "false", "thinWalled", I(0)},
      {"ThinWall", "TRUE", "thinWalled", I(0)},
      {"ThinWall", "True", "thinWalled", I(0)},
      {"ThinWall", "true ", "thinWalled", I(0)},
      {"ThinWall", "1", "thinWalled", I(0)},
      {"EmissionEnergyNormalization", "true", "emissionEnergyNormalization", I(1)},
      {"EmissionEnergyNormalization", "false", "emissionEnergyNormalization", I(0)},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.resultName) + " '" + c.text + "'");
    // The result holds this one entry, so whatever else changes on the material is a fault of the
    // build. The application is deleted at the end of each round, before the next one is built.
    Built built(MakeResult({{c.resultName, c.text}}));
    const VisMaterial* m = built.Material();
    ASSERT_NE(m, nullptr);
    ExpectParameter(*m, c.modelName, c.want);
    ExpectOnlyTouched(*m, c.modelName);
  }
}

// Colour pieces and float texts of every length up to well past any buffer
// of the reader, with digits that matter at both ends: each is read whole.
TEST_F(BuilderTest, NumberTextsOfEveryLengthAreReadWhole) {
  // Four is the shortest length the texts below allow: length - 4 is unsigned and would wrap round
  // for anything smaller. At 4 they are "0025" and "2.e1".
  for (std::size_t length = 4; length <= 200; ++length) {
    // The significant digits stand at the very end, so a copy cut short reads 0 or 2 instead of
    // 25.
    const std::string padded = std::string(length - 2, '0') + "25";           // 25
    // Here both ends matter: without the trailing "e1" the text reads 2, without the leading "2"
    // it reads 0.
    const std::string exponent = "2." + std::string(length - 4, '0') + "e1";  // 20
    SCOPED_TRACE("length " + std::to_string(length));
    // The third piece has a minus sign and is one character longer than the others, so piece
    // lengths of both parities meet a possible buffer limit in the same round. The whole text is 3
    // * length + 7 characters, 607 in the last round.
    const std::string colour = "[" + padded + "," + exponent + ",-" + padded + ",1]";
    Built built(MakeResult({{"Albedo", colour.c_str()}, {"Ior", exponent.c_str()}}));
    const VisMaterial* m = built.Material();
    ASSERT_NE(m, nullptr);
    ExpectParameter(*m, "albedo", Rgb(25, 20, -25));
    ExpectParameter(*m, "ior", F(20));
  }
}

// One distinct value and one texture for every row: each lands on its own
// parameter, value before texture, rows in table order.
TEST_F(BuilderTest, EveryRowReachesItsParameterInTableOrder) {
  struct Row {
    const char* resultName;
    const char* text;
    const char* modelName;
    Want want;
  };
  // The order of this array is itself an expectation: the loop at the end demands rising sequence
  // numbers from row to row. A new row has to go where the builder's parameter table has it. The
  // two boolean rows both expect 1, so it is their texture paths that tell them apart.
  const Row rows[] = {
      {"Albedo", "[0.01,0.02,0.03,1]", "albedo", Rgb(0.01f, 0.02f, 0.03f)},
      {"Metallic", "0.02", "metallic", F(0.02f)},
      {"Roughness", "0.03", "roughness", F(0.03f)},
      {"TransparencyPBR", "0.04", "transparency", F(0.04f)},
      {"Translucency", "0.05", "translucency", F(0.05f)},
      {"Anisotropy", "0.06", "anisotropy", F(0.06f)},
      {"Anisotropy_Rotation", "0.07", "anisotropyRotation", F(0.07f)},
      {"Sheen", "0.08", "sheen", F(0.08f)},
      {"Cutout_Opacity", "0.09", "cutoutOpacity", F(0.09f)},
      {"FlakesDensity", "0.10", "flakeCoverage", F(0.10f)},
      {"FlakesColor", "[0.11,0.12,0.13,1]", "flakeColor", Rgb(0.11f, 0.12f, 0.13f)},
      {"FlakesSize", "0.12", "flakeSize", F(0.12f)},
      {"FlakesRoughness", "0.13", "flakeRoughness", F(0.13f)},
      {"Clearcoat", "0.14", "clearcoat", F(0.14f)},
      {"ClearcoatRoughness", "0.15", "clearcoatRoughness", F(0.15f)},
      {"Specular", "0.16", "specular", F(0.16f)},
      {"SpecularTint", "[0.17,0.18,0.19,1]", "specularTint", Rgb(0.17f, 0.18f, 0.19f)},
      {"ThinWall", "true", "thinWalled", I(1)},
      {"Ior", "1.19", "ior", F(1.19f)},
      {"AttenuationDistance", "20", "attenuationDistance", F(20)},
      {"AttenuationColor", "[0.21,0.22,0.23,1]", "attenuationColor", Rgb(0.21f, 0.22f, 0.23f)},
      {"SubsurfaceColor", "[0.22,0.23,0.24,1]", "subsurfaceColor", Rgb(0.22f, 0.23f, 0.24f)},
      {"EmissionColor", "[0.23,0.24,0.25,1]", "emissionColor", Rgb(0.23f, 0.24f, 0.25f)},
      {"EmissionValue", "24", "emissionValue", F(24)},
      {"EmissionMode", "25", "emissionMode", I(25)},
      {"EmissionEnergyNormalization", "true", "emissionEnergyNormalization", I(1)},
  };
  // Lists in reverse order, so that the build order can only come from the
  // parameter table.
  Tavo_Result result;
  for (auto it = std::rbegin(rows); it != std::rend(rows); ++it) {
    result.parameterNames.Append(it->resultName);
    result.parameterValues.Append(it->text);
    result.textureNames.Append(it->resultName);
    // The path is made from the model name, so the check below can rebuild it and a texture
    // attached to the wrong parameter is recognised by its path.
    result.texturePaths.Append((std::string("maps/") + it->modelName + ".png").c_str());
  }
  Built built(result);
  const VisMaterial* m = built.Material();
  ASSERT_NE(m, nullptr);
  // Holds the sequence number of the last change seen. Starting from 0 with a strict comparison
  // also requires the first row's value to have a number above 0.
  unsigned previous = 0;
  for (const Row& row : rows) {
    ExpectParameter(*m, row.modelName, row.want);
    const int index = m->GetParameterIndex(row.modelName);
    const IVisTexturePtr texture = m->GetParameterTexture(index);
    ASSERT_NE(texture, nullptr) << row.modelName;
    EXPECT_EQ(texture->GetSourcePath(), std::string("maps/") + row.modelName + ".png");
    EXPECT_TRUE(texture->GetGenerateMipMaps());
    EXPECT_TRUE(texture->GetKeepInMemory());
    EXPECT_EQ(texture->GetUsageFormat(), 0);
    // value, then texture, then the next row
    EXPECT_GT(m->GetParameterValueSequence(index), previous) << row.modelName;
    EXPECT_GT(m->GetParameterTextureSequence(index), m->GetParameterValueSequence(index)) << row.modelName;
    previous = m->GetParameterTextureSequence(index);
  }
  // These four have no row above and no entry in the result, so a value here could only come from
  // a row writing to the wrong parameter. NamesNeverReadLeaveTheMaterialAlone covers the case
  // where the result does name them.
  for (const char* never : {"normal", "sheenColor", "sheenRoughness", "subsurfaceAnisotropy"}) {
    EXPECT_FALSE(built.IsSet(never)) << never;
  }
}

TEST_F(BuilderTest, ApplicationCarriesTheMaterialAndInheritance) {
  Built built(MakeResult({{"Ior", "1.4"}}));
  ASSERT_EQ(built.code, 0);
  ASSERT_NE(built.application, nullptr);
  const ZELGraphicMaterial* graphic = built.application->GetGraphicMaterial();
  ASSERT_NE(graphic, nullptr);
  // Compares the pointers: the wrapper must hold the very material the application hands out, not
  // an equal copy.
  EXPECT_EQ(graphic->GetMaterial(), built.application->GetMaterial());
  EXPECT_TRUE(built.application->IsInheritanceSet());
  EXPECT_EQ(built.application->GetInheritance(), 1);
  EXPECT_EQ(built.application->GetInheritanceLayer(), -2);
  EXPECT_EQ(built.Material()->GetModel().GetName(), "QZPBR");
  EXPECT_EQ(built.Material()->GetModel().GetRelease(), 4230);

  // The export kept nothing: the application holds the only reference to the
  // graphic material, which holds the only one to the material.
  EXPECT_EQ(graphic->GetRefCount(), 1);
  EXPECT_EQ(built.Material()->GetRefCount(), 1);
  const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
  // The factory is already gone while the material it created is still alive, so the built
  // application does not depend on it.
  EXPECT_EQ(live.factories, 0);
  EXPECT_EQ(live.applications, 1);
  EXPECT_EQ(live.graphicMaterials, 1);
  EXPECT_EQ(live.materials, 1);
  // TearDown checks that deleting the application frees all of it.
}

TEST_F(BuilderTest, EmptyResultBuildsTheDefaultMaterial) {
  // The braces matter: with Tavo_Result() this line would declare a function instead of building
  // anything. Empty lists are no error, since Material() also checks that the return code is 0.
  Built built(Tavo_Result{});
  const VisMaterial* m = built.Material();
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < m->GetParameterCount(); ++i) {
    EXPECT_FALSE(m->IsParameterValueSet(i)) << m->GetParameterName(i);
    EXPECT_EQ(m->GetParameterTexture(i), nullptr) << m->GetParameterName(i);
  }
}

TEST_F(BuilderTest, FirstEntryOfANameIsTheOneRead) {
  // The three Ior texts give different values, so the result tells which entry was read: 1.3 for
  // the first, 2 for the third, and 0 if the last one, "oops", had won.
  Built built(MakeResult({{"Ior", "1.3"}, {"Metallic", "1"}, {"Ior", "2.0"}, {"Ior", "oops"}},
                         {{"Albedo", "first.png"}, {"Albedo", "second.png"}}));
  ExpectParameter(*built.Material(), "ior", F(1.3f));
  ASSERT_NE(built.Texture("albedo"), nullptr);
  EXPECT_EQ(built.Texture("albedo")->GetSourcePath(), "first.png");
  // One change each: the later entries are never applied.
  const VisMaterial* m = built.Material();
  // Metallic comes before Ior in table order, and the albedo texture before both, so nothing else
  // is numbered between these two values. If the two later Ior entries were applied as well, the
  // difference would be 3.
  EXPECT_EQ(m->GetParameterValueSequence(built.Index("ior")) - m->GetParameterValueSequence(built.Index("metallic")),
            1u);
}

TEST_F(BuilderTest, NamesAreMatchedExactly) {
  // "ior" and "albedo" are the model's own spellings, which must not be accepted as result names.
  // The others differ from a valid name by case or by one trailing space.
  Built built(MakeResult({{"ior", "2"}, {"IOR", "2"}, {"Ior ", "2"}, {"albedo", "[0,0,0,1]"}},
                         {{"albedo", "a.png"}, {"Metallic ", "m.png"}}));
  const VisMaterial* m = built.Material();
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < m->GetParameterCount(); ++i) {
    EXPECT_FALSE(m->IsParameterValueSet(i)) << m->GetParameterName(i);
    EXPECT_EQ(m->GetParameterTexture(i), nullptr) << m->GetParameterName(i);
  }
}

TEST_F(BuilderTest, ValueThenTextureOnOneParameter) {
  TempDir dir;
  // A complete binary PPM: 2 x 2 pixels of 3 bytes make the 12 bytes after the header. It has to
  // be a real image for the readability and width checks below.
  const std::string image =
      dir.WriteFile("maps/wood.ppm", "P6\n2 2\n255\n" + std::string(12, '\x40'));
  Built built(MakeResult({{"Albedo", "[0.5,0.25,0.125,1]"}}, {{"Albedo", image.c_str()}}));
  const VisMaterial* m = built.Material();
  ASSERT_NE(m, nullptr);
  // The colour is still there although a texture was set afterwards, so the texture does not
  // replace or clear the value.
  ExpectParameter(*m, "albedo", Rgb(0.5f, 0.25f, 0.125f));
  const IVisTexturePtr texture = built.Texture("albedo");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetSourcePath(), image);
  EXPECT_TRUE(texture->IsReadableImage());
  EXPECT_EQ(texture->GetWidth(), 2);
  const int albedo = built.Index("albedo");
  EXPECT_LT(m->GetParameterValueSequence(albedo), m->GetParameterTextureSequence(albedo));
  ExpectOnlyTouched(*m, "albedo");
}

TEST_F(BuilderTest, TextureWithoutValueAndMissingFiles) {
  TempDir dir;
  // This path is not created, while the next one exists but holds no image. With the empty path of
  // Roughness that makes three ways for a texture to be unreadable.
  const std::string missing = dir.Path("maps/none.png");
  const std::string notImage = dir.WriteFile("maps/text.png", "plain text");
  Built built(MakeResult({}, {{"Roughness", ""}, {"NormalPBR", "n.png"}, {"Specular", missing.c_str()},
                              {"EmissionColor", notImage.c_str()}}));
  const VisMaterial* m = built.Material();
  ASSERT_NE(m, nullptr);
  struct Case {
    const char* modelName;
    std::string path;
  };
  const Case cases[] = {{"roughness", ""}, {"specular", missing}, {"emissionColor", notImage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelName);
    // A texture alone must not mark the parameter as having a value; the two states are kept
    // apart.
    EXPECT_FALSE(built.IsSet(c.modelName));
    const IVisTexturePtr texture = built.Texture(c.modelName);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSourcePath(), c.path);
    EXPECT_FALSE(texture->IsReadableImage());
  }
  EXPECT_EQ(built.Texture("normal"), nullptr);
  // Four textures were named, but NormalPBR has no row, so three objects are held. An unreadable
  // file still counts as a texture.
  EXPECT_EQ(VisTestSupport::GetLiveObjects().textures, 3);
}

TEST_F(BuilderTest, NamesNeverReadLeaveTheMaterialAlone) {
  const Tavo_Result plain = MakeResult({{"Albedo", "[0.3,0.3,0.3,1]"}, {"Ior", "1.45"}}, {{"Metallic", "m.png"}});
  // The entries shared with `plain` come last on purpose. Albedo moves from position 1 to 7, Ior
  // from 2 to 8 and the Metallic texture from 1 to 3, so the build must find them by name and pair
  // each with the text at the same position.
  Tavo_Result extra = MakeResult({{"NormalPBR", "[0.5,0.5,1,1]"},
                                  {"SheenColor", "[1,0,0,1]"},
                                  {"SheenRoughness", "0.7"},
                                  {"SubsurfaceAnisotropy", "0.3"},
                                  {"Texture_Mapping_behavior", "1"},
                                  {"Mapping", "6"},
                                  {"Albedo", "[0.3,0.3,0.3,1]"},
                                  {"Ior", "1.45"}},
                                 {{"NormalPBR", "normal.png"}, {"SheenColor", "sheen.png"}, {"Metallic", "m.png"}});
  // Default mapping entries, to show that the mapping lists do not influence the material either.
  extra.textureMappingNames.resize(3);
  extra.textureMappingValues.resize(3);
  Built a(plain);
  Built b(extra);
  ASSERT_NE(a.Material(), nullptr);
  ASSERT_NE(b.Material(), nullptr);
  // Describe writes out each parameter's name, value and texture path, so one comparison covers
  // the whole material, including parameters this test does not name.
  EXPECT_EQ(Describe(*a.Material()), Describe(*b.Material()));
  EXPECT_FALSE(b.IsSet("normal"));
  EXPECT_EQ(b.Texture("normal"), nullptr);
  EXPECT_FALSE(b.IsSet("sheenColor"));
}

TEST_F(BuilderTest, ListsOutOfStepReadAsAbsent) {
  // A name without its value or path, as export 1 leaves the lists after a
  // number error; for a parameter of each kind.
  const struct {
    const char* name;  // in the result
    const char* model;
  } kinds[] = {{"Roughness", "roughness"},
               {"SpecularTint", "specularTint"},
               {"EmissionMode", "emissionMode"},
               {"ThinWall", "thinWalled"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Tavo_Result result = MakeResult({{"Metallic", "0.5"}}, {{"Albedo", "a.png"}});
    // The names list now has two entries and the values list one, so the name is found at position
    // 2, past the end of the values. The same is done to the texture lists below.
    result.parameterNames.Append(kind.name);
    result.textureNames.Append(kind.name);
    Built built(result);
    ASSERT_NE(built.Material(), nullptr);
    ExpectParameter(*built.Material(), "metallic", F(0.5f));
    ASSERT_NE(built.Texture("albedo"), nullptr);
    // A missing value is not the same as an empty one: an empty text sets a float to 0, as
    // ValueTextsAreReadByKind shows, while here the parameter must stay unset.
    EXPECT_FALSE(built.IsSet(kind.model));
    EXPECT_EQ(built.Texture(kind.model), nullptr);
  }
}

TEST_F(BuilderTest, ResultIsLeftUnchanged) {
  const Tavo_Result result = MakeResult({{"Albedo", "[1,0,0,1]"}, {"ThinWall", "true"}}, {{"Albedo", "a.png"}});
  // Taken before the build, as the reference for the comparison afterwards.
  const Tavo_Result copy = result;
  Built built(result);
  ASSERT_EQ(built.code, 0);
  // Equal sizes are required first, so that the positions taken from the copy are valid in the
  // result too.
  ASSERT_EQ(result.parameterNames.Size(), copy.parameterNames.Size());
  // The lists count from 1, so the last entry is at Size().
  for (int i = 1; i <= copy.parameterNames.Size(); ++i) {
    EXPECT_STREQ(result.parameterNames[i], copy.parameterNames[i]);
    EXPECT_STREQ(result.parameterValues[i], copy.parameterValues[i]);
  }
  EXPECT_STREQ(result.texturePaths[1], "a.png");
}

// Export 2 writes nothing, also for missing textures, unreadable values and
// no material.
TEST_F(BuilderTest, BuildWritesNothing) {
  const Tavo_Result result = MakeResult({{"Albedo", "[x]"}, {"Ior", "abc"}, {"EmissionMode", "?"}},
                                        {{"Albedo", ""}, {"Roughness", "no/such/file.png"}});
  const Captured written = CaptureOutput([&] {
    { Built built(result); }
    // Declared after the first build has ended, so that one gets a real material and the second
    // gets none. Both applications are also destroyed inside the capture, which makes it cover the
    // clean-up as well.
    VisTestSupport::ScopedNoMaterial noMaterial;
    Built none(result);
  });
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "");
}

TEST_F(BuilderTest, NoMaterialReturnsEPointerAndLeavesThePointer) {
  VisTestSupport::ScopedNoMaterial noMaterial;
  // A real object on the stack gives the pointer a value that can be recognised afterwards. The
  // Built helper would not do here: it starts from null and deletes whatever the pointer holds.
  ZELMaterialApplication sentinel;
  ZELMaterialApplication* application = &sentinel;
  const long code = create_qzpbr21x_material_application_from_veri_parameters_list(
      MakeResult({{"Ior", "1.5"}}, {{"Albedo", "a.png"}}), application);
  EXPECT_LT(code, 0);
  // Comparing the low 32 bits gives the same check for a 32-bit and a 64-bit long. With 64 bits a
  // positive 0x80004003 would pass it too, which is why the sign is tested separately.
  EXPECT_EQ(Low32(code), 0x80004003u);
  EXPECT_EQ(application, &sentinel);
  const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
  EXPECT_EQ(live.applications, 1);  // the sentinel
  EXPECT_EQ(live.factories, 0);
  EXPECT_EQ(live.materials, 0);
  EXPECT_EQ(live.textures, 0);
}

// The texture step runs whatever the value step did: a colour that does not
// split into four pieces and a float that does not parse still get their
// textures.
TEST_F(BuilderTest, TextureFollowsAValueThatSetsNothing) {
  // The first two colours split into three pieces and into none, so they stay unset; "abc" sets
  // metallic to 0. The texture must arrive in both situations.
  Built built(MakeResult({{"Albedo", "[1,0,0]"}, {"SubsurfaceColor", ""}, {"Metallic", "abc"}},
                         {{"Albedo", "a.png"}, {"SubsurfaceColor", "s.png"}, {"Metallic", "m.png"}}));
  const VisMaterial* m = built.Material();
  ASSERT_NE(m, nullptr);
  ExpectParameter(*m, "albedo", Unset());
  ExpectParameter(*m, "subsurfaceColor", Unset());
  ExpectParameter(*m, "metallic", F(0));
  const std::pair<const char*, const char*> textures[] = {
      {"albedo", "a.png"}, {"subsurfaceColor", "s.png"}, {"metallic", "m.png"}};
  for (const auto& [modelName, path] : textures) {
    const IVisTexturePtr texture = built.Texture(modelName);
    ASSERT_NE(texture, nullptr) << modelName;
    EXPECT_EQ(texture->GetSourcePath(), path);
  }
}

// Host calls of a build, in order, with the numeric locale in force at each.
struct HostCall {
  VisTestSupport::FailPoint call;
  std::string numericLocale;
};
// One list shared by the tests that record calls. It lives until the program ends, so each of them
// has to clear it before it starts observing.
std::vector<HostCall>& HostCalls() {
  static std::vector<HostCall> calls;
  return calls;
}
void RecordHostCall(VisTestSupport::FailPoint call) {
  // With a null argument setlocale only reports the current locale. The name is copied into a
  // string at once, because a later setlocale call may overwrite the returned buffer.
  const char* locale = std::setlocale(LC_NUMERIC, nullptr);
  HostCalls().push_back({call, locale ? locale : ""});
}
// Drops the locale names, so that the order can be compared with a plain list of call kinds in one
// step.
std::vector<VisTestSupport::FailPoint> HostCallOrder() {
  std::vector<VisTestSupport::FailPoint> order;
  for (const HostCall& c : HostCalls()) order.push_back(c.call);
  return order;
}

// "C" is in force only while a number is read: every setter, texture load
// and application call runs under the caller's numeric locale. Rows go in
// table order, value before texture, and the build ends with the wrapper,
// SetMaterial and SetInheritance.
TEST_F(BuilderTest, HostCallsRunUnderTheCallersLocale) {
  using VisTestSupport::FailPoint;
  CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  const std::string callers = std::setlocale(LC_NUMERIC, nullptr);
  HostCalls().clear();
  {
    // Created before the build so that it sees the first call, and kept in this block so that
    // recording has stopped before the list is examined.
    VisTestSupport::ScopedCallObserver observer(RecordHostCall);
    // EmissionMode is listed first and Albedo last, the reverse of what is expected below, so the
    // order of the calls cannot come from the result's lists.
    Built built(MakeResult({{"EmissionMode", "2"}, {"Ior", "1.5"}, {"ThinWall", "true"}, {"Albedo", "[0.5,0.5,0.5,1]"}},
                           {{"Ior", "i.png"}, {"Albedo", "a.png"}}));
    ASSERT_EQ(built.code, 0);
    ExpectParameter(*built.Material(), "ior", F(1.5f));
  }
  // Eleven calls: four values, two textures with two calls each, and the three that finish the
  // application. A row without a texture entry must not cause a texture call.
  const std::vector<FailPoint> want = {
      FailPoint::SetParameterValue, FailPoint::CreateTexture, FailPoint::SetParameterTexture,  // albedo
      FailPoint::SetParameterValue,                                                           // thinWalled
      FailPoint::SetParameterValue, FailPoint::CreateTexture, FailPoint::SetParameterTexture,  // ior
      FailPoint::SetParameterValue,                                                           // emissionMode
      FailPoint::CreateGraphicMaterial, FailPoint::SetMaterial, FailPoint::SetInheritance};
  EXPECT_EQ(HostCallOrder(), want);
  for (const HostCall& c : HostCalls()) EXPECT_EQ(c.numericLocale, callers) << static_cast<int>(c.call);
}

// A wrapper that yields no graphic material: the null is still attached, the
// inheritance still set, an application still returned, and the builder's
// reference to the material is given up.
TEST_F(BuilderTest, NoGraphicMaterialStillGivesAnApplication) {
  using VisTestSupport::FailPoint;
  VisTestSupport::ScopedNoGraphicMaterial noGraphic;
  HostCalls().clear();
  VisTestSupport::ScopedCallObserver observer(RecordHostCall);
  Built built(MakeResult({{"Ior", "1.4"}}, {{"Albedo", "a.png"}}));
  ASSERT_EQ(built.code, 0);
  ASSERT_NE(built.application, nullptr);
  EXPECT_EQ(built.application->GetGraphicMaterial(), nullptr);
  EXPECT_TRUE(built.application->IsInheritanceSet());
  EXPECT_EQ(built.application->GetInheritance(), 1);
  EXPECT_EQ(built.application->GetInheritanceLayer(), -2);
  const std::vector<FailPoint> order = HostCallOrder();
  // Guards the iterator arithmetic in the next statement, which needs at least three calls. The
  // calls before them are left to HostCallsRunUnderTheCallersLocale.
  ASSERT_GE(order.size(), 3u);
  const std::vector<FailPoint> last(order.end() - 3, order.end());
  EXPECT_EQ(last, (std::vector<FailPoint>{FailPoint::CreateGraphicMaterial, FailPoint::SetMaterial,
                                          FailPoint::SetInheritance}));
  const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
  EXPECT_EQ(live.factories, 0);
  // No wrapper took over the material, so giving up the builder's reference frees it, and its
  // texture with it, while the application is still alive.
  EXPECT_EQ(live.materials, 0);
  EXPECT_EQ(live.graphicMaterials, 0);
  EXPECT_EQ(live.textures, 0);
  EXPECT_EQ(live.applications, 1);
}

// Floats and colours are read as under "C" under a decimal-comma locale, and
// that locale is in force again after the build.
TEST_F(BuilderTest, NumbersReadAsUnderCUnderCommaLocale) {
  CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  // Under a decimal comma, parsing "1.5" stops at the point and gives 1. Without this precondition
  // the test would pass even if the build did not switch the locale.
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the comma locale is not in force";
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  {
    // The texts read differently under the two locales: with a decimal comma in force Ior would
    // come out as 1, EmissionValue as 2 and the colour as black.
    Built built(MakeResult({{"Ior", "1.5"},
                            {"AttenuationColor", "[0.25,0.5,0.75,1]"},
                            {"EmissionValue", "2.5e1"},
                            {"EmissionMode", "3"}}));
    const VisMaterial* m = built.Material();
    ASSERT_NE(m, nullptr);
    ExpectParameter(*m, "ior", F(1.5f));
    ExpectParameter(*m, "attenuationColor", Rgb(0.25f, 0.5f, 0.75f));
    ExpectParameter(*m, "emissionValue", F(25));
    ExpectParameter(*m, "emissionMode", I(3));
  }
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  char printed[16];
  // Prints a number as well as comparing the locale's name, to show that the decimal comma really
  // is in effect again.
  std::snprintf(printed, sizeof printed, "%.1f", 1.5);
  EXPECT_STREQ(printed, "1,5");
}

// Only the numeric category is switched and restored: under a caller's
// locale whose categories differ (character types and numbers under the
// comma locale, the rest under "C"), every category is as it was afterwards.
TEST_F(BuilderTest, OnlyTheNumericCategoryIsSwitchedAndRestored) {
  CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  // Resets all categories first, so that the mixture set up below is the same whatever CommaLocale
  // has switched.
  std::setlocale(LC_ALL, "C");
  ASSERT_NE(std::setlocale(LC_CTYPE, CommaLocale::kName), nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, CommaLocale::kName), nullptr);
  // When categories differ, the name reported for LC_ALL describes the whole combination, so a
  // single string comparison at the end covers every category.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  {
    Built built(MakeResult({{"Ior", "1.5"}, {"AttenuationColor", "[0.25,0.5,0.75,1]"}}));
    const VisMaterial* m = built.Material();
    ASSERT_NE(m, nullptr);
    ExpectParameter(*m, "ior", F(1.5f));
    ExpectParameter(*m, "attenuationColor", Rgb(0.25f, 0.5f, 0.75f));
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// A host call that throws leaves the export with every reference given up,
// the caller's pointer untouched and the numeric locale as it was.
TEST_F(BuilderTest, HostFailureLeavesNothingBehind) {
  using VisTestSupport::FailPoint;
  const FailPoint points[] = {FailPoint::SetParameterValue,     FailPoint::SetParameterTexture,
                              FailPoint::CreateTexture,         FailPoint::CreateGraphicMaterial,
                              FailPoint::SetMaterial,           FailPoint::SetInheritance};
  CommaLocale comma;  // where available; the check below holds for any locale
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // Has values and textures, so that a build passes through each of the six fail points. A point
  // the build did not reach would not throw, and EXPECT_THROW would fail.
  const Tavo_Result result =
      MakeResult({{"Albedo", "[0.5,0.5,0.5,1]"}, {"Ior", "1.5"}}, {{"Albedo", "a.png"}, {"Ior", "b.png"}});
  for (FailPoint point : points) {
    SCOPED_TRACE(static_cast<int>(point));
    // Calls the export directly: if it threw inside Built's constructor there would be no helper
    // object left to inspect the pointer through.
    ZELMaterialApplication* application = nullptr;
    {
      VisTestSupport::ScopedFailPoint fail(point);
      EXPECT_THROW(create_qzpbr21x_material_application_from_veri_parameters_list(result, application),
                   std::runtime_error);
    }
    EXPECT_EQ(application, nullptr);
    // For the last two points an application and a graphic material already exist when the call
    // throws, so this also checks that those are released.
    EXPECT_TRUE(NothingAlive());
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  }
}

// Seeded garbage in every value text: each build succeeds, every scalar row
// is set (a boolean to 1 exactly when its text is "true", which some rounds
// give it), and everything is freed (TearDown; the sanitizer build checks the
// reads).
TEST_F(BuilderTest, MutatedValueTextsStillBuild) {
  const char* const names[] = {"Albedo", "Metallic", "Roughness", "TransparencyPBR", "Translucency",
                               "Anisotropy", "Anisotropy_Rotation", "Sheen", "Cutout_Opacity",
                               "FlakesDensity", "FlakesColor", "FlakesSize", "FlakesRoughness",
                               "Clearcoat", "ClearcoatRoughness", "Specular", "SpecularTint", "ThinWall",
                               "Ior", "AttenuationDistance", "AttenuationColor", "SubsurfaceColor",
                               "EmissionColor", "EmissionValue", "EmissionMode",
                               "EmissionEnergyNormalization"};
  // Holds what number and list texts are made of, including the letters for "nan", "inf" and
  // hexadecimal forms. The two bytes of a UTF-8 letter are drawn separately, so broken sequences
  // occur. There is no 'r' or 'u', so "true" cannot arise by chance.
  const std::string alphabet = "[]0123456789.,-+eExXnaifpt \t\xc3\xa9";
  // The standard fixes the output of mt19937 for a given seed, and the plain remainders below keep
  // it that way; the library's distributions may differ between implementations. A failing round
  // can thus be repeated anywhere.
  std::mt19937 random(20261222u);
  for (int round = 0; round < 300; ++round) {
    Tavo_Result result;
    std::map<std::string, std::string> texts;
    for (const char* name : names) {
      std::string text;
      const int length = static_cast<int>(random() % 24);
      for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
      // Replaces the text in about one case of three, for whatever kind the row has, so colours
      // and floats are given "true" as unreadable text too.
      if (random() % 3 == 0) text = "true";
      texts[name] = text;
      result.parameterNames.Append(name);
      result.parameterValues.Append(text.c_str());
    }
    Built built(result);
    const VisMaterial* m = built.Material();
    ASSERT_NE(m, nullptr);
    // Takes for granted that the model's parameters 0 to 25 are the ones fed by the 26 names
    // above; a change to either has to keep them matched. Colours are passed over because a text
    // without four pieces leaves them unset, while a scalar is set even from garbage.
    for (int i = 0; i < 26; ++i) {
      if (m->GetParameterKind(i) == VisParameterKind::Color) continue;
      EXPECT_TRUE(m->IsParameterValueSet(i)) << m->GetParameterName(i);
    }
    for (const auto& [resultName, modelName] : {std::pair<const char*, const char*>{"ThinWall", "thinWalled"},
                                                {"EmissionEnergyNormalization", "emissionEnergyNormalization"}})
      EXPECT_EQ(built.Value(modelName).integer, texts[resultName] == "true" ? 1 : 0)
          << resultName << " '" << texts[resultName] << "'";
  }
}

}  // namespace
}  // namespace test
}  // namespace tavorin
