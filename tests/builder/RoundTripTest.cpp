// Both exports in a row: a material of each recognised class (and one of an
// unknown class) converted by export 1 and built by export 2 gives the
// expected QZPBR parameters and textures.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "builder/BuilderSupport.h"
#include "common/CaptureOutput.h"
#include "common/TempDir.h"

namespace tavorin {
namespace test {
namespace {

using Triple = std::tuple<std::string, std::string, std::string>;

// Expected value of a model parameter after the build (every one of the 26
// table parameters is set by each converter unless it became a texture).
struct Want {
  VisParameterKind kind;
  // A colour uses all three numbers; a float uses only v[0], and the helper F leaves the other two
  // at zero.
  float v[3];
  // Compared for any kind that is neither Color nor Float, so it also carries flags: thinWalled
  // "TRUE" is expected as 1.
  int i;
  // False means that the parameter must have no value of its own, as when a texture takes its
  // place. The helpers that leave this member out of their braces get true.
  bool set = true;
};
Want Rgb(float r, float g, float b) { return {VisParameterKind::Color, {r, g, b}, 0}; }
Want F(float f) { return {VisParameterKind::Float, {f, 0, 0}, 0}; }
Want I(int i) { return {VisParameterKind::Integer, {0, 0, 0}, i}; }
// The kind and the zeros are only fillers: ExpectMaterial sees set == false and checks that the
// value is unset, without reading them.
Want TextureOnly() { return {VisParameterKind::Float, {0, 0, 0}, 0, false}; }

using Expected = std::map<std::string, Want>;

// What every converter writes for a material that has none of its source
// parameters (FBX standard and VRayMtl alike).
Expected Defaults() {
  // The keys must be spelled exactly as GetParameterName returns them, because ExpectMaterial
  // looks each name up here and expects a parameter it can't find to be unset.
  return {
      {"albedo", Rgb(1, 1, 1)},          {"metallic", F(0)},
      {"roughness", F(0)},               {"transparency", F(0)},
      {"translucency", F(0)},            {"anisotropy", F(0)},
      {"anisotropyRotation", F(0)},      {"sheen", F(0)},
      {"cutoutOpacity", F(1)},           {"flakeCoverage", F(0)},
      {"flakeColor", Rgb(0, 0, 0)},      {"flakeSize", F(0.5f)},
      {"flakeRoughness", F(0)},          {"clearcoat", F(0)},
      {"clearcoatRoughness", F(0)},      {"specular", F(1)},
      {"specularTint", Rgb(1, 1, 1)},    {"thinWalled", I(0)},
      {"ior", F(1.5f)},                  {"attenuationDistance", F(1000)},
      {"attenuationColor", Rgb(0.999f, 0.999f, 0.999f)},
      {"subsurfaceColor", Rgb(0, 0, 0)}, {"emissionColor", Rgb(0, 0, 0)},
      {"emissionValue", F(0)},           {"emissionMode", I(0)},
      {"emissionEnergyNormalization", I(1)},
  };
}

// Takes the base by value, so each case changes its own copy. Entries in `changes` replace those
// of the same name and the rest stay: With(Defaults(), {{"metallic", F(0.9f)}}) differs from the
// defaults in metallic alone. Use the names from Defaults, since operator[] adds an entry for a
// new one.
Expected With(Expected base, const Expected& changes) {
  for (const auto& [name, want] : changes) base[name] = want;
  return base;
}

struct TextureWant {
  std::string path;  // "" for a texture whose file was not found
  bool readable;
};

// Filled by position in the table below, so the order of the members matters.
struct Case {
  const char* label;
  // Keyed by object id, each with its (name, type, value) triples. The value of a "Reference"
  // triple is the key of another object: "DiffuseColor" with "12" leads to object "12", whose
  // "Path" names the image.
  std::map<std::string, std::vector<Triple>> objects;  // paths as "@relative" are made absolute in `dir`
  Expected values;
  std::map<std::string, TextureWant> textures;  // by model parameter; "@relative" as above
};

// Turns "@wood.ppm" into the path of wood.ppm inside `dir` and returns other text unchanged. It
// runs on the value of every triple as well as on expected texture paths, so a plain value must
// not begin with '@'.
std::string Resolve(const TempDir& dir, const std::string& text) {
  return !text.empty() && text[0] == '@' ? dir.Path(text.substr(1)) : text;
}

// Walks the parameters of the built material rather than the expected ones, so a value or texture
// that no case asked for fails too. The ASSERT macros need a void function and leave only this one
// when they fail; the caller then goes on with its next case.
void ExpectMaterial(const VisMaterial& m, const Case& c, const TempDir& dir) {
  for (int index = 0; index < m.GetParameterCount(); ++index) {
    const std::string name = m.GetParameterName(index);
    SCOPED_TRACE(name);
    const auto want = c.values.find(name);
    if (want == c.values.end() || !want->second.set) {
      EXPECT_FALSE(m.IsParameterValueSet(index));
    } else {
      ASSERT_TRUE(m.IsParameterValueSet(index));
      const VisParameterValue v = m.GetParameterValue(index);
      switch (v.kind) {
        case VisParameterKind::Color:
          // EXPECT_FLOAT_EQ allows a few units in the last place, so values reached by arithmetic,
          // such as 0.25 from a glossiness of 0.75, need not match bit for bit.
          EXPECT_FLOAT_EQ(v.color[0], want->second.v[0]);
          EXPECT_FLOAT_EQ(v.color[1], want->second.v[1]);
          EXPECT_FLOAT_EQ(v.color[2], want->second.v[2]);
          break;
        case VisParameterKind::Float:
          EXPECT_FLOAT_EQ(v.scalar, want->second.v[0]);
          break;
        default:
          EXPECT_EQ(v.integer, want->second.i);
      }
    }
    // Textures are checked whether or not the parameter has a value, so a stray texture beside a
    // correct value is caught.
    const IVisTexturePtr texture = m.GetParameterTexture(index);
    const auto wantTexture = c.textures.find(name);
    if (wantTexture == c.textures.end()) {
      EXPECT_EQ(texture, nullptr);
      continue;
    }
    // Stops here on null, as the lines below dereference the texture.
    ASSERT_NE(texture, nullptr);
    const std::string path = Resolve(dir, wantTexture->second.path);
    // An empty expected path means that the texture object exists but names no source file, as for
    // specular in the VRay2SidedMtl case, where nowhere.png is never written.
    if (path.empty()) {
      EXPECT_EQ(texture->GetSourcePath(), "");
    } else {
      std::error_code error;
      // Compares the files rather than the spelling of their paths, so different separators or
      // relative parts don't matter. With the error code, a missing file gives false instead of an
      // exception.
      EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(texture->GetSourcePath()),
                                              std::filesystem::u8path(path), error))
          << texture->GetSourcePath() << " vs " << path;
    }
    EXPECT_EQ(texture->IsReadableImage(), wantTexture->second.readable);
  }
}

TEST_F(BuilderTest, EachMaterialClassThroughBothExports) {
  TempDir dir;
  // A complete binary PPM: 4 x 4 pixels of 3 bytes each need the 48 bytes after the header.
  const std::string image = "P6\n4 4\n255\n" + std::string(48, '\x20');
  dir.WriteFile("wood.ppm", image);
  // Expected for the bark.ppm cases, whose input names a Windows path outside this folder; only
  // the end of that path, maps/bark.ppm, matches.
  dir.WriteFile("maps/bark.ppm", image);
  dir.WriteFile("rough.ppm", image);

  // Put first in object "7" of every case to mark it as the material to convert; the other objects
  // are reached from it through references.
  const Triple main{"ThisObjectType", "string", "MainMaterial"};
  // Some expected values are derived. A specular colour of pure red gives specular 0.2125 with the
  // red kept as specularTint, while grey 0.5 gives 0.5 for both. The unknown class turns all six
  // colour parameters to (1, 1, 0) and ignores its green diffuse.
  const Case cases[] = {
      {"FBX standard material",
       {{"7",
         {main,
          {"DiffuseColor", "Reference", "12"},
          {"ShininessExponent", "float", "512"},
          {"TransparentColor", "Color", "[0.5,0.5,0.5,1]"},
          {"TransparencyFactor", "float", "0.5"},
          {"Opacity", "float", "0.25"},
          {"EmissiveColor", "Color", "[0.1,0.2,0.3,1]"},
          {"SpecularColor", "Color", "[1,0,0,1]"},
          {"NormalMap", "Reference", "13"}}},
        {"12", {{"Path", "string", "@wood.ppm"}}},
        {"13", {{"Path", "string", "@missing/normal.png"}}}},
       With(Defaults(), {{"albedo", TextureOnly()},
                         {"roughness", F(0.5f)},
                         {"transparency", F(1)},
                         {"cutoutOpacity", F(0.25f)},
                         {"emissionColor", Rgb(0.1f, 0.2f, 0.3f)},
                         {"specular", F(0.2125f)},
                         {"specularTint", Rgb(1, 0, 0)}}),
       {{"albedo", {"@wood.ppm", true}}}},
      {"VRayMtl",
       {{"7",
         {main,
          {"ClassIDa", "int", "935280431"},
          {"diffuse", "Color", "[0.8,0.1,0.1,1]"},
          {"metalness", "float", "0.9"},
          {"texmap_roughness", "Reference", "20"},
          {"anisotropy", "float", "0.3"},
          {"sheen_color", "Color", "[0.2,0.2,0.2,1]"},
          {"coat_amount", "float", "0.4"},
          {"coat_glossiness", "float", "0.75"},
          {"refraction_thinWalled", "Bool", "TRUE"},
          {"selfIllumination", "Color", "[0,0,1,1]"},
          {"reflection", "Color", "[0.5,0.5,0.5,1]"},
          {"texmap_bump", "Reference", "21"}}},
        {"20", {{"RefObjectUID", "string", "22"}}},
        {"22", {{"Path", "string", "@rough.ppm"}}},
        {"21", {{"Path", "string", "@bump.png"}}}},
       With(Defaults(), {{"albedo", Rgb(0.8f, 0.1f, 0.1f)},
                         {"metallic", F(0.9f)},
                         {"roughness", TextureOnly()},
                         {"anisotropy", F(0.3f)},
                         {"sheen", F(1)},
                         {"clearcoat", F(0.4f)},
                         {"clearcoatRoughness", F(0.25f)},
                         {"thinWalled", I(1)},
                         {"emissionColor", Rgb(0, 0, 1)},
                         {"specular", F(0.5f)},
                         {"specularTint", Rgb(0.5f, 0.5f, 0.5f)}}),
       {{"roughness", {"@rough.ppm", true}}}},
      {"VRayMtlWrapper around a VRayMtl",
       {{"7", {main, {"ClassIDa", "int", "1083512799"}, {"baseMtl", "Reference", "30"}}},
        {"30",
         {{"ClassIDa", "int", "935280431"},
          {"texmap_diffuse", "Reference", "31"},
          {"refraction", "Color", "[0.5,0.5,0.5,1]"},
          {"texmap_opacity", "float", "0.5"}}},
        {"31", {{"Path", "string", "C:\\Users\\ann\\maps\\bark.ppm"}}}},
       // A refraction colour that is not black becomes the albedo; the
       // diffuse texture is not resolved then.
       With(Defaults(), {{"albedo", Rgb(0.5f, 0.5f, 0.5f)}, {"transparency", F(1)}, {"cutoutOpacity", F(0.5f)}}),
       {}},
      {"VRayMtlWrapper, texture found beside the main material",
       {{"7", {main, {"ClassIDa", "int", "1083512799"}, {"baseMtl", "Reference", "30"}}},
        {"30", {{"ClassIDa", "int", "935280431"}, {"texmap_diffuse", "Reference", "31"}}},
        {"31", {{"Path", "string", "C:\\Users\\ann\\maps\\bark.ppm"}}}},
       With(Defaults(), {{"albedo", TextureOnly()}}),
       {{"albedo", {"@maps/bark.ppm", true}}}},
      {"VRay2SidedMtl around an FBX material",
       {{"7", {main, {"ClassIDa", "int", "1617324138"}, {"frontMtl", "Reference", "40"}}},
        {"40", {{"DiffuseColor", "Color", "[0.2,0.4,0.6,1]"}, {"SpecularColor", "Reference", "41"}}},
        {"41", {{"Path", "string", "@nowhere.png"}}}},
       With(Defaults(), {{"albedo", Rgb(0.2f, 0.4f, 0.6f)}, {"specular", TextureOnly()}}),
       {{"specular", {"", false}}}},
      {"unknown class",
       {{"7", {main, {"ClassIDa", "int", "12345"}, {"diffuse", "Color", "[0,1,0,1]"}}}},
       With(Defaults(), {{"albedo", Rgb(1, 1, 0)},
                         {"flakeColor", Rgb(1, 1, 0)},
                         {"specularTint", Rgb(1, 1, 0)},
                         {"attenuationColor", Rgb(1, 1, 0)},
                         {"subsurfaceColor", Rgb(1, 1, 0)},
                         {"emissionColor", Rgb(1, 1, 0)}}),
       {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Built afresh for each case because the conversion below moves from it.
    Tavo_ExportedObjects objects;
    for (const auto& [uid, triples] : c.objects) {
      for (const Triple& t : triples)
        objects[uid].emplace_back(std::get<0>(t), std::get<1>(t), Resolve(dir, std::get<2>(t)));
    }
    // Carries the path of the temporary folder, the only link between the input and maps/bark.ppm
    // in the case that finds it.
    Tavo_Object object{ZELUnicodeString(dir.Text().c_str())};
    Tavo_Result result;
    // The captured text is dropped. Both streams are restored before the checks, so their failure
    // messages are still printed.
    CaptureOutput([&] { Tavorin_ConvertToQZPBR(std::move(objects), object, result); });

    Built built(result);
    const VisMaterial* m = built.Material();
    // Unlike the assertions inside ExpectMaterial, this one ends the whole test, so later cases
    // don't run.
    ASSERT_NE(m, nullptr);
    ExpectMaterial(*m, c, dir);
  }
}

}  // namespace
}  // namespace test
}  // namespace tavorin
