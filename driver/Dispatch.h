#pragma once

// Routes a material to the converter of its class (driver/MaterialClasses.h).

#include "objects/Conversion.h"

namespace tavorin {

// The main material: a wrapper class unwraps one level; any other class goes
// to ConvertMaterialByClassId.
void ConvertMainMaterial(const ObjectView& material, const Conversion& conversion);

// The converter of the material's class, wrappers not recognised.
void ConvertMaterialByClassId(const ObjectView& material, const Conversion& conversion);

}  // namespace tavorin
