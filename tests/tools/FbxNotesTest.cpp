// What the tool says about an FBX file besides its materials: the note about
// a texture that hangs from a model only, and the one line of --brief for a
// file without materials.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fbx/FbxWriter.h"
#include "tools/ToolFixture.h"

namespace {

using nlohmann::json;
using tavorin::test::ReadWholeFile;
using tavorin::test::ToolRun;
using tavorin::test::ToolInFolder;
namespace file = tavorin::test::fbxfile;

using FbxNotes = ToolInFolder;

file::Node Object(const char* cls, std::int64_t id, const std::string& name) {
  return {cls, {file::I64(id), file::Str(name + std::string("\0\x01", 2) + cls), file::Str("")}, {}};
}

file::Node Connection(const char* kind, std::int64_t child, std::int64_t parent, const char* property = nullptr) {
  std::vector<file::Val> values = {file::Str(kind), file::I64(child), file::I64(parent)};
  if (property) values.push_back(file::Str(property));
  return {"C", values, {}};
}

const std::string kDecalNote =
    "texture \"Decal\" (UID 6) is connected to model \"Box\", not to a material property: not handed over";

// A model with a texture of its own ("Decal"); with the material, also a
// texture that hangs from the model and from a property of the material, and
// a layer of a layered texture that hangs from the model too.
std::string Scene(bool withMaterial) {
  std::vector<file::Node> objects = {Object("Model", 1, "Box"), Object("Texture", 6, "Decal")};
  std::vector<file::Node> connections = {Connection("OO", 6, 1)};
  if (withMaterial) {
    for (file::Node node : {Object("Material", 2, "Paint"), Object("Texture", 3, "Shared"),
                            Object("LayeredTexture", 4, "Layers"), Object("Texture", 5, "Layer")})
      objects.push_back(node);
    for (file::Node node : {Connection("OO", 2, 1), Connection("OP", 3, 2, "DiffuseColor"), Connection("OO", 3, 1),
                            Connection("OP", 4, 2, "NormalMap"), Connection("OO", 5, 4), Connection("OO", 5, 1)})
      connections.push_back(node);
  }
  return file::Binary({{"Objects", {}, objects}, {"Connections", {}, connections}}, 7400);
}

TEST_F(FbxNotes, OnlyATextureOfAModelAloneIsNotedAsNotHandedOver) {
  dir_.WriteFile("scene.fbx", Scene(true));
  const ToolRun run = Run({"convert", "-q", "scene.fbx", "--json", "r.json"});
  ASSERT_EQ(run.exitCode, 0) << Dump(run);
  const json report = json::parse(ReadWholeFile(dir_.Path("r.json")), nullptr, false);
  ASSERT_TRUE(report.is_object()) << Dump(run);
  EXPECT_EQ(report["notes"], json::array({kDecalNote}));
  // The textures of the material's properties are handed over.
  EXPECT_EQ(report["textureNames"], json::array({"Albedo", "NormalPBR"}));
  EXPECT_NE(run.out.find("  note      " + kDecalNote + "\n"), std::string::npos) << Dump(run);
  EXPECT_EQ(run.out.find("\"Shared\""), std::string::npos) << Dump(run);
  EXPECT_EQ(run.out.find("\"Layer\""), std::string::npos) << Dump(run);
}

TEST_F(FbxNotes, BriefModeGivesAFileWithoutMaterialsOneLineWithoutItsNotes) {
  dir_.WriteFile("empty.fbx", Scene(false));
  // Without --brief the file's note follows its line.
  const ToolRun full = Run({"convert", "empty.fbx"});
  EXPECT_EQ(full.exitCode, 0) << Dump(full);
  EXPECT_NE(full.out.find("empty.fbx: no materials in this FBX file; nothing to convert\n  note      " + kDecalNote),
            std::string::npos)
      << Dump(full);

  const ToolRun brief = Run({"convert", "--brief", "empty.fbx"});
  EXPECT_EQ(brief.exitCode, 0) << Dump(brief);
  EXPECT_EQ(brief.out,
            "empty.fbx: no materials in this FBX file; nothing to convert\n"
            "\nSummary: 0 converted (0 with missing textures), 0 failed, 0 warnings\n");
  EXPECT_EQ(brief.err, "") << Dump(brief);
}

}  // namespace
