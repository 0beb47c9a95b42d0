#pragma once

// The material classes that export 1 tells apart by the main material's
// "ClassIDa", and how each is converted.

#include <string>

#include "objects/Conversion.h"

namespace tavorin {

using ConvertMaterial = void (*)(const ObjectView& material, const Conversion& conversion);

enum class ClassKind {
  Converted,     // its converter runs on the material
  Wrapper,       // converts the material it names, with the wrapper's folder
  Unrecognised,  // the default material
};

struct MaterialClass {
  const char* classId;         // the "ClassIDa" text, compared whole; null: no "ClassIDa" at all
  const char* name;            // the class as reports name it
  ClassKind kind;
  ConvertMaterial convert;     // Converted and Wrapper
  const char* innerParameter;  // Wrapper only: the parameter whose value is the wrapped material's UID
  const char* traceLine;       // Wrapper only: the line it prints first
};

// NOTE: wrappers are recognised for the main material only. A wrapper hands
// the material it wraps to ConvertMaterialByClassId, which knows no wrapper
// class, so exactly one level of wrapping is resolved: a wrapper inside a
// wrapper becomes the default material, and no input makes the dispatch
// recurse.
enum class Level { MainMaterial, Wrapped };

// The class that `classId` (null: the material has no "ClassIDa") selects at
// that level; an unlisted text, empty included, selects the unrecognised class.
const MaterialClass& MaterialClassOf(const std::string* classId, Level level);
const MaterialClass& MaterialClassOf(const ObjectView& material, Level level);

// The wrapper class whose entry names `convert`.
const MaterialClass& WrapperClass(ConvertMaterial convert);

}  // namespace tavorin
