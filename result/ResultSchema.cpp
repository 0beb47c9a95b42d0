#include "result/ResultSchema.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavorin {

namespace {

struct SlotTexts {
  std::vector<ZELUnicodeString> names;
  std::vector<ZELUnicodeString> values;
  std::array<std::pair<std::string_view, Slot>, kSlotCount> byName;  // sorted by name
};

const SlotTexts& Texts() {
  static const SlotTexts texts = [] {
    SlotTexts made;
    made.names.reserve(kSlotCount);
    made.values.reserve(kSlotCount);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
      const SlotRow& row = kResultSlots[i];
      made.names.emplace_back(row.name);
      made.values.emplace_back(row.value ? row.value : "");
      made.byName[i] = {row.name, row.slot};
    }
    std::sort(made.byName.begin(), made.byName.end());
    return made;
  }();
  return texts;
}

}  // namespace

const ZELUnicodeString& SlotName(Slot slot) { return Texts().names[static_cast<std::size_t>(slot)]; }

const ZELUnicodeString& SlotValue(Slot slot) { return Texts().values[static_cast<std::size_t>(slot)]; }

bool FindSlot(const char* name, Slot& slot) {
  const auto& byName = Texts().byName;
  const std::string_view wanted(name);
  const auto found = std::lower_bound(byName.begin(), byName.end(), wanted,
                                      [](const auto& entry, std::string_view key) { return entry.first < key; });
  if (found == byName.end() || found->first != wanted) return false;
  slot = found->second;
  return true;
}

}  // namespace tavorin
