#pragma once

// Tavorin: brings materials exported from other 3D applications into the
// host's QZPBR material model.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ZELListValZELUnicodeString.h"
#include "ZELUnicodeString.h"

class ZELMaterialApplication;

#if defined(_WIN32)
#  if defined(TAVORIN_BUILDING)
#    define TAVORIN_API __declspec(dllexport)
#  else
#    define TAVORIN_API __declspec(dllimport)
#  endif
#else
#  define TAVORIN_API __attribute__((visibility("default")))
#endif

// What the host tells export 1 about the exported description.
struct Tavo_Object {
  ZELUnicodeString fileLocation;  // folder of the exported description; texture files are sought there
};

// What export 1 appends to and export 2 reads. Writers only append.
struct Tavo_Result {
  ZELListValZELUnicodeString parameterNames;   // result names, e.g. "Albedo"
  ZELListValZELUnicodeString parameterValues;  // value text of the name at the same position
  ZELListValZELUnicodeString textureNames;     // result names that carry a texture
  ZELListValZELUnicodeString texturePaths;     // image file of the name at the same position; empty when not found
  std::vector<ZELListValZELUnicodeString> textureMappingNames;   // one list per texture, same order as textureNames
  std::vector<ZELListValZELUnicodeString> textureMappingValues;  // values of textureMappingNames
};

// Exported objects: UID to its (name, type, value) triples, in the exporter's order.
using Tavo_ExportedObjects =
    std::map<std::string, std::vector<std::tuple<std::string, std::string, std::string>>>;

// Export 1: converts the exported material description into result rows
// appended to `result`. Traces to standard output; reports missing texture
// files on standard error. Number errors of the input leave as
// std::invalid_argument / std::out_of_range, with what was appended kept.
TAVORIN_API void Tavorin_ConvertToQZPBR(Tavo_ExportedObjects&& objects, const Tavo_Object& object,
                                        Tavo_Result& result);

// Export 2: builds a QZPBR material from `result` and returns a new material
// application in `application`, owned by the caller. Returns 0 on success and
// the HRESULT E_POINTER (0x80004003) when the model yields no material, in
// which case `application` is left untouched.
TAVORIN_API long create_qzpbr21x_material_application_from_veri_parameters_list(
    const Tavo_Result& result, ZELMaterialApplication*& application);

// Marker the host finds by its plain name; returns 1.
extern "C" TAVORIN_API int OSTERVAL_QANT2_INTERNAL_Tavorin();
