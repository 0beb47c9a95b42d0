#include <string>
#include <vector>

#include "converters/Converters.h"
#include "converters/RuleSupport.h"
#include "driver/Trace.h"

namespace tavorin {

namespace {

// Opaque yellow: every colour row of the default material.
constexpr char kYellow[] = "[1,1,0,1]";

struct DefaultRow {
  ZELUnicodeString target;
  ZELUnicodeString value;
};

// Built on first use and kept, so a call only copies the texts it appends.
const std::vector<DefaultRow>& DefaultRows() {
  static const std::vector<DefaultRow> rows = {
      {"Albedo", kYellow},
      {"Metallic", "0"},
      {"Roughness", "0"},
      {"TransparencyPBR", "0"},
      {"Anisotropy", "0"},
      {"Anisotropy_Rotation", "0"},
      {"Sheen", "0"},
      {"SheenColor", kYellow},
      {"SheenRoughness", "0"},
      {"Cutout_Opacity", "1"},
      {"Translucency", "0"},
      {"FlakesDensity", "0"},
      {"FlakesColor", kYellow},
      {"FlakesSize", "0.5"},
      {"FlakesRoughness", "0"},
      {"Clearcoat", "0"},
      {"ClearcoatRoughness", "0"},
      {"ThinWall", "false"},
      {"Ior", "1.5"},
      {"AttenuationDistance", "1000"},
      {"AttenuationColor", kYellow},
      {"SubsurfaceColor", kYellow},
      {"SubsurfaceAnisotropy", "0"},
      {"EmissionColor", kYellow},
      {"EmissionValue", "0"},
      {"EmissionMode", "0"},
      {"EmissionEnergyNormalization", "true"},
      {"Specular", "1"},
      {"SpecularTint", kYellow},
      {"Texture_Mapping_behavior", "1"},
      {"Mapping", "6"},
  };
  return rows;
}

}  // namespace

void CreateYellowDefaultMaterial(Tavo_Result& result, std::string classId) {
  TraceLine("Unknown Material ClassIDa: " + classId + ", create yellow default material");
  for (const DefaultRow& row : DefaultRows()) WritePair(result, row.target, row.value);
}

}  // namespace tavorin
