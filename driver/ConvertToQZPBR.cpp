#include "Tavorin.h"
#include "driver/Convert.h"

// The host's call: nobody observes it.
TAVORIN_API void Tavorin_ConvertToQZPBR(Tavo_ExportedObjects&& objects, const Tavo_Object& object,
                                        Tavo_Result& result) {
  tavorin::ConvertToQZPBR(objects, object, result, nullptr);
}
