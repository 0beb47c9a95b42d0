/*
 * Converts a VRayMtl material by running a table of rows through RunRows. Each row ties one result
 * slot to a rule from VRayRules and to the source parameters that rule tries from left to right.
 * Slots the material does not influence use FixedRow, which writes the slot's own constant. As
 * rules append to shared result lists, the table's order is also the order of the output.
 */
#include "converters/Converters.h"
#include "converters/VRayRules.h"
#include "trace/Trace.h"

namespace tavorin {

namespace {

// Shared by the base, sheen and coat roughness rows, so one parameter of the material decides for
// all three whether their numbers are inverted.
constexpr char kRoughnessSwitch[] = "brdf_useRoughness";

// Reads nothing from the material; a slot without a value in the schema appends nothing.
void FixedRow(const RuleContext& context, const VRayRow& row) { WriteDefault(context.conversion.result, row.slot); }

// The rows in result order.
constexpr VRayRow kVRayRows[] = {
    {Slot::Albedo, VRayAlbedoRule, {"texmap_diffuse", "diffuse"}, nullptr},
    {Slot::Metallic, VRayCopyRule, {"texmap_metalness", "reflection_metalness", "metalness"}, nullptr},
    {Slot::Roughness, VRayRoughnessRule, {"texmap_reflectionGlossiness", "texmap_roughness", "roughness"},
     kRoughnessSwitch},
    {Slot::TransparencyPBR, VRayColorFlagRule, {"refraction"}, nullptr},
    {Slot::Anisotropy, VRayCopyRule, {"anisotropy"}, nullptr},
    {Slot::Anisotropy_Rotation, VRayCopyRule, {"anisotropy_rotation"}, nullptr},
    {Slot::Sheen, VRayColorFlagRule, {"sheen_color"}, nullptr},
    {Slot::SheenColor, VRayCopyRule, {"sheen_color"}, nullptr},
    {Slot::SheenRoughness, VRayRoughnessRule, {"sheen_glossiness"}, kRoughnessSwitch},
    {Slot::Cutout_Opacity, VRayCopyRule, {"texmap_opacity"}, nullptr},
    {Slot::Translucency, FixedRow, {}, nullptr},
    {Slot::FlakesDensity, FixedRow, {}, nullptr},
    {Slot::FlakesColor, FixedRow, {}, nullptr},
    {Slot::FlakesSize, FixedRow, {}, nullptr},
    {Slot::FlakesRoughness, FixedRow, {}, nullptr},
    {Slot::Clearcoat, VRayCopyRule, {"coat_amount"}, nullptr},
    {Slot::ClearcoatRoughness, VRayRoughnessRule, {"coat_glossiness"}, kRoughnessSwitch},
    {Slot::ThinWall, VRayBoolRule, {"refraction_thinWalled"}, nullptr},
    {Slot::Ior, FixedRow, {}, nullptr},
    {Slot::AttenuationDistance, FixedRow, {}, nullptr},
    {Slot::AttenuationColor, FixedRow, {}, nullptr},
    {Slot::SubsurfaceColor, FixedRow, {}, nullptr},
    {Slot::SubsurfaceAnisotropy, FixedRow, {}, nullptr},
    {Slot::EmissionColor, VRayCopyRule, {"texmap_self_illumination", "selfIllumination"}, nullptr},
    {Slot::EmissionValue, FixedRow, {}, nullptr},
    {Slot::EmissionMode, FixedRow, {}, nullptr},
    {Slot::EmissionEnergyNormalization, FixedRow, {}, nullptr},
    {Slot::Specular, VRaySpecularRule, {"texmap_reflection", "reflection"}, nullptr},
    {Slot::SpecularTint, VRayCopyRule, {"reflection"}, nullptr},
    {Slot::NormalPBR, VRayCopyRule, {"texmap_bump"}, nullptr},
    {Slot::Texture_Mapping_behavior, FixedRow, {}, nullptr},
    {Slot::Mapping, FixedRow, {}, nullptr},
};
static_assert(FollowsResultOrder(kVRayRows), "one VRayMtl row per result slot, in result order");

}  // namespace

// For example, with "texmap_metalness" and "reflection_metalness" absent and "metalness" holding
// "0.5", the Metallic row appends "0.5" as it stands. VRayRuleName yields null for FixedRow, which
// is how an observed run records those rows as constants.
void ConvertVRayMtl(const ObjectView& material, const Conversion& conversion) {
  TraceLine("VRayMtl function");
  const RuleContext context{material, conversion};
  RunRows(context, kVRayRows, VRayRuleName);
}

}  // namespace tavorin
