#pragma once

#include <string>

#include "ZELUnicodeString.h"
#include "objects/Conversion.h"

namespace tavorin {

// Follows the reference chain from `objectUid` to the object that names an
// image file, looks for the file in the conversion's export folder, and
// appends one entry to each of the four texture members of its result, under
// `targetName`.
void ResolveTextureFile(const Conversion& conversion, const ZELUnicodeString& targetName, const std::string& objectUid);

// The line standard error gets for a texture without a file: the "Path" text
// between the two parts, then a line end.
inline constexpr char kMissingTextureStart[] = "could not find the specified texture file '";
inline constexpr char kMissingTextureEnd[] = "'";

}  // namespace tavorin
