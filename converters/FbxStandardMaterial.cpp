#include <array>
#include <string>

#include "converters/Converters.h"
#include "converters/RuleSupport.h"
#include "trace/Trace.h"
#include "values/Values.h"

namespace tavorin {

namespace {

struct FbxRow;
using FbxRule = void (*)(const RuleContext& context, const FbxRow& row);

// The default (or constant) of a row is its slot's.
struct FbxRow {
  Slot slot;
  FbxRule rule;
  std::array<const char*, 2> sources;  // source parameters; the second only for transparency
  bool texture;                        // FbxCopyRule: a reference resolves a texture
};

void FixedRow(const RuleContext& context, const FbxRow& row) { WriteDefault(context.conversion.result, row.slot); }

// Copies the source text; a reference becomes a texture when the row allows
// it and reads as absent otherwise. A slot without a default writes nothing.
void FbxCopyRule(const RuleContext& context, const FbxRow& row) {
  Parameter source = Read(context, row.sources[0]);
  if (source && source.IsReference()) {
    if (row.texture) {
      ResolveReference(context, row.slot, source.Value());
      return;
    }
    source = Parameter();
  }
  if (source) {
    WritePair(context.conversion.result, row.slot, source.Value());
  } else {
    WriteRuleDefault(context, row.slot);
  }
}

// "1" when the colour is not black and the factor is not 0, else "0". Both
// are read before anything is appended; the factor's default is the slot's.
void FbxTransparencyRule(const RuleContext& context, const FbxRow& row) {
  const Parameter colorSource = Read(context, row.sources[0]);
  const Parameter factorSource = Read(context, row.sources[1]);
  static const ColorRGBA black = ParseColorString(kBlack);
  const ColorRGBA color = colorSource ? ParseColorString(colorSource.Value()) : black;
  const float factor = ParseFloatString(factorSource ? factorSource.Value() : std::string(SlotOf(row.slot).value));
  const bool transparent = !IsBlackColor(color) && !(factor == 0.0f);
  WritePair(context.conversion.result, row.slot, transparent ? "1" : "0");
}

// Luminance of the specular colour, or its texture.
void FbxSpecularRule(const RuleContext& context, const FbxRow& row) {
  const Parameter source = Read(context, row.sources[0]);
  if (DefaultOrTexture(context, row.slot, source)) return;
  Tavo_Result& result = context.conversion.result;
  WriteName(result, row.slot);
  WriteValue(result, FormatFloat(ColorLuminance(ParseColorString(source.Value()))));
}

// 1 - exponent/1024 from the Phong shininess exponent, or its texture as is.
void FbxRoughnessRule(const RuleContext& context, const FbxRow& row) {
  const Parameter source = Read(context, row.sources[0]);
  if (DefaultOrTexture(context, row.slot, source)) return;
  // NOTE: the name goes first, so a failing read leaves it without a value.
  Tavo_Result& result = context.conversion.result;
  WriteName(result, row.slot);
  const float exponent = ParseFloatString(source.Value());
  const float roughness = 1.0f - exponent * 0.0009765625f;
  WriteValue(result, FormatFloat(roughness));
}

constexpr bool kTexture = true;
constexpr bool kNoTexture = false;

// The rows in result order.
constexpr FbxRow kFbxRows[] = {
    {Slot::Albedo, FbxCopyRule, {"DiffuseColor"}, kTexture},
    {Slot::Metallic, FixedRow, {}, kNoTexture},
    {Slot::Roughness, FbxRoughnessRule, {"ShininessExponent"}, kNoTexture},
    {Slot::TransparencyPBR, FbxTransparencyRule, {"TransparentColor", "TransparencyFactor"}, kNoTexture},
    {Slot::Anisotropy, FixedRow, {}, kNoTexture},
    {Slot::Anisotropy_Rotation, FixedRow, {}, kNoTexture},
    {Slot::Sheen, FixedRow, {}, kNoTexture},
    {Slot::SheenColor, FixedRow, {}, kNoTexture},
    {Slot::SheenRoughness, FixedRow, {}, kNoTexture},
    {Slot::Cutout_Opacity, FbxCopyRule, {"Opacity"}, kNoTexture},
    {Slot::Translucency, FixedRow, {}, kNoTexture},
    {Slot::FlakesDensity, FixedRow, {}, kNoTexture},
    {Slot::FlakesColor, FixedRow, {}, kNoTexture},
    {Slot::FlakesSize, FixedRow, {}, kNoTexture},
    {Slot::FlakesRoughness, FixedRow, {}, kNoTexture},
    {Slot::Clearcoat, FixedRow, {}, kNoTexture},
    {Slot::ClearcoatRoughness, FixedRow, {}, kNoTexture},
    {Slot::ThinWall, FixedRow, {}, kNoTexture},
    {Slot::Ior, FixedRow, {}, kNoTexture},
    {Slot::AttenuationDistance, FixedRow, {}, kNoTexture},
    {Slot::AttenuationColor, FixedRow, {}, kNoTexture},
    {Slot::SubsurfaceColor, FixedRow, {}, kNoTexture},
    {Slot::SubsurfaceAnisotropy, FixedRow, {}, kNoTexture},
    {Slot::EmissionColor, FbxCopyRule, {"EmissiveColor"}, kTexture},
    {Slot::EmissionValue, FixedRow, {}, kNoTexture},
    {Slot::EmissionMode, FixedRow, {}, kNoTexture},
    {Slot::EmissionEnergyNormalization, FixedRow, {}, kNoTexture},
    {Slot::Specular, FbxSpecularRule, {"SpecularColor"}, kNoTexture},
    {Slot::SpecularTint, FbxCopyRule, {"SpecularColor"}, kNoTexture},
    {Slot::NormalPBR, FbxCopyRule, {"NormalMap"}, kTexture},
    {Slot::Texture_Mapping_behavior, FixedRow, {}, kNoTexture},
    {Slot::Mapping, FixedRow, {}, kNoTexture},
};
static_assert(FollowsResultOrder(kFbxRows), "one FBX row per result slot, in result order");

const char* FbxRuleName(FbxRule rule) {
  if (rule == FbxCopyRule) return "copy";
  if (rule == FbxTransparencyRule) return "transparent unless the colour is black or the factor 0";
  if (rule == FbxSpecularRule) return "luminance";
  if (rule == FbxRoughnessRule) return "shininess exponent to roughness";
  return nullptr;  // FixedRow
}

}  // namespace

void ConvertFbxStandardMaterial(const ObjectView& material, const Conversion& conversion) {
  TraceLine("Standard FBX function");
  const RuleContext context{material, conversion};
  RunRows(context, kFbxRows, FbxRuleName);
}

}  // namespace tavorin
