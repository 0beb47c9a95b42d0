#include "driver/Dispatch.h"

#include <string>
#include <utility>

#include "converters/Converters.h"
#include "driver/Trace.h"

namespace tavorin {
namespace {

constexpr char kVRayMtl[] = "935280431";

// A wrapper material converts the material it names in `wrappedParameter`,
// one level deep, with its own "FileLocation".
void ConvertWrapped(const char* traceLine, const char* wrappedParameter, ObjectParameters& material,
                    ObjectTable& objects, Tavo_Result& result) {
  TraceLine(traceLine);
  const auto wrapped = material.find(wrappedParameter);
  if (wrapped == material.end()) {
    CreateYellowDefaultMaterial(result, std::string());
    return;
  }
  const std::string uid = wrapped->second.second;
  ObjectParameters inner = objects[uid];
  const auto location = material.find("FileLocation");
  inner["FileLocation"] = location == material.end() ? std::pair<std::string, std::string>() : location->second;
  ConvertMaterialByClassId(inner, objects, result);
}

}  // namespace

void ConvertMaterialByClassId(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result) {
  const auto classIdEntry = material.find("ClassIDa");
  if (classIdEntry == material.end()) {
    ConvertFbxStandardMaterial(material, objects, result);
    return;
  }
  std::string classId = classIdEntry->second.second;
  if (classId == kVRayMtl) {
    ConvertVRayMtl(material, objects, result);
    return;
  }
  CreateYellowDefaultMaterial(result, std::move(classId));
}

void ConvertVRay2SidedMtl(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result) {
  ConvertWrapped("VRay2SidedMtl model function", "frontMtl", material, objects, result);
}

void ConvertVRayMtlWrapper(ObjectParameters& material, ObjectTable& objects, Tavo_Result& result) {
  ConvertWrapped("VRayMtlWrapper model function", "baseMtl", material, objects, result);
}

}  // namespace tavorin
