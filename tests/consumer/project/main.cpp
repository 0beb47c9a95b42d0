/*
 * Builds against the public header alone and reports through its exit code: 1 when the marker is
 * not 1, 2 when the conversion result differs, 0 otherwise.
 */
#include <Tavorin.h>

#include <cstdio>
#include <cstring>

int main() {
  std::printf("marker %d\n", OSTERVAL_QANT2_INTERNAL_Tavorin());
  if (OSTERVAL_QANT2_INTERNAL_Tavorin() != 1) return 1;

  // A material of an unknown class becomes the 31 rows of the yellow default.
  Tavo_Result result;
  Tavorin_ConvertToQZPBR({{"1", {{"ThisObjectType", "string", "MainMaterial"}, {"ClassIDa", "int", "7"}}}},
                         Tavo_Object{ZELUnicodeString("")}, result);
  // Sizes come first, so entry 1, the first of these lists, exists.
  const bool converted = result.parameterNames.Size() == 31 && result.parameterValues.Size() == 31 &&
                         std::strcmp(result.parameterNames[1], "Albedo") == 0 &&
                         std::strcmp(result.parameterValues[1], "[1,1,0,1]") == 0 && result.textureNames.Size() == 0;
  std::printf("converted %d rows\n", result.parameterNames.Size());
  return converted ? 0 : 2;
}
