#pragma once

#include <string>

#include "Tavorin.h"
#include "VexoSysPath.h"
#include "driver/ObjectTable.h"

namespace tavorin {

// Follows the reference chain from `objectUid` to the object that names an
// image file, looks for the file in the export folder, and appends one entry
// to each of the four texture members of `result`.
void ResolveTextureFile(ObjectTable& objects, const std::string& targetName, VexoSysPath exportFolder,
                        std::string objectUid, Tavo_Result& result);

}  // namespace tavorin
