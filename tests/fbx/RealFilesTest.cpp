// The real FBX files of Debian's assimp-testmodels package: each reads and
// converts, or is refused with its reason; a few materials are checked
// triple by triple against the values that the ASCII files show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tavorin.h"
#include "common/CaptureOutput.h"
#include "fbx/FbxMaterials.h"

namespace {

namespace fs = std::filesystem;
namespace fbx = tavorin::fbx;
using Triples = std::vector<fbx::Triple>;

// The directory of the models, defined by the build as a string literal.
const std::string kModels = TAVORIN_FBX_MODELS;

// Reads a file whole and unchanged; binary mode keeps line ends and NULs as they are. A file that
// cannot be opened yields an empty string and no error, so the caller has to notice that itself.
std::string Bytes(const std::string& relative) {
  std::ifstream in(fs::u8path(kModels + "/" + relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class RealFiles : public ::testing::Test {
protected:
  // Without the models the outcome depends on the environment: with CI set the tests fail, so a
  // build server cannot pass by silently leaving them out, and elsewhere they are skipped. Either
  // way GoogleTest does not run the test body after this.
  void SetUp() override {
    if (fs::is_directory(fs::u8path(kModels))) return;
    if (std::getenv("CI")) FAIL() << kModels << " missing: run scripts/bootstrap.sh --test-models";
    GTEST_SKIP() << kModels << " missing: run scripts/bootstrap.sh --test-models";
  }
};

// What each file must yield. An empty list means the file reads without error but holds no
// material, and names may repeat between files. A file added here is put through reading and
// conversion with no further code.
const struct {
  const char* file;
  unsigned version;
  bool binary;
  std::vector<std::string> materials;  // names in file order
} kFiles[] = {
    {"animation_with_skeleton.fbx", 7400, true, {"Material"}},
    {"box.fbx", 7400, true, {"Material_50"}},
    {"boxWithCompressedCTypeArray.FBX", 7500, true, {}},
    {"boxWithUncompressedCTypeArray.FBX", 7500, true, {}},
    {"box_orphant_embedded_texture.fbx", 7500, false, {"Default"}},
    {"close_to_identity_transforms.fbx", 7500, false, {"Mat_Green", "Mat_Red"}},
    {"cubes_nonames.fbx", 7500, false, {"Mat_Green", "Mat_Red"}},
    {"cubes_with_mirroring_and_pivot.fbx", 7500, false, {"Mat_Green", "Mat_Red"}},
    {"cubes_with_names.fbx", 7500, false, {"Mat_Green", "Mat_Red"}},
    {"cubes_with_outofrange_float.fbx", 7500, false, {"Mat_Green", "Mat_Red"}},
    {"embedded_ascii/box.FBX", 7400, false, {"03 - Default"}},
    {"embedded_ascii/box_embedded_texture_fragmented.fbx", 7500, false, {"Default"}},
    {"global_settings.fbx", 7400, true, {"Material"}},
    {"huesitos.fbx", 7400, true, {"Material.001"}},
    {"maxPbrMaterial_metalRough.fbx", 7700, false, {"PBR Material"}},
    {"maxPbrMaterial_specGloss.fbx", 7700, false, {"02 - Default"}},
    {"phong_cube.fbx", 7400, true, {"phong1"}},
    {"spider.fbx", 7400, true, {"BeinTex", "Skin", "Augentex", "HLeibTex"}},
};

// Takes every file in the table through the whole path, from bytes to converted parameters. It
// checks only that the result is plausible; exact values are left to the tests further down.
TEST_F(RealFiles, EveryFileReadsAndEachOfItsMaterialsConverts) {
  for (const auto& expected : kFiles) {
    SCOPED_TRACE(expected.file);
    const std::string bytes = Bytes(expected.file);
    // Catches a missing file here, where the trace names it, before it could look like a parsing
    // error.
    ASSERT_FALSE(bytes.empty());
    // Declared outside the macro, whose statement runs in a block of its own, because the scene is
    // used after it.
    fbx::Scene scene;
    ASSERT_NO_THROW(scene = fbx::ReadMaterials(fbx::ReadDocument(bytes)));
    EXPECT_EQ(scene.version, expected.version);
    EXPECT_EQ(scene.binary, expected.binary);
    std::vector<std::string> names;
    for (const fbx::Material& material : scene.materials) {
      names.push_back(material.name);
      Tavo_Result result;
      // Keeps what the converter prints out of the test log. It is stopped before the size checks,
      // so their failure messages do not fall within the capture.
      tavorin::test::OutputCapture quiet;
      ASSERT_NO_THROW(Tavorin_ConvertToQZPBR(Tavo_ExportedObjects(material.objects),
                                             Tavo_Object{ZELUnicodeString(".")}, result))
          << material.name;
      quiet.Stop();
      // A lower bound and not an exact count, because the materials differ. The names and values
      // are parallel lists, so their sizes must agree.
      EXPECT_GT(result.parameterNames.Size(), 20) << material.name;
      EXPECT_EQ(result.parameterNames.Size(), result.parameterValues.Size()) << material.name;
    }
    // Compares number, order and spelling at once, after the loop has collected the names.
    EXPECT_EQ(names, expected.materials);
  }
}

// Expects a refusal with its exact text. If the file is read after all, FAIL ends the test; an
// exception of another type is not caught here and GoogleTest reports it as a failure.
TEST_F(RealFiles, TheFileWhoseHeaderWasDamagedIsRefused) {
  // Its NUL bytes were turned into blanks: the binary magic no longer holds.
  try {
    const std::string bytes = Bytes("transparentTest.fbx");
    fbx::ReadDocument(bytes);
    FAIL() << "read";
  } catch (const fbx::FbxError& error) {
    // The visible part of the magic has 20 characters at bytes 0 to 19, so its NUL belongs at byte
    // 20, and that is the first byte to differ.
    EXPECT_STREQ(error.what(), "byte 20: a damaged binary FBX header: it differs from \"Kaydara FBX Binary  \" and its NUL here");
  }
}

// Compares one complete material, so a triple that is missing, added or moved fails the test, not
// just a wrong value.
TEST_F(RealFiles, APhongMaterialWithItsTemplateAndEmbeddedTexture) {
  // embedded_ascii/box.FBX, lines 206-233 (template), 413-434 (material),
  // 447-462 (texture) and its connection "OP", 2669981291872, 2669981279872, "DiffuseColor".
  const std::string bytes = Bytes("embedded_ascii/box.FBX");
  const fbx::Scene scene = fbx::ReadMaterials(fbx::ReadDocument(bytes));
  ASSERT_EQ(scene.materials.size(), 1u);
  const fbx::Material& material = scene.materials[0];
  EXPECT_EQ(material.uid, "2669981279872");
  // The grey of the file, shared by AmbientColor and DiffuseColor and by the vectors Ambient and
  // Diffuse. As a colour it gains alpha 1, as a vector it keeps its three numbers.
  const std::string grey = "0.588235318660736";
  // The material's own records come first in file order, with the texture directly after the
  // DiffuseColor value. Names that differ only by a suffix are separate records: "Emissive" is a
  // Vector from the material, "EmissiveColor" a Color from the template. Values the material sets,
  // such as SpecularFactor 0, do not appear a second time among the template's.
  const Triples expected = {
      {"ThisObjectType", "String", "MainMaterial"},
      {"Name", "String", "03 - Default"},
      {"ShadingModel", "String", "phong"},
      {"EmissiveFactor", "Float", "0"},
      {"AmbientColor", "Color", "[" + grey + "," + grey + "," + grey + ",1]"},
      {"DiffuseColor", "Color", "[" + grey + "," + grey + "," + grey + ",1]"},
      {"DiffuseColor", "Reference", "2669981291872"},
      {"TransparentColor", "Color", "[1,1,1,1]"},
      {"SpecularColor", "Color", "[0.899999976158142,0.899999976158142,0.899999976158142,1]"},
      {"SpecularFactor", "Float", "0"},
      {"ShininessExponent", "Float", "1.99999988079071"},
      {"Emissive", "Vector", "[0,0,0]"},
      {"Ambient", "Vector", "[" + grey + "," + grey + "," + grey + "]"},
      {"Diffuse", "Vector", "[" + grey + "," + grey + "," + grey + "]"},
      {"Specular", "Vector", "[0,0,0]"},
      {"Shininess", "Float", "1.99999988079071"},
      {"Opacity", "Float", "1"},
      {"Reflectivity", "Float", "0"},
      // the template's records that the material does not set, in template order
      {"MultiLayer", "Bool", "FALSE"},
      {"EmissiveColor", "Color", "[0,0,0,1]"},
      {"AmbientFactor", "Float", "1"},
      {"DiffuseFactor", "Float", "1"},
      {"Bump", "Vector", "[0,0,0]"},
      {"NormalMap", "Vector", "[0,0,0]"},
      {"BumpFactor", "Float", "1"},
      {"TransparencyFactor", "Float", "0"},
      {"DisplacementColor", "Color", "[0,0,0,1]"},
      {"DisplacementFactor", "Float", "1"},
      {"VectorDisplacementColor", "Color", "[0,0,0,1]"},
      {"VectorDisplacementFactor", "Float", "1"},
      {"ReflectionColor", "Color", "[0,0,0,1]"},
      {"ReflectionFactor", "Float", "1"},
  };
  EXPECT_EQ(material.objects.at("2669981279872"), expected);
  const Triples& texture = material.objects.at("2669981291872");
  // Stops here if triples are missing, since indexes up to 5 are read below. The first two are the
  // type and the name.
  ASSERT_GE(texture.size(), 6u);
  EXPECT_EQ(texture[2], fbx::Triple("Path", "String", "C:\\Users\\HTC Vive 1\\Desktop\\uv_test.png"));
  EXPECT_EQ(texture[3], fbx::Triple("RelPath", "String", "..\\..\\..\\Desktop\\uv_test.png"));
  EXPECT_EQ(texture[4], fbx::Triple("UVSet", "String", "UVChannel_1"));
  EXPECT_EQ(texture[5], fbx::Triple("UseMaterial", "Bool", "TRUE"));
  ASSERT_EQ(material.notes.size(), 1u);
  EXPECT_NE(material.notes[0].find("embedded"), std::string::npos);
}

// The counterpart, in a real file, of the renaming test with made-up materials: the class id
// -804315648 is not one of those whose parameters are shortened, so "3dsMax|main|basecolor" keeps
// its full form.
TEST_F(RealFiles, ANativeMaterialOfAClassWithoutItsOwnConverterKeepsItsFullNames) {
  // maxPbrMaterial_metalRough.fbx, lines 340-377, and its "OP" connections at 578-596.
  const std::string bytes = Bytes("maxPbrMaterial_metalRough.fbx");
  const fbx::Scene scene = fbx::ReadMaterials(fbx::ReadDocument(bytes));
  ASSERT_EQ(scene.materials.size(), 1u);
  const fbx::Material& material = scene.materials[0];
  // Standard and native records stand side by side in file order. The map records have no value,
  // so each is represented only by its reference, in the place where the record stands:
  // "base_color_map" comes between "basecolor" and "metalness". The shading model "unknown" leads
  // to the FbxSurfaceMaterial template, which adds the final triple.
  const Triples expected = {
      {"ThisObjectType", "String", "MainMaterial"},
      {"Name", "String", "PBR Material"},
      {"ShadingModel", "String", "unknown"},
      {"AmbientColor", "Color", "[0,1,1,1]"},
      {"DiffuseColor", "Color", "[0,1,1,1]"},
      {"SpecularColor", "Color", "[0.75,1,1,1]"},
      {"SpecularFactor", "Float", "2.25"},
      {"ShininessExponent", "Float", "32"},
      {"TransparencyFactor", "Float", "0"},
      {"EmissiveColor", "Color", "[3.14159274101257,3.14159250259399,0,1]"},
      {"EmissiveFactor", "Float", "1"},
      {"3dsMax|ClassIDa", "Int", "-804315648"},
      {"3dsMax|ClassIDb", "Int", "-1099438848"},
      {"3dsMax|SuperClassID", "Int", "3072"},
      {"3dsMax|settings|ao_affects_diffuse", "Bool", "TRUE"},
      {"3dsMax|settings|ao_affects_reflection", "Bool", "TRUE"},
      {"3dsMax|settings|normal_flip_red", "Bool", "FALSE"},
      {"3dsMax|settings|normal_flip_green", "Bool", "FALSE"},
      {"3dsMax|main|basecolor", "Color", "[0,1,1,1]"},
      {"3dsMax|main|base_color_map", "Reference", "2188262656992"},
      {"3dsMax|main|metalness", "Float", "0.25"},
      {"3dsMax|main|metalness_map", "Reference", "2188262678592"},
      {"3dsMax|main|roughness", "Float", "0.5"},
      {"3dsMax|main|roughness_map", "Reference", "2188262682432"},
      {"3dsMax|main|useGlossiness", "Int", "2"},
      {"3dsMax|main|ao_map", "Reference", "2188262656032"},
      {"3dsMax|main|bump_map_amt", "Float", "0.75"},
      {"3dsMax|main|norm_map", "Reference", "2188262659392"},
      {"3dsMax|main|emit_color", "Color", "[1,1,0,1]"},
      {"3dsMax|main|emit_color_map", "Reference", "2188262700192"},
      {"3dsMax|main|opacity_map", "Reference", "2188262684832"},
      {"MultiLayer", "Bool", "FALSE"},  // from the "FbxSurfaceMaterial" template, lines 198-206
  };
  EXPECT_EQ(material.objects.at("2188102329504"), expected);
  EXPECT_EQ(material.objects.size(), 8u);  // the material and its seven textures
  const Triples& albedo = material.objects.at("2188262656992");
  // Guards the indexes 1 and 2 read below.
  ASSERT_GE(albedo.size(), 4u);
  EXPECT_EQ(albedo[1], fbx::Triple("Name", "String", "Albedo"));
  EXPECT_EQ(albedo[2], fbx::Triple("Path", "String", "Textures\\albedo.png"));
  ASSERT_EQ(material.notes.size(), 1u);
  // Only the part of the note with the class id is compared, so the rest of its wording may change
  // without breaking this test.
  EXPECT_NE(material.notes[0].find("\"3dsMax|ClassIDa\" -804315648 has no converter of its own"), std::string::npos);
}

// Colours and factors must stay apart. DiffuseColor is [1,0.5,0.5,1] and DiffuseFactor 0.5; had
// the factor been multiplied in, the colour would read [0.5,0.25,0.25,1]. Only selected triples
// are compared, not the whole list.
TEST_F(RealFiles, ABinaryPhongMaterialsValuesAsStoredNoFactorFolded) {
  // phong_cube.fbx, the "P" records of the material phong1 from byte 15365 on,
  // decoded by hand; its factors (DiffuseFactor 0.5) are handed over apart.
  const std::string bytes = Bytes("phong_cube.fbx");
  const fbx::Scene scene = fbx::ReadMaterials(fbx::ReadDocument(bytes));
  ASSERT_EQ(scene.materials.size(), 1u);
  // The lookup throws if the material has another UID, which ends the test before any value is
  // compared.
  const Triples& triples = scene.materials[0].objects.at("140056499004048");
  // Returns the first triple with the name, which for a textured property would be its value and
  // not the reference after it. A name that is not found gives a triple of empty strings, so the
  // comparison fails and shows what was expected.
  auto first = [&](const std::string& name) {
    for (const fbx::Triple& triple : triples)
      if (std::get<0>(triple) == name) return triple;
    return fbx::Triple();
  };
  EXPECT_EQ(first("AmbientColor"), fbx::Triple("AmbientColor", "Color", "[0.25,0.5,0.5,1]"));
  EXPECT_EQ(first("DiffuseColor"), fbx::Triple("DiffuseColor", "Color", "[1,0.5,0.5,1]"));
  EXPECT_EQ(first("DiffuseFactor"), fbx::Triple("DiffuseFactor", "Float", "0.5"));
  EXPECT_EQ(first("TransparencyFactor"), fbx::Triple("TransparencyFactor", "Float", "1"));
  EXPECT_EQ(first("SpecularColor"), fbx::Triple("SpecularColor", "Color", "[0.25,0.25,0.5,1]"));
  EXPECT_EQ(first("ShininessExponent"), fbx::Triple("ShininessExponent", "Float", "10"));
  EXPECT_EQ(first("ShadingModel"), fbx::Triple("ShadingModel", "String", "Phong"));
}

}  // namespace
