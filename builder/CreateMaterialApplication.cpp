/*
 * Turns a conversion result into a QZPBR material wrapped in a material application. The exported
 * function creates the material, indexes the result's two name lists once, then walks kBuildRows
 * in order and lets the setter for each row's kind move the value or texture across. Host objects
 * sit in HostReference guards, so an early return or a passing exception still releases them.
 * `application` is assigned last, so a failed creation leaves it as the caller passed it.
 */
#include <cstdint>
#include <iterator>
#include <vector>

#include "Tavorin.h"
#include "VisMaterialFactory.h"
#include "ZELMaterialApplication.h"
#include "builder/Builder.h"

namespace tavorin {
namespace {

using RowSetter = void (*)(const BuildContext&, Slot, const ZELUnicodeString&);

RowSetter SetterOf(BuildKind kind) {
  switch (kind) {
    case BuildKind::Colour: return SetColorFromResult;
    case BuildKind::Float: return SetFloatFromResult;
    case BuildKind::Integer: return SetIntFromResult;
    case BuildKind::Boolean: return SetBoolFromResult;
  }
  // Reached only by a value outside the four enumerators.
  return SetFloatFromResult;
}

// The model parameter names as host texts, made once.
const std::vector<ZELUnicodeString>& ModelNames() {
  static const std::vector<ZELUnicodeString> names = [] {
    std::vector<ZELUnicodeString> made;
    // Keeps the order of kBuildRows, because the build loop pairs rows and names by the same
    // index.
    for (const BuildRow& row : kBuildRows) made.emplace_back(row.modelName);
    return made;
  }();
  return names;
}

constexpr int kQZPBRRelease = 4230;
constexpr int kInheritance = 1;
constexpr int kInheritanceLayer = -2;
// E_POINTER as a negative long also where long has 64 bits.
constexpr long kEPointer = static_cast<long>(static_cast<std::int32_t>(0x80004003u));

}  // namespace
}  // namespace tavorin

TAVORIN_API long create_qzpbr21x_material_application_from_veri_parameters_list(
    const Tavo_Result& result, ZELMaterialApplication*& application) {
  using namespace tavorin;

  VisMaterialFactory factory;
  const VisMaterialModelVersion::Release release =
      static_cast<VisMaterialModelVersion::Release>(kQZPBRRelease);
  HostReference<VisMaterial> material(factory.CreateMaterial(factory.GetQZPBRModel_Versioned(release)));
  // Must come before the context below, which dereferences the material.
  if (!material) return kEPointer;

  const ResultIndex parameters(result.parameterNames);
  const ResultIndex textures(result.textureNames);
  const BuildContext context{*material.get(), result, parameters, textures};
  const std::vector<ZELUnicodeString>& modelNames = ModelNames();
  for (std::size_t r = 0; r < std::size(kBuildRows); ++r)
    SetterOf(kBuildRows[r].kind)(context, kBuildRows[r].slot, modelNames[r]);

  ZELMaterialApplication local;
  HostReference<ZELGraphicMaterial> graphicMaterial(factory.CreateGraphicMaterialWrapper(material.get()));
  // The wrapper exists by now, so this function's own reference can go.
  material.reset();
  ZELMaterialApplicationOperations::SetMaterial(&local, graphicMaterial.get());
  graphicMaterial.reset();
  ZELMaterialApplicationOperations::SetInheritance(&local, kInheritance,
                                                   static_cast<ZELMaterialLayerNumber>(kInheritanceLayer));
  // The heap copy outlives `local`; no pointer to it is kept here.
  application = new ZELMaterialApplication(local);
  return 0;
}
