#pragma once

#include <string>

#include "Tavorin.h"
#include "driver/ObjectTable.h"

namespace tavorin {

void ConvertFbxStandardMaterial(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result);
void ConvertVRayMtl(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result);
void CreateYellowDefaultMaterial(Tavo_Result& result, std::string classId);

}  // namespace tavorin
