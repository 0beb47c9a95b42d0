#pragma once

#include "Tavorin.h"
#include "driver/ObjectTable.h"

namespace tavorin {

void ConvertMaterialByClassId(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result);
void ConvertVRay2SidedMtl(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result);
void ConvertVRayMtlWrapper(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result);

}  // namespace tavorin
