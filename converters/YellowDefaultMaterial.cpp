#include <string>
#include <vector>

#include "converters/Converters.h"
#include "converters/RuleSupport.h"
#include "trace/Trace.h"

namespace tavorin {

namespace {

// Opaque yellow: every colour row of the default material. Every other row
// is its slot's default; a slot without one has no row.
constexpr char kYellow[] = "[1,1,0,1]";

struct DefaultRow {
  Slot slot;
  ZELUnicodeString value;
};

// Made on first use and kept, so a call only copies the texts it appends.
const std::vector<DefaultRow>& DefaultRows() {
  static const std::vector<DefaultRow> rows = [] {
    std::vector<DefaultRow> made;
    for (const SlotRow& slot : kResultSlots) {
      if (!slot.value) continue;
      made.push_back({slot.slot, ZELUnicodeString(slot.form == ValueForm::Colour ? kYellow : slot.value)});
    }
    return made;
  }();
  return rows;
}

}  // namespace

void CreateYellowDefaultMaterial(Tavo_Result& result, std::string classId, ConversionObserver* observer) {
  TraceLine({"Unknown Material ClassIDa: ", classId, ", create yellow default material"});
  for (const DefaultRow& row : DefaultRows()) {
    WritePair(result, row.slot, row.value);
    if (!observer) continue;
    RowRecord record;
    record.target = SlotOf(row.slot).name;
    record.rule = "default material";
    record.origin = RowOrigin::Constant;
    record.written = true;
    record.value = static_cast<const char*>(row.value);
    record.completed = true;
    observer->rows.push_back(std::move(record));
  }
}

}  // namespace tavorin
