#pragma once

// A conversion whose trace interleaves printf-style lines (the opening and
// UID lines) with stream lines (triples, converter, texture): its input, and
// the trace it gives on standard output.

#include <string>

#include "Tavorin.h"

namespace tavorin {
namespace test {

inline Tavo_ExportedObjects MixedTraceInput() {
  return {{"1", {{"ThisObjectType", "string", "MainMaterial"}, {"DiffuseColor", "Reference", "3"}}},
          {"2", {}},
          {"3", {{"Path", "string", "gone.png"}}}};
}

inline const char kMixedTrace[] =
    "\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n"
    "\nInput Parameters:\n"
    "  UID: 1\n"
    "       ThisObjectType  string  MainMaterial\n"
    "       DiffuseColor  Reference  3\n"
    "  UID: 2\n"
    "  UID: 3\n"
    "       Path  string  gone.png\n"
    "Standard FBX function\n"
    "Albedo: 3\n";

// On standard error: the texture is found nowhere.
inline const char kMixedTraceMessage[] = "could not find the specified texture file 'gone.png'\n";

}  // namespace test
}  // namespace tavorin
