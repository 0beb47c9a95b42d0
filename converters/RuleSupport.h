#pragma once

// What the converters' rules share: the three inputs a rule is bound to, the
// lookups on the material's table, and the two ways a row ends.

#include <string>
#include <utility>

#include "Tavorin.h"
#include "ZELUnicodeString.h"
#include "driver/ObjectTable.h"

namespace tavorin {

// The converter's three inputs, as every rule sees them.
struct RuleContext {
  ObjectParameters& material;
  ObjectTable& objects;
  Tavo_Result& result;
};

// The (type, value) stored under `name`, or null when the name is absent.
const std::pair<std::string, std::string>* FindParameter(const ObjectParameters& material,
                                                         const std::string& name);

// The type is exactly "Reference": the value is the UID of another object.
bool IsReference(const std::pair<std::string, std::string>& parameter);

// Appends `name` to parameterNames and `value` to parameterValues.
void WritePair(Tavo_Result& result, const ZELUnicodeString& name, const ZELUnicodeString& value);
void WritePair(Tavo_Result& result, const ZELUnicodeString& name, const std::string& value);
void WritePair(Tavo_Result& result, const ZELUnicodeString& name, const char* value);

// Appends `value` to parameterValues alone (rules that appended the name first).
void WriteValue(Tavo_Result& result, const std::string& value);

// Hands the referenced object `uid` to texture resolution under `target`,
// with the folder named by the material's "FileLocation".
void ResolveReference(const RuleContext& context, const ZELUnicodeString& target, const std::string& uid);

// The text is empty.
inline bool IsEmptyText(const ZELUnicodeString& text) {
  return static_cast<const char*>(text)[0] == '\0';
}

}  // namespace tavorin
