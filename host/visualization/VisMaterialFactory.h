#pragma once

// Entry point of the stand-in visualization library.

#include "HostExport.h"
#include "VisMaterial.h"
#include "VisMaterialModel.h"
#include "VisTypes.h"
#include "ZELGraphicMaterial.h"

class ZEL_HOST_API VisMaterialFactory {
public:
  VisMaterialFactory();
  VisMaterialFactory(const VisMaterialFactory&) = delete;
  VisMaterialFactory& operator=(const VisMaterialFactory&) = delete;
  ~VisMaterialFactory();

  // The QZPBR model of `release`; null for any release other than 4230.
  // Not owned by the caller; valid for the whole process.
  const VisMaterialModel* GetQZPBRModel_Versioned(const VisMaterialModelVersion::Release& release) const;

  // A new material with every parameter at its default, carrying one
  // reference for the caller. Null when `model` is null, or while the
  // no-material test hook is on (VisTestSupport.h).
  VisMaterial* CreateMaterial(const VisMaterialModel* model);

  // A new graphic material over `material`, carrying one reference for the
  // caller; it takes its own reference to the material. Null when `material`
  // is null, or while the no-graphic-material test hook is on.
  ZELGraphicMaterial* CreateGraphicMaterialWrapper(VisMaterial* material);
};
