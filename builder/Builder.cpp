#include "builder/Builder.h"

#include <cfloat>
#include <cmath>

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

// The frame shared by the four setters; `setValue(p, text)` is the kind's
// value step.
template <typename SetValue>
void SetFromResult(const BuildContext& context, const char* resultName, const char* modelName,
                   SetValue setValue) {
  const int p = context.material.GetParameterIndex(ZELUnicodeString(modelName));
  const int i = IndexOfName(context.parameterNames, resultName);
  const int j = IndexOfName(context.textureNames, resultName);
  if (p < 0) return;
  if (i > 0 && i <= context.parameterValues.Size()) {
    const ZELUnicodeString value(context.parameterValues[i]);
    setValue(p, value);
  }
  if (j > 0 && j <= context.texturePaths.Size()) {
    context.material.SetParameterTexture(
        p, VisTextureFactory::CreateTextureFromFile(context.texturePaths[j], true, true,
                                                    static_cast<VKL::EUsageFormat>(0)));
  }
}

}  // namespace

void SetColorFromResult(const BuildContext& context, const char* resultName, const char* modelName) {
  SetFromResult(context, resultName, modelName, [&](int p, const ZELUnicodeString& value) {
    ZELListValZELUnicodeString pieces;
    SplitValueList(value, pieces);
    if (pieces.Size() != 4) return;
    double rgb[3] = {0.0, 0.0, 0.0};
    {
      ScopedClassicNumericLocale classic;
      for (int k = 0; k < 3; ++k) rgb[k] = ReadDouble(pieces[k + 1]);
    }
    context.material.SetParameterValue3f(p, NarrowToFloat(rgb[0]), NarrowToFloat(rgb[1]),
                                         NarrowToFloat(rgb[2]));
  });
}

void SetFloatFromResult(const BuildContext& context, const char* resultName, const char* modelName) {
  SetFromResult(context, resultName, modelName, [&](int p, const ZELUnicodeString& value) {
    double number = 0.0;
    {
      ScopedClassicNumericLocale classic;
      number = ReadDouble(value);
    }
    context.material.SetParameterValue1f(p, NarrowToFloat(number));
  });
}

void SetIntFromResult(const BuildContext& context, const char* resultName, const char* modelName) {
  SetFromResult(context, resultName, modelName, [&](int p, const ZELUnicodeString& value) {
    int number = 0;
    value.ConvertToNum(&number, "%d");
    context.material.SetParameterValue1i(p, number);
  });
}

void SetBoolFromResult(const BuildContext& context, const char* resultName, const char* modelName) {
  SetFromResult(context, resultName, modelName, [&](int p, const ZELUnicodeString& value) {
    context.material.SetParameterValue1i(p, value.Compare(ZELUnicodeString("true")) > 0 ? 1 : 0);
  });
}

ScopedClassicNumericLocale::ScopedClassicNumericLocale() : saved_(CurrentNumericLocale()) {
  std::setlocale(LC_NUMERIC, "C");
}

ScopedClassicNumericLocale::~ScopedClassicNumericLocale() {
  std::setlocale(LC_NUMERIC, saved_.ConvertToChar());
}

}  // namespace tavorin
