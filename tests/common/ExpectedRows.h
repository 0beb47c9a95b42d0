#pragma once

// What the converters write, typed out once as data for every test that
// checks it, from the mapping rules rather than from the code under test: the
// rows of the FBX standard material and of VRayMtl with their defaults, the
// rows of the yellow default material, and the mapping entries of a texture.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tavorin {
namespace test {

struct ExpectedRow {
  const char* name;
  const char* value;  // null: the row writes no pair
};

// The rows of the FBX standard material and of VRayMtl in result order, with
// what each writes for a material that holds nothing but "FileLocation";
// "NormalPBR" writes nothing then.
inline constexpr ExpectedRow kDefaultRows[] = {
    {"Albedo", "[1,1,1,1]"},
    {"Metallic", "0"},
    {"Roughness", "0"},
    {"TransparencyPBR", "0"},
    {"Anisotropy", "0"},
    {"Anisotropy_Rotation", "0"},
    {"Sheen", "0"},
    {"SheenColor", "[0,0,0,1]"},
    {"SheenRoughness", "0"},
    {"Cutout_Opacity", "1"},
    {"Translucency", "0"},
    {"FlakesDensity", "0"},
    {"FlakesColor", "[0,0,0,1]"},
    {"FlakesSize", "0.5"},
    {"FlakesRoughness", "0"},
    {"Clearcoat", "0"},
    {"ClearcoatRoughness", "0"},
    {"ThinWall", "false"},
    {"Ior", "1.5"},
    {"AttenuationDistance", "1000"},
    {"AttenuationColor", "[0.999,0.999,0.999,1]"},
    {"SubsurfaceColor", "[0,0,0,1]"},
    {"SubsurfaceAnisotropy", "0"},
    {"EmissionColor", "[0,0,0,1]"},
    {"EmissionValue", "0"},
    {"EmissionMode", "0"},
    {"EmissionEnergyNormalization", "true"},
    {"Specular", "1"},
    {"SpecularTint", "[1,1,1,1]"},
    {"NormalPBR", nullptr},
    {"Texture_Mapping_behavior", "1"},
    {"Mapping", "6"},
};

// The rows of the yellow default material, in result order.
inline constexpr ExpectedRow kYellowRows[] = {
    {"Albedo", "[1,1,0,1]"},
    {"Metallic", "0"},
    {"Roughness", "0"},
    {"TransparencyPBR", "0"},
    {"Anisotropy", "0"},
    {"Anisotropy_Rotation", "0"},
    {"Sheen", "0"},
    {"SheenColor", "[1,1,0,1]"},
    {"SheenRoughness", "0"},
    {"Cutout_Opacity", "1"},
    {"Translucency", "0"},
    {"FlakesDensity", "0"},
    {"FlakesColor", "[1,1,0,1]"},
    {"FlakesSize", "0.5"},
    {"FlakesRoughness", "0"},
    {"Clearcoat", "0"},
    {"ClearcoatRoughness", "0"},
    {"ThinWall", "false"},
    {"Ior", "1.5"},
    {"AttenuationDistance", "1000"},
    {"AttenuationColor", "[1,1,0,1]"},
    {"SubsurfaceColor", "[1,1,0,1]"},
    {"SubsurfaceAnisotropy", "0"},
    {"EmissionColor", "[1,1,0,1]"},
    {"EmissionValue", "0"},
    {"EmissionMode", "0"},
    {"EmissionEnergyNormalization", "true"},
    {"Specular", "1"},
    {"SpecularTint", "[1,1,0,1]"},
    {"Texture_Mapping_behavior", "1"},
    {"Mapping", "6"},
};

// The mapping entries of every texture, name and value, in order.
inline constexpr ExpectedRow kMappingRows[] = {
    {"Offset_U", "0"},    {"Offset_V", "-1"},    {"Scale_U", "1"},
    {"Scale_V", "1"},     {"Angle", "0"},        {"Repeat_U", "true"},
    {"Repeat_V", "true"}, {"Flip_U", "false"},   {"Flip_V", "false"},
};

using PairList = std::vector<std::pair<std::string, std::string>>;

// The (name, value) pairs that the rows write, in order.
template <std::size_t N>
PairList PairsOf(const ExpectedRow (&rows)[N]) {
  PairList pairs;
  for (const ExpectedRow& row : rows)
    if (row.value != nullptr) pairs.emplace_back(row.name, row.value);
  return pairs;
}

// `base` with the values of `changed` (names that `base` holds) replaced and
// the names in `removed` left out.
inline PairList With(PairList base, const PairList& changed, const std::vector<std::string>& removed = {}) {
  for (const auto& change : changed)
    for (auto& pair : base)
      if (pair.first == change.first) pair.second = change.second;
  PairList kept;
  for (auto& pair : base) {
    bool drop = false;
    for (const std::string& name : removed) drop = drop || pair.first == name;
    if (!drop) kept.push_back(std::move(pair));
  }
  return kept;
}

inline std::vector<std::string> MappingNames() {
  std::vector<std::string> names;
  for (const ExpectedRow& row : kMappingRows) names.emplace_back(row.name);
  return names;
}

inline std::vector<std::string> MappingValues() {
  std::vector<std::string> values;
  for (const ExpectedRow& row : kMappingRows) values.emplace_back(row.value);
  return values;
}

}  // namespace test
}  // namespace tavorin
