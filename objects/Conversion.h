#pragma once

// What one conversion works on, from the class dispatch down to texture
// resolution. Everything is the caller's and outlives the conversion.

#include "Tavorin.h"
#include "ZELUnicodeString.h"
#include "objects/ExportedObjects.h"
#include "objects/Observer.h"

namespace tavorin {

struct Conversion {
  const ExportedObjects& objects;        // the input, for references by UID
  const ZELUnicodeString& exportFolder;  // folder of the description; texture files are sought there
  Tavo_Result& result;                   // appended to, never read back
  ConversionObserver* observer = nullptr;  // told how the result was made; null: nobody asked
};

// The parameter `name` of `material`, noted as read when the conversion is
// observed (also as a source of the row being made).
inline Parameter ReadParameter(const Conversion& conversion, const ObjectView& material, std::string_view name) {
  const Parameter found = material.Find(name);
  if (conversion.observer) NoteRead(*conversion.observer, material, name, found);
  return found;
}

}  // namespace tavorin
