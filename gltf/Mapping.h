#pragma once

// How each parameter of the QZPBR model reaches a glTF file: the table that
// the writer follows for what it cannot carry, that the tests check against
// the model, and that docs/tool.md shows.

namespace tavorin::gltf {

enum class Carry {
  Exact,        // a glTF value says the same
  Approximate,  // a glTF value close to it, by a formula
  None,         // no glTF counterpart: kept under the material's extras
};

struct ParameterMapping {
  const char* parameter;  // of the QZPBR model
  Carry carry;
  const char* target;  // what it becomes in glTF
};

inline constexpr ParameterMapping kParameterMappings[] = {
    {"albedo", Carry::Exact, "pbrMetallicRoughness.baseColorFactor RGB, or baseColorTexture RGB"},
    {"metallic", Carry::Exact, "pbrMetallicRoughness.metallicFactor, or metallicRoughnessTexture B"},
    {"roughness", Carry::Exact, "pbrMetallicRoughness.roughnessFactor, or metallicRoughnessTexture G"},
    {"transparency", Carry::Exact, "KHR_materials_transmission"},
    {"translucency", Carry::None, "extras"},
    {"anisotropy", Carry::Approximate, "KHR_materials_anisotropy.anisotropyStrength"},
    {"anisotropyRotation", Carry::Approximate, "KHR_materials_anisotropy.anisotropyRotation"},
    {"sheen", Carry::Approximate, "KHR_materials_sheen.sheenColorFactor"},
    {"cutoutOpacity", Carry::Approximate, "base colour alpha, alphaMode"},
    {"flakeCoverage", Carry::None, "extras"},
    {"flakeColor", Carry::None, "extras"},
    {"flakeSize", Carry::None, "extras"},
    {"flakeRoughness", Carry::None, "extras"},
    {"clearcoat", Carry::Exact, "KHR_materials_clearcoat.clearcoatFactor"},
    {"clearcoatRoughness", Carry::Exact, "KHR_materials_clearcoat.clearcoatRoughnessFactor"},
    {"specular", Carry::Exact, "KHR_materials_specular.specularColorFactor"},
    {"specularTint", Carry::Exact, "KHR_materials_specular.specularColorFactor"},
    {"thinWalled", Carry::Approximate, "no KHR_materials_volume, doubleSided"},
    {"ior", Carry::Exact, "KHR_materials_ior"},
    {"attenuationDistance", Carry::Approximate, "KHR_materials_volume.attenuationDistance"},
    {"attenuationColor", Carry::Exact, "KHR_materials_volume.attenuationColor"},
    {"subsurfaceColor", Carry::None, "extras"},
    {"emissionColor", Carry::Exact, "emissiveFactor, emissiveTexture"},
    {"emissionValue", Carry::Exact, "emissiveFactor, KHR_materials_emissive_strength"},
    {"emissionMode", Carry::None, "extras"},
    {"emissionEnergyNormalization", Carry::None, "extras"},
    {"normal", Carry::Exact, "normalTexture (the texture only)"},
    {"sheenColor", Carry::Approximate, "KHR_materials_sheen.sheenColorFactor"},
    {"sheenRoughness", Carry::Approximate, "KHR_materials_sheen.sheenRoughnessFactor"},
    {"subsurfaceAnisotropy", Carry::None, "extras"},
};

// The row of `parameter`; null when the table has none.
const ParameterMapping* FindParameterMapping(const char* parameter);

}  // namespace tavorin::gltf
