#pragma once

// Export 1's work, for callers inside the library's build (the tool, tests)
// that want the conversion observed.

#include "Tavorin.h"
#include "objects/Observer.h"

namespace tavorin {

// Prints the input trace and converts the main material of `objects` into
// `result`, as export 1 does; `observer`, when given, is told how. The input
// is read in place and never changed.
void ConvertToQZPBR(const Tavo_ExportedObjects& objects, const Tavo_Object& object, Tavo_Result& result,
                    ConversionObserver* observer);

}  // namespace tavorin
