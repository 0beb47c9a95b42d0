#include "converters/RuleSupport.h"

#include "textures/ResolveTextureFile.h"

namespace tavorin {

void WritePair(Tavo_Result& result, Slot slot, const ZELUnicodeString& value) {
  result.parameterNames.Append(SlotName(slot));
  result.parameterValues.Append(value);
}

void WritePair(Tavo_Result& result, Slot slot, const std::string& value) { WritePair(result, slot, value.c_str()); }

void WritePair(Tavo_Result& result, Slot slot, const char* value) {
  const ZELUnicodeString text(value);
  result.parameterNames.Append(SlotName(slot));
  result.parameterValues.Append(text);
}

void WriteDefault(Tavo_Result& result, Slot slot) {
  if (SlotOf(slot).value) WritePair(result, slot, SlotValue(slot));
}

void WriteName(Tavo_Result& result, Slot slot) { result.parameterNames.Append(SlotName(slot)); }

void WriteValue(Tavo_Result& result, const std::string& value) { WriteValue(result, value.c_str()); }

void WriteValue(Tavo_Result& result, const char* value) { result.parameterValues.Append(ZELUnicodeString(value)); }

void ResolveReference(const RuleContext& context, Slot slot, const std::string& uid) {
  ResolveTextureFile(context.conversion, SlotName(slot), uid);
}

bool DefaultOrTexture(const RuleContext& context, Slot slot, const Parameter& source) {
  if (!source) {
    WriteDefault(context.conversion.result, slot);
  } else if (source.IsReference()) {
    ResolveReference(context, slot, source.Value());
  } else {
    return false;
  }
  return true;
}

}  // namespace tavorin
