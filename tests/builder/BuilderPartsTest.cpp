// Internal pieces of export 2: first-entry lookup, the numeric-locale guard
// and the setters on a parameter the model lacks.

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

#include "Visualization.h"
#include "builder/Builder.h"
#include "common/CommaLocale.h"
#include "values/Values.h"

namespace tavorin {
namespace {

TEST(IndexOfName, FirstExactEntryOneBased) {
  ZELListValZELUnicodeString list;
  EXPECT_EQ(IndexOfName(list, "Albedo"), -1);
  EXPECT_EQ(IndexOfName(list, ""), -1);
  for (const char* name : {"Albedo", "Ior", "", "Ior", "Ümlaut"}) list.Append(name);
  struct Case {
    const char* name;
    int position;
  };
  const Case cases[] = {{"Albedo", 1}, {"Ior", 2}, {"", 3}, {"Ümlaut", 5},
                        {"albedo", -1}, {"Ior ", -1}, {"Io", -1}, {"Metallic", -1}};
  for (const Case& c : cases) EXPECT_EQ(IndexOfName(list, c.name), c.position) << "'" << c.name << "'";
}

// The index made once per build keeps the first position of each result name,
// exactly as IndexOfName finds it, and passes over names of no slot.
TEST(ResultIndex, KeepsTheFirstPositionOfEachSlotName) {
  ZELListValZELUnicodeString list;
  for (const char* name : {"Ior", "albedo", "Albedo", "Ior", "Unknown", "", "Albedo ", "Albedo", "Mapping"})
    list.Append(name);
  const ResultIndex index(list);
  for (const SlotRow& slot : kResultSlots)
    EXPECT_EQ(index.Position(slot.slot), IndexOfName(list, slot.name)) << slot.name;
  EXPECT_EQ(index.Position(Slot::Albedo), 3);
  EXPECT_EQ(index.Position(Slot::Ior), 1);
  EXPECT_EQ(index.Position(Slot::Metallic), -1);
  EXPECT_EQ(ResultIndex(ZELListValZELUnicodeString()).Position(Slot::Albedo), -1);
}

TEST(ScopedClassicNumericLocale, SwitchesToCAndRestoresAlsoOnException) {
  test::CommaLocale comma;
  TAVORIN_REQUIRE_LOCALE(comma);
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(before, "C");
  try {
    ScopedClassicNumericLocale classic;
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
}

int hostCalls = 0;

// A model parameter name the model does not have: the row is skipped, value
// and texture alike, for every kind. The same lists with a parameter of the
// model reach the host, so the skip is the model's doing.
TEST(Setters, ParameterTheModelLacksIsSkipped) {
  VisMaterialFactory factory;
  VisMaterial* material = factory.CreateMaterial(factory.GetQZPBRModel_Versioned(VisMaterialModelVersion::QZPBR_2_1));
  ASSERT_NE(material, nullptr);
  Tavo_Result result;
  result.parameterNames.Append("Metallic");
  result.parameterValues.Append("1");
  result.textureNames.Append("Metallic");
  result.texturePaths.Append("row.png");
  const ResultIndex parameters(result.parameterNames), textures(result.textureNames);
  const BuildContext context{*material, result, parameters, textures};
  using Setter = void (*)(const BuildContext&, Slot, const ZELUnicodeString&);
  struct Case {
    Setter set;
    const char* modelName;  // of this kind
  };
  const Case cases[] = {{SetColorFromResult, "albedo"},
                        {SetFloatFromResult, "metallic"},
                        {SetIntFromResult, "emissionMode"},
                        {SetBoolFromResult, "thinWalled"}};
  VisTestSupport::ScopedCallObserver observer([](VisTestSupport::FailPoint) { ++hostCalls; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelName);
    hostCalls = 0;
    c.set(context, Slot::Metallic, "noSuchParameter");
    EXPECT_EQ(hostCalls, 0);
    c.set(context, Slot::Metallic, c.modelName);
    EXPECT_GE(hostCalls, 2);  // at least the texture's two calls
    ASSERT_NE(material->GetParameterTexture(material->GetParameterIndex(c.modelName)), nullptr);
  }
  material->Release();
  EXPECT_EQ(VisTestSupport::GetLiveObjects().materials, 0);
  EXPECT_EQ(VisTestSupport::GetLiveObjects().textures, 0);
}

}  // namespace
}  // namespace tavorin
