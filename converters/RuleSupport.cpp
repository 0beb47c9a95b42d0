#include "converters/RuleSupport.h"

#include "VexoSysPath.h"
#include "textures/ResolveTextureFile.h"

namespace tavorin {

const std::pair<std::string, std::string>* FindParameter(const ObjectParameters& material,
                                                         const std::string& name) {
  const auto found = material.find(name);
  return found == material.end() ? nullptr : &found->second;
}

bool IsReference(const std::pair<std::string, std::string>& parameter) {
  return parameter.first == "Reference";
}

void WritePair(Tavo_Result& result, const ZELUnicodeString& name, const ZELUnicodeString& value) {
  result.parameterNames.Append(name);
  result.parameterValues.Append(value);
}

void WritePair(Tavo_Result& result, const ZELUnicodeString& name, const std::string& value) {
  const ZELUnicodeString text(value.c_str());
  result.parameterNames.Append(name);
  result.parameterValues.Append(text);
}

void WritePair(Tavo_Result& result, const ZELUnicodeString& name, const char* value) {
  const ZELUnicodeString text(value);
  result.parameterNames.Append(name);
  result.parameterValues.Append(text);
}

void WriteValue(Tavo_Result& result, const std::string& value) {
  result.parameterValues.Append(ZELUnicodeString(value.c_str()));
}

void ResolveReference(const RuleContext& context, const ZELUnicodeString& target, const std::string& uid) {
  // NOTE: looked up without inserting, so a material without "FileLocation"
  // resolves against an empty folder and keeps its table unchanged.
  const auto* location = FindParameter(context.material, "FileLocation");
  const VexoSysPath exportFolder(ZELUnicodeString(location ? location->second.c_str() : ""));
  ResolveTextureFile(context.objects, std::string(static_cast<const char*>(target)), exportFolder, uid,
                     context.result);
}

}  // namespace tavorin
