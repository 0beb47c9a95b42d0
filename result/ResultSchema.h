#pragma once

// The rows of a result: every name that a converter writes and export 2
// reads, in result order, with the form of its value and its default. The
// converters' tables and export 2's table name their rows by Slot and are
// checked against this one at compile time.

#include <cstddef>

#include "ZELUnicodeString.h"

namespace tavorin {

// The text form of a row's value.
enum class ValueForm {
  Colour,    // "[r,g,b,a]"
  Scalar,    // decimal text
  Flag,      // "0" or "1"
  Integer,   // decimal digits
  Boolean,   // "true" or "false"
  Verbatim,  // the exporter's text unchanged, or a texture
};

enum class Slot : int {
  Albedo,
  Metallic,
  Roughness,
  TransparencyPBR,
  Anisotropy,
  Anisotropy_Rotation,
  Sheen,
  SheenColor,
  SheenRoughness,
  Cutout_Opacity,
  Translucency,
  FlakesDensity,
  FlakesColor,
  FlakesSize,
  FlakesRoughness,
  Clearcoat,
  ClearcoatRoughness,
  ThinWall,
  Ior,
  AttenuationDistance,
  AttenuationColor,
  SubsurfaceColor,
  SubsurfaceAnisotropy,
  EmissionColor,
  EmissionValue,
  EmissionMode,
  EmissionEnergyNormalization,
  Specular,
  SpecularTint,
  NormalPBR,
  Texture_Mapping_behavior,
  Mapping,
};

inline constexpr std::size_t kSlotCount = 32;

inline constexpr char kBlack[] = "[0,0,0,1]";
inline constexpr char kWhite[] = "[1,1,1,1]";

struct SlotRow {
  Slot slot;
  const char* name;   // the result name
  ValueForm form;
  const char* value;  // the default of a rule row, the constant of a fixed row; null: none, nothing is written
};

inline constexpr SlotRow kResultSlots[kSlotCount] = {
    {Slot::Albedo, "Albedo", ValueForm::Colour, kWhite},
    {Slot::Metallic, "Metallic", ValueForm::Scalar, "0"},
    {Slot::Roughness, "Roughness", ValueForm::Scalar, "0"},
    {Slot::TransparencyPBR, "TransparencyPBR", ValueForm::Flag, "0"},
    {Slot::Anisotropy, "Anisotropy", ValueForm::Scalar, "0"},
    {Slot::Anisotropy_Rotation, "Anisotropy_Rotation", ValueForm::Scalar, "0"},
    {Slot::Sheen, "Sheen", ValueForm::Scalar, "0"},
    {Slot::SheenColor, "SheenColor", ValueForm::Colour, kBlack},
    {Slot::SheenRoughness, "SheenRoughness", ValueForm::Scalar, "0"},
    {Slot::Cutout_Opacity, "Cutout_Opacity", ValueForm::Scalar, "1"},
    {Slot::Translucency, "Translucency", ValueForm::Scalar, "0"},
    {Slot::FlakesDensity, "FlakesDensity", ValueForm::Scalar, "0"},
    {Slot::FlakesColor, "FlakesColor", ValueForm::Colour, kBlack},
    {Slot::FlakesSize, "FlakesSize", ValueForm::Scalar, "0.5"},
    {Slot::FlakesRoughness, "FlakesRoughness", ValueForm::Scalar, "0"},
    {Slot::Clearcoat, "Clearcoat", ValueForm::Scalar, "0"},
    {Slot::ClearcoatRoughness, "ClearcoatRoughness", ValueForm::Scalar, "0"},
    {Slot::ThinWall, "ThinWall", ValueForm::Boolean, "false"},
    {Slot::Ior, "Ior", ValueForm::Scalar, "1.5"},
    {Slot::AttenuationDistance, "AttenuationDistance", ValueForm::Scalar, "1000"},
    {Slot::AttenuationColor, "AttenuationColor", ValueForm::Colour, "[0.999,0.999,0.999,1]"},
    {Slot::SubsurfaceColor, "SubsurfaceColor", ValueForm::Colour, kBlack},
    {Slot::SubsurfaceAnisotropy, "SubsurfaceAnisotropy", ValueForm::Scalar, "0"},
    {Slot::EmissionColor, "EmissionColor", ValueForm::Colour, kBlack},
    {Slot::EmissionValue, "EmissionValue", ValueForm::Scalar, "0"},
    {Slot::EmissionMode, "EmissionMode", ValueForm::Integer, "0"},
    {Slot::EmissionEnergyNormalization, "EmissionEnergyNormalization", ValueForm::Boolean, "true"},
    {Slot::Specular, "Specular", ValueForm::Scalar, "1"},
    {Slot::SpecularTint, "SpecularTint", ValueForm::Colour, kWhite},
    {Slot::NormalPBR, "NormalPBR", ValueForm::Verbatim, nullptr},
    {Slot::Texture_Mapping_behavior, "Texture_Mapping_behavior", ValueForm::Integer, "1"},
    {Slot::Mapping, "Mapping", ValueForm::Integer, "6"},
};

constexpr const SlotRow& SlotOf(Slot slot) { return kResultSlots[static_cast<std::size_t>(slot)]; }

namespace schema_detail {
constexpr bool InSlotOrder() {
  for (std::size_t i = 0; i < kSlotCount; ++i)
    if (static_cast<std::size_t>(kResultSlots[i].slot) != i) return false;
  return true;
}
}  // namespace schema_detail
static_assert(schema_detail::InSlotOrder(), "kResultSlots lists the slots in their order");

// A converter table has one row per slot, in slot order.
template <typename Row, std::size_t N>
constexpr bool FollowsResultOrder(const Row (&rows)[N]) {
  if (N != kSlotCount) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(rows[i].slot) != i) return false;
  return true;
}

// The slot's name and default as host texts, made once.
const ZELUnicodeString& SlotName(Slot slot);
const ZELUnicodeString& SlotValue(Slot slot);  // the slot must have a default

// The slot named `name` exactly; false when no slot has that name.
bool FindSlot(const char* name, Slot& slot);

// The mapping parameters that every texture gets, in this order.
struct MappingRow {
  const char* name;
  const char* value;
};

inline constexpr MappingRow kTextureMapping[] = {
    {"Offset_U", "0"},    {"Offset_V", "-1"},  {"Scale_U", "1"},   {"Scale_V", "1"},  {"Angle", "0"},
    {"Repeat_U", "true"}, {"Repeat_V", "true"}, {"Flip_U", "false"}, {"Flip_V", "false"},
};

}  // namespace tavorin
