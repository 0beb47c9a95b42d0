#include <array>
#include <string>
#include <vector>

#include "converters/Converters.h"
#include "converters/RuleSupport.h"
#include "driver/Trace.h"
#include "values/Values.h"

namespace tavorin {

namespace {

// The converter's black: fixed rows, the emission default and the colour the
// transparency rule falls back to.
constexpr char kBlack[] = "[0,0,0,1]";

struct FbxRow;
using FbxRule = void (*)(const RuleContext& context, const FbxRow& row);

struct FbxRow {
  ZELUnicodeString target;             // result name
  FbxRule rule;
  std::array<std::string, 2> sources;  // source parameters; the second only for transparency
  ZELUnicodeString value;              // default, or the constant of a fixed row
  bool texture = false;                // FbxCopyRule: a reference resolves a texture
};

void FixedRow(const RuleContext& context, const FbxRow& row) {
  WritePair(context.result, row.target, row.value);
}

// Copies the source text; a reference becomes a texture when the row allows
// it and reads as absent otherwise. An empty default writes nothing.
void FbxCopyRule(const RuleContext& context, const FbxRow& row) {
  const auto* source = FindParameter(context.material, row.sources[0]);
  if (source && IsReference(*source)) {
    if (row.texture) {
      ResolveReference(context, row.target, source->second);
      return;
    }
    source = nullptr;
  }
  if (source) {
    WritePair(context.result, row.target, source->second);
  } else if (!IsEmptyText(row.value)) {
    WritePair(context.result, row.target, row.value);
  }
}

// "1" when the colour is not black and the factor is not 0, else "0". Both
// are read before anything is appended.
void FbxTransparencyRule(const RuleContext& context, const FbxRow& row) {
  const auto* colorSource = FindParameter(context.material, row.sources[0]);
  const auto* factorSource = FindParameter(context.material, row.sources[1]);
  static const ColorRGBA black = ParseColorString(kBlack);
  const ColorRGBA color = colorSource ? ParseColorString(colorSource->second) : black;
  const float factor =
      ParseFloatString(factorSource ? factorSource->second : std::string(static_cast<const char*>(row.value)));
  const bool transparent = !IsBlackColor(color) && !(factor == 0.0f);
  WritePair(context.result, row.target, transparent ? "1" : "0");
}

// Luminance of the specular colour, or its texture.
void FbxSpecularRule(const RuleContext& context, const FbxRow& row) {
  const auto* source = FindParameter(context.material, row.sources[0]);
  if (!source) {
    WritePair(context.result, row.target, row.value);
  } else if (IsReference(*source)) {
    ResolveReference(context, row.target, source->second);
  } else {
    context.result.parameterNames.Append(row.target);
    WriteValue(context.result, FormatFloat(ColorLuminance(ParseColorString(source->second))));
  }
}

// 1 - exponent/1024 from the Phong shininess exponent, or its texture as is.
void FbxRoughnessRule(const RuleContext& context, const FbxRow& row) {
  const auto* source = FindParameter(context.material, row.sources[0]);
  if (!source) {
    WritePair(context.result, row.target, row.value);
  } else if (IsReference(*source)) {
    ResolveReference(context, row.target, source->second);
  } else {
    // NOTE: the name goes first, so a failing read leaves it without a value.
    context.result.parameterNames.Append(row.target);
    const float exponent = ParseFloatString(source->second);
    const float roughness = 1.0f - exponent * 0.0009765625f;
    WriteValue(context.result, FormatFloat(roughness));
  }
}

// The rows in result order, built on first use and kept.
const std::vector<FbxRow>& FbxRows() {
  static const std::vector<FbxRow> rows = {
      {"Albedo", FbxCopyRule, {"DiffuseColor"}, "[1,1,1,1]", true},
      {"Metallic", FixedRow, {}, "0"},
      {"Roughness", FbxRoughnessRule, {"ShininessExponent"}, "0"},
      {"TransparencyPBR", FbxTransparencyRule, {"TransparentColor", "TransparencyFactor"}, "0"},
      {"Anisotropy", FixedRow, {}, "0"},
      {"Anisotropy_Rotation", FixedRow, {}, "0"},
      {"Sheen", FixedRow, {}, "0"},
      {"SheenColor", FixedRow, {}, kBlack},
      {"SheenRoughness", FixedRow, {}, "0"},
      {"Cutout_Opacity", FbxCopyRule, {"Opacity"}, "1", false},
      {"Translucency", FixedRow, {}, "0"},
      {"FlakesDensity", FixedRow, {}, "0"},
      {"FlakesColor", FixedRow, {}, kBlack},
      {"FlakesSize", FixedRow, {}, "0.5"},
      {"FlakesRoughness", FixedRow, {}, "0"},
      {"Clearcoat", FixedRow, {}, "0"},
      {"ClearcoatRoughness", FixedRow, {}, "0"},
      {"ThinWall", FixedRow, {}, "false"},
      {"Ior", FixedRow, {}, "1.5"},
      {"AttenuationDistance", FixedRow, {}, "1000"},
      {"AttenuationColor", FixedRow, {}, "[0.999,0.999,0.999,1]"},
      {"SubsurfaceColor", FixedRow, {}, kBlack},
      {"SubsurfaceAnisotropy", FixedRow, {}, "0"},
      {"EmissionColor", FbxCopyRule, {"EmissiveColor"}, kBlack, true},
      {"EmissionValue", FixedRow, {}, "0"},
      {"EmissionMode", FixedRow, {}, "0"},
      {"EmissionEnergyNormalization", FixedRow, {}, "true"},
      {"Specular", FbxSpecularRule, {"SpecularColor"}, "1"},
      {"SpecularTint", FbxCopyRule, {"SpecularColor"}, "[1,1,1,1]", false},
      {"NormalPBR", FbxCopyRule, {"NormalMap"}, "", true},
      {"Texture_Mapping_behavior", FixedRow, {}, "1"},
      {"Mapping", FixedRow, {}, "6"},
  };
  return rows;
}

}  // namespace

void ConvertFbxStandardMaterial(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result) {
  TraceLine("Standard FBX function");
  const RuleContext context{material, objects, result};
  for (const FbxRow& row : FbxRows()) row.rule(context, row);
}

}  // namespace tavorin
