#pragma once

// What the converters' rules share: the material and the conversion a rule is
// bound to, and the ways a row ends.

#include <cstddef>
#include <string>
#include <string_view>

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

// The material's parameter `name`, noted as a source when observed.
inline Parameter Read(const RuleContext& context, std::string_view name) {
  return ReadParameter(context.conversion, context.material, name);
}

// Appends the slot's name to parameterNames and `value` to parameterValues.
void WritePair(Tavo_Result& result, Slot slot, const ZELUnicodeString& value);
void WritePair(Tavo_Result& result, Slot slot, const std::string& value);
void WritePair(Tavo_Result& result, Slot slot, const char* value);

// The slot's default (or constant), when it has one; nothing otherwise.
void WriteDefault(Tavo_Result& result, Slot slot);

// A rule's default, written because its sources were not there (or could
// not be used); the same as WriteDefault, and so noted when observed.
void WriteRuleDefault(const RuleContext& context, Slot slot);
// The same for a rule that appended the name already: the default value alone.
void WriteRuleDefaultValue(const RuleContext& context, Slot slot);

// Names what the row's rule did, when observed and it differs from the
// rule's usual name (e.g. "roughness as is").
void NameRule(const RuleContext& context, const char* rule);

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

// Where the result stood when an observed row began.
struct RowStart {
  int values;
  int textures;
};
RowStart BeginRow(const Conversion& conversion, Slot slot, const char* rule);
void EndRow(const Conversion& conversion, RowStart start);

// Runs a converter's rows in order. When observed, each row is recorded: its
// rule (`ruleName(row.rule)`, null for a constant), the sources it read and
// what it appended.
template <typename Row, std::size_t N, typename RuleName>
void RunRows(const RuleContext& context, const Row (&rows)[N], RuleName ruleName) {
  if (!context.conversion.observer) {
    for (const Row& row : rows) row.rule(context, row);
    return;
  }
  for (const Row& row : rows) {
    const RowStart start = BeginRow(context.conversion, row.slot, ruleName(row.rule));
    row.rule(context, row);
    EndRow(context.conversion, start);
  }
}

}  // namespace tavorin
