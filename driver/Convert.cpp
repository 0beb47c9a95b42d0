#include "driver/Convert.h"

#include "driver/Dispatch.h"
#include "objects/Conversion.h"
#include "trace/Trace.h"

namespace tavorin {

void TraceInput(const Tavo_ExportedObjects& objects) {
  TraceBatch trace;
  trace.Text({"\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n"});
  trace.Text({"\nInput Parameters:\n"});
  for (const auto& [uid, triples] : objects) {
    trace.Text({"  UID: ", uid.c_str(), "\n"});
    for (const auto& [name, type, value] : triples) trace.Line({"       ", name, "  ", type, "  ", value});
  }
}

void ConvertToQZPBR(const Tavo_ExportedObjects& objects, const Tavo_Object& object, Tavo_Result& result,
                    ConversionObserver* observer) {
  TraceInput(objects);

  // The input is read in place for the rest of the call and never changed.
  const ExportedObjects exported(objects);
  const Conversion conversion{exported, object.fileLocation, result, observer};
  // The main material was chosen by its marker.
  if (observer && exported.HasMain()) ReadParameter(conversion, exported.Main(), "ThisObjectType");
  ConvertMainMaterial(exported.Main(), conversion);
}

}  // namespace tavorin
