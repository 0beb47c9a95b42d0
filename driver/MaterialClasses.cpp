/*
 * Maps a material's "ClassIDa" text to a constant table entry that tells the dispatch what to run.
 * A lookup scans the wrappers, for the main material only, then the converted classes, and
 * otherwise ends at the unrecognised entry. The entries are static, so the returned references
 * stay valid.
 */
#include "driver/MaterialClasses.h"

#include "converters/Converters.h"
#include "driver/Dispatch.h"

namespace tavorin {

namespace {

constexpr MaterialClass kWrappers[] = {
    {"1617324138", "VRay2SidedMtl", ClassKind::Wrapper, ConvertVRay2SidedMtl, "frontMtl",
     "VRay2SidedMtl model function"},
    {"1083512799", "VRayMtlWrapper", ClassKind::Wrapper, ConvertVRayMtlWrapper, "baseMtl",
     "VRayMtlWrapper model function"},
};

constexpr MaterialClass kConverted[] = {
    {"935280431", "VRayMtl", ClassKind::Converted, ConvertVRayMtl, nullptr, nullptr},
    {nullptr, "FBX standard material", ClassKind::Converted, ConvertFbxStandardMaterial, nullptr, nullptr},
};

constexpr MaterialClass kUnrecognised = {"", "unrecognised class", ClassKind::Unrecognised, nullptr, nullptr,
                                         nullptr};

bool Selects(const MaterialClass& materialClass, const std::string* classId) {
  // Null matches only null: an absent "ClassIDa" selects the FBX entry, while an empty text
  // matches no listed class.
  if (!materialClass.classId || !classId) return !materialClass.classId && !classId;
  return *classId == materialClass.classId;
}

}  // namespace

const MaterialClass& MaterialClassOf(const std::string* classId, Level level) {
  if (level == Level::MainMaterial)
    for (const MaterialClass& wrapper : kWrappers)
      if (Selects(wrapper, classId)) return wrapper;
  // At Level::Wrapped, "1617324138" is compared only with this table, matches nothing and gives
  // kUnrecognised.
  for (const MaterialClass& converted : kConverted)
    if (Selects(converted, classId)) return converted;
  return kUnrecognised;
}

const MaterialClass& WrapperClass(ConvertMaterial convert) {
  for (const MaterialClass& wrapper : kWrappers)
    if (wrapper.convert == convert) return wrapper;
  // A wrapper function needs its entry in kWrappers: this fallback has a null traceLine and
  // innerParameter, which ConvertWrapped reads.
  return kUnrecognised;
}

const MaterialClass& MaterialClassOf(const ObjectView& material, Level level) {
  const Parameter classId = material.Find("ClassIDa");
  return MaterialClassOf(classId ? &classId.Value() : nullptr, level);
}

}  // namespace tavorin
