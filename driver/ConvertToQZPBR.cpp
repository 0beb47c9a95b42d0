#include "Tavorin.h"
#include "driver/Dispatch.h"
#include "objects/Conversion.h"
#include "trace/Trace.h"

TAVORIN_API void Tavorin_ConvertToQZPBR(Tavo_ExportedObjects&& objects, const Tavo_Object& object,
                                        Tavo_Result& result) {
  using namespace tavorin;
  TracePrintf("\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n");
  TracePrintf("\nInput Parameters:\n");
  for (const auto& [uid, triples] : objects) {
    TracePrintf("  UID: %s\n", uid.c_str());
    for (const auto& [name, type, value] : triples) TraceLine({"       ", name, "  ", type, "  ", value});
  }

  // The input is read in place for the rest of the call and never changed.
  const ExportedObjects exported(objects);
  const Conversion conversion{exported, object.fileLocation, result};
  ConvertMainMaterial(exported.Main(), conversion);
}
