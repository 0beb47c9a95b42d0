#pragma once

// Export 1's parts: the input trace, and the routing of a material to the
// converter of its class (driver/MaterialClasses.h).

#include "objects/Conversion.h"

namespace tavorin {

// The opening lines and every object's UID and triples, in map order.
void TraceInput(const Tavo_ExportedObjects& objects);

// The main material: a wrapper class unwraps one level; any other class goes
// to ConvertMaterialByClassId.
void ConvertMainMaterial(const ObjectView& material, const Conversion& conversion);

// The wrapper classes: each converts the material that its "frontMtl" or
// "baseMtl" names with ConvertMaterialByClassId, after its trace line.
void ConvertVRay2SidedMtl(const ObjectView& material, const Conversion& conversion);
void ConvertVRayMtlWrapper(const ObjectView& material, const Conversion& conversion);

// The converter of the material's class, wrappers not recognised.
void ConvertMaterialByClassId(const ObjectView& material, const Conversion& conversion);

}  // namespace tavorin
