#pragma once

// Shared material texts of the driver tests: what the converters write when a
// material brings nothing of its own, and a small real image file.

#include <string>
#include <utility>
#include <vector>

namespace tavorin {
namespace test {

using PairList = std::vector<std::pair<std::string, std::string>>;

// The 31 pairs of an FBX standard material or a VRayMtl that holds only "FileLocation".
inline const PairList& DefaultPairs() {
  static const PairList pairs = {
      {"Albedo", "[1,1,1,1]"},       {"Metallic", "0"},
      {"Roughness", "0"},            {"TransparencyPBR", "0"},
      {"Anisotropy", "0"},           {"Anisotropy_Rotation", "0"},
      {"Sheen", "0"},                {"SheenColor", "[0,0,0,1]"},
      {"SheenRoughness", "0"},       {"Cutout_Opacity", "1"},
      {"Translucency", "0"},         {"FlakesDensity", "0"},
      {"FlakesColor", "[0,0,0,1]"},  {"FlakesSize", "0.5"},
      {"FlakesRoughness", "0"},      {"Clearcoat", "0"},
      {"ClearcoatRoughness", "0"},   {"ThinWall", "false"},
      {"Ior", "1.5"},                {"AttenuationDistance", "1000"},
      {"AttenuationColor", "[0.999,0.999,0.999,1]"},
      {"SubsurfaceColor", "[0,0,0,1]"},
      {"SubsurfaceAnisotropy", "0"}, {"EmissionColor", "[0,0,0,1]"},
      {"EmissionValue", "0"},        {"EmissionMode", "0"},
      {"EmissionEnergyNormalization", "true"},
      {"Specular", "1"},             {"SpecularTint", "[1,1,1,1]"},
      {"Texture_Mapping_behavior", "1"},
      {"Mapping", "6"},
  };
  return pairs;
}

// The 31 pairs of the yellow default material.
inline const PairList& YellowPairs() {
  static const PairList pairs = {
      {"Albedo", "[1,1,0,1]"},       {"Metallic", "0"},
      {"Roughness", "0"},            {"TransparencyPBR", "0"},
      {"Anisotropy", "0"},           {"Anisotropy_Rotation", "0"},
      {"Sheen", "0"},                {"SheenColor", "[1,1,0,1]"},
      {"SheenRoughness", "0"},       {"Cutout_Opacity", "1"},
      {"Translucency", "0"},         {"FlakesDensity", "0"},
      {"FlakesColor", "[1,1,0,1]"},  {"FlakesSize", "0.5"},
      {"FlakesRoughness", "0"},      {"Clearcoat", "0"},
      {"ClearcoatRoughness", "0"},   {"ThinWall", "false"},
      {"Ior", "1.5"},                {"AttenuationDistance", "1000"},
      {"AttenuationColor", "[1,1,0,1]"},
      {"SubsurfaceColor", "[1,1,0,1]"},
      {"SubsurfaceAnisotropy", "0"}, {"EmissionColor", "[1,1,0,1]"},
      {"EmissionValue", "0"},        {"EmissionMode", "0"},
      {"EmissionEnergyNormalization", "true"},
      {"Specular", "1"},             {"SpecularTint", "[1,1,0,1]"},
      {"Texture_Mapping_behavior", "1"},
      {"Mapping", "6"},
  };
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

// A 1x1 opaque red PNG image.
inline std::string PngImage() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
      0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
      0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
      0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace test
}  // namespace tavorin
