#include <cstdint>

#include "Tavorin.h"
#include "VisMaterialFactory.h"
#include "ZELMaterialApplication.h"
#include "builder/Builder.h"

namespace tavorin {
namespace {

using RowSetter = void (*)(const BuildContext&, const char*, const char*);

struct BuildRow {
  const char* resultName;  // sought in the result's lists
  const char* modelName;   // parameter of the QZPBR model
  RowSetter set;
};

// Worked through in this order. Result names not listed are never read.
const BuildRow kBuildRows[] = {
    {"Albedo", "albedo", SetColorFromResult},
    {"Metallic", "metallic", SetFloatFromResult},
    {"Roughness", "roughness", SetFloatFromResult},
    {"TransparencyPBR", "transparency", SetFloatFromResult},
    {"Translucency", "translucency", SetFloatFromResult},
    {"Anisotropy", "anisotropy", SetFloatFromResult},
    {"Anisotropy_Rotation", "anisotropyRotation", SetFloatFromResult},
    {"Sheen", "sheen", SetFloatFromResult},
    {"Cutout_Opacity", "cutoutOpacity", SetFloatFromResult},
    {"FlakesDensity", "flakeCoverage", SetFloatFromResult},
    {"FlakesColor", "flakeColor", SetColorFromResult},
    {"FlakesSize", "flakeSize", SetFloatFromResult},
    {"FlakesRoughness", "flakeRoughness", SetFloatFromResult},
    {"Clearcoat", "clearcoat", SetFloatFromResult},
    {"ClearcoatRoughness", "clearcoatRoughness", SetFloatFromResult},
    {"Specular", "specular", SetFloatFromResult},
    {"SpecularTint", "specularTint", SetColorFromResult},
    {"ThinWall", "thinWalled", SetBoolFromResult},
    {"Ior", "ior", SetFloatFromResult},
    {"AttenuationDistance", "attenuationDistance", SetFloatFromResult},
    {"AttenuationColor", "attenuationColor", SetColorFromResult},
    {"SubsurfaceColor", "subsurfaceColor", SetColorFromResult},
    {"EmissionColor", "emissionColor", SetColorFromResult},
    {"EmissionValue", "emissionValue", SetFloatFromResult},
    {"EmissionMode", "emissionMode", SetIntFromResult},
    {"EmissionEnergyNormalization", "emissionEnergyNormalization", SetBoolFromResult},
};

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
  if (!material) return kEPointer;

  const BuildContext context{*material.get(), result.parameterNames, result.parameterValues,
                             result.textureNames, result.texturePaths};
  for (const BuildRow& row : kBuildRows) row.set(context, row.resultName, row.modelName);

  ZELMaterialApplication local;
  HostReference<ZELGraphicMaterial> graphicMaterial(factory.CreateGraphicMaterialWrapper(material.get()));
  material.reset();
  ZELMaterialApplicationOperations::SetMaterial(&local, graphicMaterial.get());
  graphicMaterial.reset();
  ZELMaterialApplicationOperations::SetInheritance(&local, kInheritance,
                                                   static_cast<ZELMaterialLayerNumber>(kInheritanceLayer));
  application = new ZELMaterialApplication(local);
  return 0;
}
