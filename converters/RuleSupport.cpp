/*
 * Holds the common endings of converter rows: appending a name and value, falling back to the
 * slot's default, or passing a reference to texture resolution. Names and values live in parallel
 * lists, so a rule that writes the name alone has to follow it with one value. When an observer is
 * present, RunRows brackets each rule with BeginRow and EndRow, and the helpers called in between
 * annotate the record that is still open.
 */
#include "converters/RuleSupport.h"

#include "textures/ResolveTextureFile.h"

namespace tavorin {

void WritePair(Tavo_Result& result, Slot slot, const ZELUnicodeString& value) {
  result.parameterNames.Append(SlotName(slot));
  result.parameterValues.Append(value);
}

void WritePair(Tavo_Result& result, Slot slot, const std::string& value) { WritePair(result, slot, value.c_str()); }

void WritePair(Tavo_Result& result, Slot slot, const char* value) {
  // Converted before either append, so a conversion that throws adds neither name nor value.
  const ZELUnicodeString text(value);
  result.parameterNames.Append(SlotName(slot));
  result.parameterValues.Append(text);
}

void WriteDefault(Tavo_Result& result, Slot slot) {
  if (SlotOf(slot).value) WritePair(result, slot, SlotValue(slot));
}

namespace {

RowRecord* OpenRow(const RuleContext& context) {
  ConversionObserver* observer = context.conversion.observer;
  // A completed last record belongs to an earlier row and must not be altered, so it counts as no
  // open row.
  if (!observer || observer->rows.empty() || observer->rows.back().completed) return nullptr;
  return &observer->rows.back();
}

}  // namespace

void WriteRuleDefault(const RuleContext& context, Slot slot) {
  if (RowRecord* row = OpenRow(context)) row->origin = RowOrigin::Default;
  WriteDefault(context.conversion.result, slot);
}

void WriteRuleDefaultValue(const RuleContext& context, Slot slot) {
  if (RowRecord* row = OpenRow(context)) row->origin = RowOrigin::Default;
  context.conversion.result.parameterValues.Append(SlotValue(slot));
}

void NameRule(const RuleContext& context, const char* rule) {
  if (RowRecord* row = OpenRow(context)) row->rule = rule;
}

RowStart BeginRow(const Conversion& conversion, Slot slot, const char* rule) {
  RowRecord row;
  row.target = SlotOf(slot).name;
  row.rule = rule;
  // A null rule name marks a fixed row; WriteRuleDefault or EndRow may still replace this origin.
  row.origin = rule ? RowOrigin::Rule : RowOrigin::Constant;
  conversion.observer->rows.push_back(std::move(row));
  return {conversion.result.parameterValues.Size(), conversion.result.textureNames.Size()};
}

void EndRow(const Conversion& conversion, RowStart start) {
  RowRecord& row = conversion.observer->rows.back();
  const Tavo_Result& result = conversion.result;
  // Growth since BeginRow shows what the rule did, and a new texture takes precedence over a new
  // value.
  if (result.textureNames.Size() > start.textures) {
    row.origin = RowOrigin::Texture;
    // Zero-based: when the list grows from 2 to 3 names, this stores 2. The value list below is
    // read with 1-based positions, so its last entry is at Size().
    row.texture = result.textureNames.Size() - 1;
  } else if (result.parameterValues.Size() > start.values) {
    row.written = true;
    row.value = static_cast<const char*>(result.parameterValues[result.parameterValues.Size()]);
  }
  row.completed = true;
}

void WriteName(Tavo_Result& result, Slot slot) { result.parameterNames.Append(SlotName(slot)); }

void WriteValue(Tavo_Result& result, const std::string& value) { WriteValue(result, value.c_str()); }

void WriteValue(Tavo_Result& result, const char* value) { result.parameterValues.Append(ZELUnicodeString(value)); }

void ResolveReference(const RuleContext& context, Slot slot, const std::string& uid) {
  ResolveTextureFile(context.conversion, SlotName(slot), uid);
}

bool DefaultOrTexture(const RuleContext& context, Slot slot, const Parameter& source) {
  if (!source) {
    WriteRuleDefault(context, slot);
  } else if (source.IsReference()) {
    ResolveReference(context, slot, source.Value());
  } else {
    return false;
  }
  return true;
}

}  // namespace tavorin
