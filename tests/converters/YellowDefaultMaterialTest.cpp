/*
 * Tests the fallback material, which appends a fixed list of rows to a result and prints one line
 * with the class id it was given. One test runs it with several ids, each on a fresh result, and
 * checks the trace and that no texture appears. The other calls it twice on a result that already
 * holds entries. Both compare with one list of pairs, built once from the fixed rows.
 */
#include <gtest/gtest.h>

#include "converters/Converters.h"
#include "converters/ConverterTesting.h"

namespace tavorin::test {
namespace {

const std::vector<Pair> kYellowPairs = PairsOf(kYellowRows);

TEST(YellowDefaultMaterial, WritesTheFixedRowsAndTracesTheClassIdAsGiven) {
  // The rows do not depend on the id, which only goes into the trace, untrimmed: an empty one
  // leaves just the blank before the comma. The last id is that of a wrapper class, and it too
  // gets the yellow rows here.
  const struct {
    std::string classId;
    std::string trace;
  } cases[] = {
      {"", "Unknown Material ClassIDa: , create yellow default material\n"},
      {"12345", "Unknown Material ClassIDa: 12345, create yellow default material\n"},
      {" 935280431 ", "Unknown Material ClassIDa:  935280431 , create yellow default material\n"},
      {"1083512799", "Unknown Material ClassIDa: 1083512799, create yellow default material\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("class id '" + c.classId + "'");
    Tavo_Result result;
    const Captured output = CaptureOutput([&] { CreateYellowDefaultMaterial(result, c.classId); });
    EXPECT_EQ(output.out, c.trace);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(result.parameterValues.Size(), result.parameterNames.Size());
    EXPECT_EQ(Pairs(result), kYellowPairs);
    EXPECT_EQ(result.textureNames.Size(), 0);
    EXPECT_EQ(result.texturePaths.Size(), 0);
    EXPECT_TRUE(result.textureMappingNames.empty());
    EXPECT_TRUE(result.textureMappingValues.empty());
  }
}

TEST(YellowDefaultMaterial, AppendsBehindWhatTheResultHolds) {
  Tavo_Result result;
  result.parameterNames.Append("Albedo");
  result.parameterValues.Append("[0.5,0.5,0.5,1]");
  result.textureNames.Append("NormalPBR");
  result.texturePaths.Append("/maps/n.png");

  CaptureOutput([&] {
    CreateYellowDefaultMaterial(result, "1");
    CreateYellowDefaultMaterial(result, "2");
  });

  // Each call adds the whole list again and replaces nothing, so a caller that wants a single
  // material has to start from an empty result.
  std::vector<Pair> expected = {{"Albedo", "[0.5,0.5,0.5,1]"}};
  expected.insert(expected.end(), kYellowPairs.begin(), kYellowPairs.end());
  expected.insert(expected.end(), kYellowPairs.begin(), kYellowPairs.end());
  EXPECT_EQ(result.parameterValues.Size(), result.parameterNames.Size());
  EXPECT_EQ(Pairs(result), expected);
  EXPECT_EQ(Texts(result.textureNames), std::vector<std::string>{"NormalPBR"});
  EXPECT_EQ(Texts(result.texturePaths), std::vector<std::string>{"/maps/n.png"});
}

}  // namespace
}  // namespace tavorin::test
