#include "converters/VRayRules.h"

#include "values/Values.h"

namespace tavorin {

namespace {

using Parameter = std::pair<std::string, std::string>;
using Entry = ObjectParameters::value_type;  // name, (type, value)

// The first candidate the material holds, whatever its type.
const Entry* FirstPresent(const RuleContext& context, const VRayRow& row) {
  for (const std::string& name : row.candidateNames) {
    const auto found = context.material.find(name);
    if (found != context.material.end()) return &*found;
  }
  return nullptr;
}

// The first candidate the material holds with exactly this type; others are
// passed over.
const Parameter* FirstPresentOfType(const RuleContext& context, const VRayRow& row, const char* type) {
  for (const std::string& name : row.candidateNames) {
    const Parameter* found = FindParameter(context.material, name);
    if (found && found->first == type) return found;
  }
  return nullptr;
}

// The common tail of the copy and albedo rules for a present candidate.
void CopyOrResolve(const RuleContext& context, const VRayRow& row, const Parameter& chosen) {
  if (IsReference(chosen)) {
    ResolveReference(context, row.target, chosen.second);
  } else {
    WritePair(context.result, row.target, chosen.second);
  }
}

}  // namespace

void VRayCopyRule(const RuleContext& context, const VRayRow& row) {
  if (const Entry* chosen = FirstPresent(context, row)) {
    CopyOrResolve(context, row, chosen->second);
  } else if (!IsEmptyText(row.value)) {
    WritePair(context.result, row.target, row.value);
  }
}

void VRayAlbedoRule(const RuleContext& context, const VRayRow& row) {
  const Parameter* refraction = FindParameter(context.material, "refraction");
  if (refraction && refraction->first == "Color" && !IsBlackColor(ParseColorString(refraction->second))) {
    WritePair(context.result, row.target, refraction->second);
  } else if (const Entry* chosen = FirstPresent(context, row)) {
    CopyOrResolve(context, row, chosen->second);
  } else {
    WritePair(context.result, row.target, row.value);
  }
}

void VRayColorFlagRule(const RuleContext& context, const VRayRow& row) {
  context.result.parameterNames.Append(row.target);
  if (const Parameter* chosen = FirstPresentOfType(context, row, "Color")) {
    context.result.parameterValues.Append(IsBlackColor(ParseColorString(chosen->second)) ? "0" : "1");
  } else {
    context.result.parameterValues.Append(row.value);
  }
}

void VRaySpecularRule(const RuleContext& context, const VRayRow& row) {
  const Entry* chosen = FirstPresent(context, row);
  if (!chosen) {
    WritePair(context.result, row.target, row.value);
  } else if (IsReference(chosen->second)) {
    ResolveReference(context, row.target, chosen->second.second);
  } else {
    context.result.parameterNames.Append(row.target);
    WriteValue(context.result, FormatFloat(ColorLuminance(ParseColorString(chosen->second.second))));
  }
}

void VRayRoughnessRule(const RuleContext& context, const VRayRow& row) {
  const Parameter* switchParameter = FindParameter(context.material, row.switchName);
  const bool roughnessMode = switchParameter && IsTrueString(switchParameter->second);
  const Entry* chosen = FirstPresent(context, row);
  if (!chosen) {
    WritePair(context.result, row.target, row.value);
  } else if (IsReference(chosen->second)) {
    ResolveReference(context, row.target, chosen->second.second);
  } else if (chosen->first == "roughness") {
    WritePair(context.result, row.target, chosen->second.second);
  } else {
    // NOTE: the name goes first, so a failing read leaves it without a value.
    context.result.parameterNames.Append(row.target);
    const float number = ParseFloatString(chosen->second.second);
    WriteValue(context.result, FormatFloat(roughnessMode ? number : 1.0f - number));
  }
}

void VRayBoolRule(const RuleContext& context, const VRayRow& row) {
  context.result.parameterNames.Append(row.target);
  if (const Parameter* chosen = FirstPresentOfType(context, row, "Bool")) {
    context.result.parameterValues.Append(IsTrueString(chosen->second) ? "true" : "false");
  } else {
    context.result.parameterValues.Append(row.value);
  }
}

}  // namespace tavorin
