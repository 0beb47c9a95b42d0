#pragma once

// Pieces of export 2: its table of rows, the index of the result's names, the
// four setters that move one result row onto one model parameter, and the
// guards that keep host references and the numeric locale balanced.

#include <array>
#include <clocale>
#include <iterator>

#include "Tavorin.h"
#include "VisMaterial.h"
#include "ZELListValZELUnicodeString.h"
#include "ZELString.h"
#include "result/ResultSchema.h"

namespace tavorin {

// 1-based position of the first entry equal to `name`; -1 when none (also for
// an empty list).
int IndexOfName(const ZELListValZELUnicodeString& list, const char* name);

// The first position (1-based) of each result name in one list, made once per
// build; names that are no result slot are passed over.
class ResultIndex {
public:
  explicit ResultIndex(const ZELListValZELUnicodeString& list);
  // -1 when the slot's name is not in the list.
  int Position(Slot slot) const { return positions_[static_cast<std::size_t>(slot)]; }

private:
  std::array<int, kSlotCount> positions_;
};

// What the setters work on: the material being built, the result and the
// index of its two name lists.
struct BuildContext {
  VisMaterial& material;
  const Tavo_Result& result;
  const ResultIndex& parameters;  // of result.parameterNames
  const ResultIndex& textures;    // of result.textureNames
};

// Each looks up the slot's name in the value and texture lists and
// `modelName` in the material's model. When the model has the parameter, a
// value found is parsed by kind and set, then a texture found is loaded and
// set.
//   Color: "[r,g,b,a]" split as SplitValueList splits it; exactly four pieces
//          or nothing is set; a piece that does not parse reads 0; alpha is
//          ignored.
//   Float: "%le" under the "C" numeric locale.
//   Int:   "%d" in the current locale; 0 when it does not parse.
//   Bool:  1 for "true", else 0.
// NOTE: a name whose paired entry is missing (lists out of step) counts as
// absent from that list.
void SetColorFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName);
void SetFloatFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName);
void SetIntFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName);
void SetBoolFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName);

// How a row's value is set on the model.
enum class BuildKind { Colour, Float, Integer, Boolean };

struct BuildRow {
  Slot slot;              // sought in the result's lists
  const char* modelName;  // parameter of the QZPBR model
  BuildKind kind;
};

// Worked through in this order. Result slots not listed are never read.
inline constexpr BuildRow kBuildRows[] = {
    {Slot::Albedo, "albedo", BuildKind::Colour},
    {Slot::Metallic, "metallic", BuildKind::Float},
    {Slot::Roughness, "roughness", BuildKind::Float},
    {Slot::TransparencyPBR, "transparency", BuildKind::Float},
    {Slot::Translucency, "translucency", BuildKind::Float},
    {Slot::Anisotropy, "anisotropy", BuildKind::Float},
    {Slot::Anisotropy_Rotation, "anisotropyRotation", BuildKind::Float},
    {Slot::Sheen, "sheen", BuildKind::Float},
    {Slot::Cutout_Opacity, "cutoutOpacity", BuildKind::Float},
    {Slot::FlakesDensity, "flakeCoverage", BuildKind::Float},
    {Slot::FlakesColor, "flakeColor", BuildKind::Colour},
    {Slot::FlakesSize, "flakeSize", BuildKind::Float},
    {Slot::FlakesRoughness, "flakeRoughness", BuildKind::Float},
    {Slot::Clearcoat, "clearcoat", BuildKind::Float},
    {Slot::ClearcoatRoughness, "clearcoatRoughness", BuildKind::Float},
    {Slot::Specular, "specular", BuildKind::Float},
    {Slot::SpecularTint, "specularTint", BuildKind::Colour},
    {Slot::ThinWall, "thinWalled", BuildKind::Boolean},
    {Slot::Ior, "ior", BuildKind::Float},
    {Slot::AttenuationDistance, "attenuationDistance", BuildKind::Float},
    {Slot::AttenuationColor, "attenuationColor", BuildKind::Colour},
    {Slot::SubsurfaceColor, "subsurfaceColor", BuildKind::Colour},
    {Slot::EmissionColor, "emissionColor", BuildKind::Colour},
    {Slot::EmissionValue, "emissionValue", BuildKind::Float},
    {Slot::EmissionMode, "emissionMode", BuildKind::Integer},
    {Slot::EmissionEnergyNormalization, "emissionEnergyNormalization", BuildKind::Boolean},
};

// The kind that reads a value of the slot's form.
constexpr bool ReadsForm(BuildKind kind, ValueForm form) {
  switch (kind) {
    case BuildKind::Colour: return form == ValueForm::Colour;
    case BuildKind::Float: return form == ValueForm::Scalar || form == ValueForm::Flag;
    case BuildKind::Integer: return form == ValueForm::Integer;
    case BuildKind::Boolean: return form == ValueForm::Boolean;
  }
  return false;
}

namespace build_detail {
constexpr bool RowsReadTheirSlotsForm() {
  for (const BuildRow& row : kBuildRows)
    if (!ReadsForm(row.kind, SlotOf(row.slot).form)) return false;
  return true;
}
constexpr bool EachSlotOnce() {
  for (std::size_t i = 0; i < std::size(kBuildRows); ++i)
    for (std::size_t j = i + 1; j < std::size(kBuildRows); ++j)
      if (kBuildRows[i].slot == kBuildRows[j].slot) return false;
  return true;
}
}  // namespace build_detail
static_assert(build_detail::RowsReadTheirSlotsForm(), "each row of export 2 reads its slot's value form");
static_assert(build_detail::EachSlotOnce(), "export 2 reads each slot once");

// Sets LC_NUMERIC to "C" for its lifetime and then restores the numeric
// locale that was in force, also when an exception passes.
class ScopedClassicNumericLocale {
public:
  ScopedClassicNumericLocale();
  ~ScopedClassicNumericLocale();
  ScopedClassicNumericLocale(const ScopedClassicNumericLocale&) = delete;
  ScopedClassicNumericLocale& operator=(const ScopedClassicNumericLocale&) = delete;

private:
  ZELString saved_;
};

// Owns one reference to a host object and gives it up with Release() when
// reset or destroyed.
template <typename T>
class HostReference {
public:
  explicit HostReference(T* object) : object_(object) {}
  ~HostReference() { reset(); }
  HostReference(const HostReference&) = delete;
  HostReference& operator=(const HostReference&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    T* object = object_;
    object_ = nullptr;
    if (object) object->Release();
  }

private:
  T* object_;
};

}  // namespace tavorin
