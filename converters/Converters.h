#pragma once

// One converter per recognised material class, and the default material for
// every other class. Each appends its rows, in result order, to the
// conversion's result.

#include <string>

#include "objects/Conversion.h"

namespace tavorin {

void ConvertFbxStandardMaterial(const ObjectView& material, const Conversion& conversion);
void ConvertVRayMtl(const ObjectView& material, const Conversion& conversion);
// `observer`, when given, gets every row as a constant of the default material.
void CreateYellowDefaultMaterial(Tavo_Result& result, std::string classId, ConversionObserver* observer = nullptr);

}  // namespace tavorin
