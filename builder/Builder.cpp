#include "builder/Builder.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "VisTexture.h"
#include "ZELUnicodeString.h"
#include "values/Values.h"

namespace tavorin {

int IndexOfName(const ZELListValZELUnicodeString& list, const char* name) {
  if (list.Size() == 0) return -1;
  const ZELUnicodeString wanted(name);
  for (int position = 1; position <= list.Size(); ++position) {
    if (list[position].Compare(wanted) > 0) return position;
  }
  return -1;
}

ResultIndex::ResultIndex(const ZELListValZELUnicodeString& list) {
  positions_.fill(-1);
  // Converters write their rows in slot order, so the slot after the last one
  // found is tried first.
  std::size_t next = 0;
  for (int position = 1; position <= list.Size(); ++position) {
    const char* name = list[position];
    Slot slot = static_cast<Slot>(next);
    if (next >= kSlotCount || std::strcmp(name, kResultSlots[next].name) != 0) {
      if (!FindSlot(name, slot)) continue;
    }
    next = static_cast<std::size_t>(slot) + 1;
    int& first = positions_[static_cast<std::size_t>(slot)];
    if (first < 0) first = position;
  }
}

namespace {

const char* CurrentNumericLocale() {
  const char* name = std::setlocale(LC_NUMERIC, nullptr);
  return name ? name : "C";
}

// Double to float rounded to nearest, as IEEE narrowing rounds, without an
// out-of-range conversion: beyond FLT_MAX by less than half a unit in the
// last place (the text "3.4028235e38", say) is still FLT_MAX; from there on
// it is an infinity.
float NarrowToFloat(double value) {
  constexpr double kOverflow = 0x1.ffffffp127;  // FLT_MAX + half an ulp; a tie rounds to infinity
  if (value >= kOverflow) return HUGE_VALF;
  if (value <= -kOverflow) return -HUGE_VALF;
  if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
  if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(value);
}

double ReadDouble(const ZELUnicodeString& text) {
  double number = 0.0;
  text.ConvertToNum(&number, "%le");
  return number;
}

// One piece of a colour text as a host text. Pieces are short: one that fits
// is made from a local copy.
double ReadPiece(std::string_view piece) {
  char local[64];
  if (piece.size() < sizeof local) {
    std::memcpy(local, piece.data(), piece.size());
    local[piece.size()] = '\0';
    return ReadDouble(ZELUnicodeString(local));
  }
  return ReadDouble(ZELUnicodeString(std::string(piece).c_str()));
}

// The frame shared by the four setters; `setValue(p, text)` is the kind's
// value step.
template <typename SetValue>
void SetFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName, SetValue setValue) {
  const int p = context.material.GetParameterIndex(modelName);
  const int i = context.parameters.Position(slot);
  const int j = context.textures.Position(slot);
  if (p < 0) return;
  const Tavo_Result& result = context.result;
  if (i > 0 && i <= result.parameterValues.Size()) setValue(p, result.parameterValues[i]);
  if (j > 0 && j <= result.texturePaths.Size()) {
    context.material.SetParameterTexture(
        p, VisTextureFactory::CreateTextureFromFile(result.texturePaths[j], true, true,
                                                    static_cast<VKL::EUsageFormat>(0)));
  }
}

}  // namespace

void SetColorFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName) {
  SetFromResult(context, slot, modelName, [&](int p, const ZELUnicodeString& value) {
    std::string_view pieces[4];
    if (SplitColorText(value, pieces) != 4) return;
    double rgb[3] = {0.0, 0.0, 0.0};
    {
      ScopedClassicNumericLocale classic;
      for (int k = 0; k < 3; ++k) rgb[k] = ReadPiece(pieces[k]);
    }
    context.material.SetParameterValue3f(p, NarrowToFloat(rgb[0]), NarrowToFloat(rgb[1]),
                                         NarrowToFloat(rgb[2]));
  });
}

void SetFloatFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName) {
  SetFromResult(context, slot, modelName, [&](int p, const ZELUnicodeString& value) {
    double number = 0.0;
    {
      ScopedClassicNumericLocale classic;
      number = ReadDouble(value);
    }
    context.material.SetParameterValue1f(p, NarrowToFloat(number));
  });
}

void SetIntFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName) {
  SetFromResult(context, slot, modelName, [&](int p, const ZELUnicodeString& value) {
    int number = 0;
    value.ConvertToNum(&number, "%d");
    context.material.SetParameterValue1i(p, number);
  });
}

void SetBoolFromResult(const BuildContext& context, Slot slot, const ZELUnicodeString& modelName) {
  SetFromResult(context, slot, modelName, [&](int p, const ZELUnicodeString& value) {
    static const ZELUnicodeString kTrue("true");
    context.material.SetParameterValue1i(p, value.Compare(kTrue) > 0 ? 1 : 0);
  });
}

ScopedClassicNumericLocale::ScopedClassicNumericLocale() : saved_(CurrentNumericLocale()) {
  std::setlocale(LC_NUMERIC, "C");
}

ScopedClassicNumericLocale::~ScopedClassicNumericLocale() {
  std::setlocale(LC_NUMERIC, saved_.ConvertToChar());
}

}  // namespace tavorin
