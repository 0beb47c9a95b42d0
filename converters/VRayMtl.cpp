#include <vector>

#include "converters/Converters.h"
#include "converters/VRayRules.h"
#include "driver/Trace.h"

namespace tavorin {

namespace {

// The converter's black: the default of the four colour rows without a V-Ray
// value (the albedo and flag rules test for black with IsBlackColor).
constexpr char kBlack[] = "[0,0,0,1]";
constexpr char kRoughnessSwitch[] = "brdf_useRoughness";

void FixedRow(const RuleContext& context, const VRayRow& row) {
  WritePair(context.result, row.target, row.value);
}

// The rows in result order, built on first use and kept.
const std::vector<VRayRow>& VRayRows() {
  static const std::vector<VRayRow> rows = {
      {"Albedo", VRayAlbedoRule, {"texmap_diffuse", "diffuse"}, "[1,1,1,1]"},
      {"Metallic", VRayCopyRule, {"texmap_metalness", "reflection_metalness", "metalness"}, "0"},
      {"Roughness", VRayRoughnessRule, {"texmap_reflectionGlossiness", "texmap_roughness", "roughness"}, "0",
       kRoughnessSwitch},
      {"TransparencyPBR", VRayColorFlagRule, {"refraction"}, "0"},
      {"Anisotropy", VRayCopyRule, {"anisotropy"}, "0"},
      {"Anisotropy_Rotation", VRayCopyRule, {"anisotropy_rotation"}, "0"},
      {"Sheen", VRayColorFlagRule, {"sheen_color"}, "0"},
      {"SheenColor", VRayCopyRule, {"sheen_color"}, kBlack},
      {"SheenRoughness", VRayRoughnessRule, {"sheen_glossiness"}, "0", kRoughnessSwitch},
      {"Cutout_Opacity", VRayCopyRule, {"texmap_opacity"}, "1"},
      {"Translucency", FixedRow, {}, "0"},
      {"FlakesDensity", FixedRow, {}, "0"},
      {"FlakesColor", FixedRow, {}, kBlack},
      {"FlakesSize", FixedRow, {}, "0.5"},
      {"FlakesRoughness", FixedRow, {}, "0"},
      {"Clearcoat", VRayCopyRule, {"coat_amount"}, "0"},
      {"ClearcoatRoughness", VRayRoughnessRule, {"coat_glossiness"}, "0", kRoughnessSwitch},
      {"ThinWall", VRayBoolRule, {"refraction_thinWalled"}, "false"},
      {"Ior", FixedRow, {}, "1.5"},
      {"AttenuationDistance", FixedRow, {}, "1000"},
      {"AttenuationColor", FixedRow, {}, "[0.999,0.999,0.999,1]"},
      {"SubsurfaceColor", FixedRow, {}, kBlack},
      {"SubsurfaceAnisotropy", FixedRow, {}, "0"},
      {"EmissionColor", VRayCopyRule, {"texmap_self_illumination", "selfIllumination"}, kBlack},
      {"EmissionValue", FixedRow, {}, "0"},
      {"EmissionMode", FixedRow, {}, "0"},
      {"EmissionEnergyNormalization", FixedRow, {}, "true"},
      {"Specular", VRaySpecularRule, {"texmap_reflection", "reflection"}, "1"},
      {"SpecularTint", VRayCopyRule, {"reflection"}, "[1,1,1,1]"},
      {"NormalPBR", VRayCopyRule, {"texmap_bump"}, ""},
      {"Texture_Mapping_behavior", FixedRow, {}, "1"},
      {"Mapping", FixedRow, {}, "6"},
  };
  return rows;
}

}  // namespace

void ConvertVRayMtl(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result) {
  TraceLine("VRayMtl function");
  const RuleContext context{material, objects, result};
  for (const VRayRow& row : VRayRows()) row.rule(context, row);
}

}  // namespace tavorin
