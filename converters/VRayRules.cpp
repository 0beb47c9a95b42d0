/*
 * Implements the rules behind the VRayMtl rows. Most pick the first candidate the material holds
 * and let DefaultOrTexture finish the row when that candidate is absent or a reference; only a
 * plain value reaches the rule's own arithmetic. The colour flag and boolean rules instead search
 * by exact type and skip candidates of other types. Some rules append the name before the value,
 * so each later path has to append exactly one value.
 */
#include "converters/VRayRules.h"

#include <cstring>

#include "values/Values.h"

namespace tavorin {

namespace {

// Carries the name along with the parameter because the roughness rule treats one candidate
// differently. The name stays null when nothing was found.
struct Candidate {
  const char* name = nullptr;
  Parameter parameter;
};

// The first candidate the material holds, whatever its type.
Candidate FirstPresent(const RuleContext& context, const VRayRow& row) {
  for (const char* name : row.candidateNames) {
    // Rows with fewer than three candidates leave the rest of the array null, so the first null
    // ends the list.
    if (!name) break;
    if (const Parameter found = Read(context, name)) return {name, found};
  }
  return {};
}

// The first candidate the material holds with exactly this type; others are
// passed over.
Parameter FirstPresentOfType(const RuleContext& context, const VRayRow& row, const char* type) {
  for (const char* name : row.candidateNames) {
    if (!name) break;
    const Parameter found = Read(context, name);
    // A reference or text under an earlier name does not stop the search, unlike in FirstPresent.
    if (found && found.Type() == type) return found;
  }
  return {};
}

// The copy rule's steps, from the first present candidate on.
void CopyFirstPresent(const RuleContext& context, const VRayRow& row) {
  const Candidate chosen = FirstPresent(context, row);
  // An empty candidate converts to an absent parameter here, which writes the default.
  if (DefaultOrTexture(context, row.slot, chosen.parameter)) return;
  WritePair(context.conversion.result, row.slot, chosen.parameter.Value());
}

}  // namespace

void VRayCopyRule(const RuleContext& context, const VRayRow& row) { CopyFirstPresent(context, row); }

void VRayAlbedoRule(const RuleContext& context, const VRayRow& row) {
  // Read before the diffuse candidates, so an observed row lists it as a source even when it
  // loses.
  const Parameter refraction = Read(context, "refraction");
  // The type is checked first, so only text of a "Color" parameter is parsed; a refraction of
  // another type falls through to the copy.
  if (refraction && refraction.Type() == "Color" && !IsBlackColor(ParseColorString(refraction.Value()))) {
    NameRule(context, "refraction colour, not black, wins");
    WritePair(context.conversion.result, row.slot, refraction.Value());
  } else {
    CopyFirstPresent(context, row);
  }
}

void VRayColorFlagRule(const RuleContext& context, const VRayRow& row) {
  Tavo_Result& result = context.conversion.result;
  WriteName(result, row.slot);
  if (const Parameter chosen = FirstPresentOfType(context, row, "Color")) {
    WriteValue(result, IsBlackColor(ParseColorString(chosen.Value())) ? "0" : "1");
  } else {
    // The name is already in the list, so only the value is added; WriteRuleDefault would append
    // the name twice.
    WriteRuleDefaultValue(context, row.slot);
  }
}

void VRaySpecularRule(const RuleContext& context, const VRayRow& row) {
  const Candidate chosen = FirstPresent(context, row);
  if (DefaultOrTexture(context, row.slot, chosen.parameter)) return;
  Tavo_Result& result = context.conversion.result;
  WriteName(result, row.slot);
  WriteValue(result, FormatFloat(ColorLuminance(ParseColorString(chosen.parameter.Value()))));
}

void VRayRoughnessRule(const RuleContext& context, const VRayRow& row) {
  const Candidate chosen = FirstPresent(context, row);
  // Past this line a candidate was found, so chosen.name is not null for the comparison below.
  if (DefaultOrTexture(context, row.slot, chosen.parameter)) return;
  Tavo_Result& result = context.conversion.result;
  // Already a roughness, so the text is neither parsed nor reformatted: "0.3" stays "0.3", and the
  // switch is not read.
  if (std::strcmp(chosen.name, "roughness") == 0) {
    NameRule(context, "copy");
    WritePair(result, row.slot, chosen.parameter.Value());
    return;
  }
  // Looked at only for a value that it changes.
  const Parameter switchParameter = row.switchName ? Read(context, row.switchName) : Parameter();
  // An absent switch means glossiness, so the number is inverted.
  const bool roughnessMode = switchParameter && IsTrueString(switchParameter.Value());
  if (roughnessMode) NameRule(context, "roughness as is");
  // NOTE: the name goes first, so a failing read leaves it without a value.
  WriteName(result, row.slot);
  const float number = ParseFloatString(chosen.parameter.Value());
  // A glossiness of "0.75" gives 1 - 0.75 and is written as "0.250000"; in roughness mode the same
  // text gives "0.750000". The number is not clamped, so "1.5" would give "-0.500000".
  WriteValue(result, FormatFloat(roughnessMode ? number : 1.0f - number));
}

void VRayBoolRule(const RuleContext& context, const VRayRow& row) {
  Tavo_Result& result = context.conversion.result;
  WriteName(result, row.slot);
  if (const Parameter chosen = FirstPresentOfType(context, row, "Bool")) {
    WriteValue(result, IsTrueString(chosen.Value()) ? "true" : "false");
  } else {
    WriteRuleDefaultValue(context, row.slot);
  }
}

const char* VRayRuleName(VRayRule rule) {
  if (rule == VRayCopyRule) return "copy";
  // The usual name covers the fallback; NameRule replaces it when the refraction colour is used.
  if (rule == VRayAlbedoRule) return "copy";
  if (rule == VRayColorFlagRule) return "1 unless the colour is black";
  if (rule == VRaySpecularRule) return "luminance";
  if (rule == VRayRoughnessRule) return "glossiness to roughness";
  if (rule == VRayBoolRule) return "TRUE to true";
  return nullptr;
}

}  // namespace tavorin
