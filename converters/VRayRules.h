#pragma once

// The rules that fill the VRayMtl converter's rows. Each looks at an ordered
// list of candidate parameters of the material and, for one result slot,
// appends a (name, value) pair, resolves a texture, or writes the slot's
// default.

#include <array>

#include "converters/RuleSupport.h"

namespace tavorin {

struct VRayRow;
using VRayRule = void (*)(const RuleContext& context, const VRayRow& row);

// One row of the converter's table; its default (or constant) is its slot's.
struct VRayRow {
  Slot slot;
  VRayRule rule;
  std::array<const char*, 3> candidateNames;  // tried in this order, up to the first null
  const char* switchName;                     // roughness rules: "TRUE" here means the value is a roughness
};

// First present candidate: a reference becomes a texture, anything else is
// copied unchanged. None present: the default, or nothing when there is none.
void VRayCopyRule(const RuleContext& context, const VRayRow& row);

// A non-black "refraction" colour wins; otherwise as VRayCopyRule.
void VRayAlbedoRule(const RuleContext& context, const VRayRow& row);

// "1" when the first candidate of type "Color" is not black, "0" when it is,
// the default when there is none. The name is appended before the lookup.
void VRayColorFlagRule(const RuleContext& context, const VRayRow& row);

// Luminance of the first present candidate, written with "%f", or its texture.
void VRaySpecularRule(const RuleContext& context, const VRayRow& row);

// 1 - glossiness written with "%f", or the value itself in roughness mode
// (the switch parameter is "TRUE"). The candidate "roughness" is copied
// unchanged; a reference becomes a texture. A value that is no number throws
// after the name was appended.
void VRayRoughnessRule(const RuleContext& context, const VRayRow& row);

// "true" when the first candidate of type "Bool" is "TRUE", "false" when it is
// not, the default when there is none. The name is appended before the lookup.
void VRayBoolRule(const RuleContext& context, const VRayRow& row);

// What a rule does, as explanations name it; null for any other function
// (a fixed row's).
const char* VRayRuleName(VRayRule rule);

}  // namespace tavorin
