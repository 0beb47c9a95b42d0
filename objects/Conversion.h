#pragma once

// What one conversion works on, from the class dispatch down to texture
// resolution. Everything is the caller's and outlives the conversion.

#include "Tavorin.h"
#include "ZELUnicodeString.h"
#include "objects/ExportedObjects.h"

namespace tavorin {

struct Conversion {
  const ExportedObjects& objects;        // the input, for references by UID
  const ZELUnicodeString& exportFolder;  // folder of the description; texture files are sought there
  Tavo_Result& result;                   // appended to, never read back
};

}  // namespace tavorin
