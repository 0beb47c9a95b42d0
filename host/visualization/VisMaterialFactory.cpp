/*
 * Hands out the shared model and creates materials and graphic materials from it. The usual order
 * is model, material, wrapper; a null from one step passed to the next yields null again, unless a
 * fail point throws.
 */
#include "VisMaterialFactory.h"

#include "VisInternal.h"

VisMaterialFactory::VisMaterialFactory() { ++zelhost::Live().factories; }

VisMaterialFactory::~VisMaterialFactory() { --zelhost::Live().factories; }

const VisMaterialModel* VisMaterialFactory::GetQZPBRModel_Versioned(
    const VisMaterialModelVersion::Release& release) const {
  if (release != VisMaterialModelVersion::QZPBR_2_1) return nullptr;
  return &GetQZPBRModel();
}

VisMaterial* VisMaterialFactory::CreateMaterial(const VisMaterialModel* model) {
  if (!model || zelhost::ModelYieldsNoMaterial()) return nullptr;
  // The count starts at 1, which is the caller's reference; it must be given up with Release, as
  // the destructor is private.
  return new VisMaterial(*model);
}

ZELGraphicMaterial* VisMaterialFactory::CreateGraphicMaterialWrapper(VisMaterial* material) {
  // Comes before the null test, so an armed fail point throws even for a null material.
  zelhost::MaybeFail(VisTestSupport::FailPoint::CreateGraphicMaterial);
  if (!material || zelhost::WrapperYieldsNoGraphicMaterial()) return nullptr;
  return new ZELGraphicMaterial(material);
}
