#include <string>
#include <tuple>
#include <utility>

#include "Tavorin.h"
#include "driver/Dispatch.h"
#include "driver/ObjectTable.h"
#include "driver/Trace.h"

namespace tavorin {
namespace {

constexpr char kVRay2SidedMtl[] = "1617324138";
constexpr char kVRayMtlWrapper[] = "1083512799";

// Per name: the last "Reference" triple with a value, else the first triple with one.
void Store(ObjectParameters& parameters, const std::string& name, const std::string& type, const std::string& value) {
  if (value.empty()) return;
  const auto stored = parameters.try_emplace(name, type, value);
  if (!stored.second && type == "Reference") stored.first->second = {type, value};
}

}  // namespace
}  // namespace tavorin

TAVORIN_API void Tavorin_ConvertToQZPBR(Tavo_ExportedObjects&& objects, const Tavo_Object& object,
                                        Tavo_Result& result) {
  using namespace tavorin;
  TracePrintf("\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n");
  ObjectParameters mainParameters;
  ObjectTable objectTable;
  objectTable.reserve(objects.size());
  TracePrintf("\nInput Parameters:\n");

  for (const auto& entry : objects) {
    const std::string& uid = entry.first;
    TracePrintf("  UID: %s\n", uid.c_str());
    ObjectParameters parameters;
    parameters.reserve(entry.second.size());
    for (const auto& [name, type, value] : entry.second) {
      Store(parameters, name, type, value);
      TraceLine({"       ", name, "  ", type, "  ", value});
    }
    // The last marked object in UID order is the main material.
    const auto marker = parameters.find("ThisObjectType");
    if (marker != parameters.end() && marker->second.second == "MainMaterial")
      mainParameters = std::move(parameters);
    else
      objectTable.insert_or_assign(uid, std::move(parameters));
  }

  mainParameters["FileLocation"] = {"string", static_cast<const char*>(object.fileLocation)};

  const auto classIdEntry = mainParameters.find("ClassIDa");
  const std::string classId = classIdEntry == mainParameters.end() ? std::string() : classIdEntry->second.second;
  if (classId == kVRay2SidedMtl)
    ConvertVRay2SidedMtl(mainParameters, objectTable, result);
  else if (classId == kVRayMtlWrapper)
    ConvertVRayMtlWrapper(mainParameters, objectTable, result);
  else
    ConvertMaterialByClassId(mainParameters, objectTable, result);
}
