#pragma once

// What the converters' rules share: the material and the conversion a rule is
// bound to, and the ways a row ends.

#include <string>

#include "Tavorin.h"
#include "ZELUnicodeString.h"
#include "objects/Conversion.h"
#include "result/ResultSchema.h"

namespace tavorin {

// The material being converted and the conversion it belongs to.
struct RuleContext {
  const ObjectView& material;
  const Conversion& conversion;
};

// Appends the slot's name to parameterNames and `value` to parameterValues.
void WritePair(Tavo_Result& result, Slot slot, const ZELUnicodeString& value);
void WritePair(Tavo_Result& result, Slot slot, const std::string& value);
void WritePair(Tavo_Result& result, Slot slot, const char* value);

// The slot's default (or constant), when it has one; nothing otherwise.
void WriteDefault(Tavo_Result& result, Slot slot);

// Appends the slot's name alone (rules that append the value after a read
// that may fail).
void WriteName(Tavo_Result& result, Slot slot);

// Appends `value` to parameterValues alone.
void WriteValue(Tavo_Result& result, const std::string& value);
void WriteValue(Tavo_Result& result, const char* value);

// Hands the referenced object `uid` to texture resolution under the slot's name.
void ResolveReference(const RuleContext& context, Slot slot, const std::string& uid);

// The common head of the rules that read one source: an absent source writes
// the slot's default, a reference resolves a texture. True when that ended
// the row.
bool DefaultOrTexture(const RuleContext& context, Slot slot, const Parameter& source);

}  // namespace tavorin
