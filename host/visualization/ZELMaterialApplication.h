#pragma once

// Material application: what the host attaches to its objects.

#include "HostExport.h"
#include "VisMaterial.h"
#include "VisTypes.h"
#include "ZELGraphicMaterial.h"

// Holds its own reference to its graphic material (if any); a copy takes
// another one; destruction gives it up.
class ZEL_HOST_API ZELMaterialApplication {
public:
  ZELMaterialApplication();
  ZELMaterialApplication(const ZELMaterialApplication& other);
  ZELMaterialApplication& operator=(const ZELMaterialApplication& other);
  virtual ~ZELMaterialApplication();

  // Read-back.
  // The attached graphic material, null when none. Not a new reference.
  ZELGraphicMaterial* GetGraphicMaterial() const { return graphicMaterial_; }
  // The material behind the graphic material, null when none.
  VisMaterial* GetMaterial() const;
  // Last SetInheritance call: whether there was one, its value and layer.
  bool IsInheritanceSet() const { return inheritanceSet_; }
  int GetInheritance() const { return inheritance_; }
  ZELMaterialLayerNumber GetInheritanceLayer() const { return inheritanceLayer_; }

private:
  friend class ZELMaterialApplicationOperations;

  // The host's operations take a const application; its state is mutable.
  mutable ZELGraphicMaterial* graphicMaterial_ = nullptr;
  mutable bool inheritanceSet_ = false;
  mutable int inheritance_ = 0;
  mutable ZELMaterialLayerNumber inheritanceLayer_ = eZELMaterialLayer_None;
};

class ZEL_HOST_API ZELMaterialApplicationOperations {
public:
  // Attaches `graphicMaterial` (null detaches), taking its own reference and
  // giving up the one to the graphic material attached before.
  static void SetMaterial(const ZELMaterialApplication* application, ZELGraphicMaterial* graphicMaterial);
  // Records the inheritance value for a layer.
  static void SetInheritance(const ZELMaterialApplication* application, int inheritance,
                             ZELMaterialLayerNumber layer);
};
