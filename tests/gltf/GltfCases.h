#pragma once

// Made materials for the glTF writer's tests: each case sets parameters of a
// new QZPBR material (one away from its default, or a few that only work
// together), perhaps with textures and mappings. The C++ test reads their
// files back with tinygltf; gltf_cases writes them for the validator and for
// three.js.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gltf/Gltf.h"

namespace tavorin::gltf::testing {

struct Setting {
  std::string parameter;
  std::vector<float> value;  // one number (a colour: three); integers and booleans as a number
  std::string texture;       // a file of the case textures (below), or a path; empty: none
};

struct GltfCase {
  std::string name;  // of the file, and of the material unless `materialName` is set
  std::vector<Setting> settings;
  std::vector<std::pair<std::string, TextureMapping>> mappings;
  std::string materialName;
};

const std::vector<GltfCase>& GltfCases();

// Writes the images the cases name into `folder`: "grey200.png" (4x4, grey
// 200), "grey60.png" (2x2, grey 60), "colour.png" (4x2, a different colour
// each pixel), "cutout.png" (4x4, columns of 0 and 255), "normal.png" (2x2,
// (200, 128, 230)).
void WriteCaseTextures(const std::filesystem::path& folder);

// The case's material and what the writer is asked for; textures are looked
// for in `folder`.
class CaseMaterial {
public:
  CaseMaterial(const GltfCase& gltfCase, const std::filesystem::path& folder);
  ~CaseMaterial();
  CaseMaterial(const CaseMaterial&) = delete;
  CaseMaterial& operator=(const CaseMaterial&) = delete;
  const VisMaterial& Material() const { return *material_; }
  const GltfRequest& Request() const { return request_; }

private:
  VisMaterial* material_ = nullptr;
  GltfRequest request_;
};

// The case's material written as a file.
struct MadeCase {
  GltfFile file;
  nlohmann::json parameters;  // as the JSON report's build.parameters: name, kind, value, valueSet, texture
};
MadeCase MakeCase(const GltfCase& gltfCase, const std::filesystem::path& folder);

}  // namespace tavorin::gltf::testing
