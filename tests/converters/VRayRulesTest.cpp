// The V-Ray rules on rows of more than one candidate, which the VRayMtl table
// has only for rules that take the first present candidate: the rules that
// want a type pass over present candidates of another type.

#include <gtest/gtest.h>

#include "converters/ConverterTesting.h"
#include "converters/VRayRules.h"

namespace tavorin::test {
namespace {

// One run of a rule: `triples` make up the whole material, and `written` is the one pair the rule
// must append, also when it falls back to its default.
struct TypedCase {
  const char* label;
  VRayRow row;
  std::vector<Triple> triples;
  Pair written;
};

TEST(VRayRules, RulesOfATypePassOverCandidatesOfAnother) {
  // Both rows name `first` before `second`, so where both hold the wanted type the value of
  // `second` must not count.
  const VRayRow flag = {Slot::TransparencyPBR, VRayColorFlagRule, {"first", "second"}, nullptr};
  const VRayRow boolean = {Slot::ThinWall, VRayBoolRule, {"first", "second"}, nullptr};
  // Type names match by exact case: `color` and `bool` are passed over and the default is written.
  // Boolean values are looser: `TRUE` gives `true`. In the first case `first` is a Float, so
  // `second` decides, and its red of 1 gives the flag 1; a black colour in front of a white one
  // gives 0.
  const TypedCase cases[] = {
      {"a colour after a float", flag, {{"first", "Float", "[0,0,0,1]"}, {"second", "Color", "[1,0,0,1]"}},
       {"TransparencyPBR", "1"}},
      {"a colour after a reference", flag, {{"first", "Reference", "7"}, {"second", "Color", "[0,0,1,1]"}},
       {"TransparencyPBR", "1"}},
      {"the first colour decides", flag, {{"first", "Color", "[0,0,0,1]"}, {"second", "Color", "[1,1,1,1]"}},
       {"TransparencyPBR", "0"}},
      {"no colour: the default", flag, {{"first", "color", "[1,1,1,1]"}, {"second", "Float", "1"}},
       {"TransparencyPBR", "0"}},
      {"a boolean after a text", boolean, {{"first", "String", "false"}, {"second", "Bool", "TRUE"}},
       {"ThinWall", "true"}},
      {"the first boolean decides", boolean, {{"first", "Bool", "false"}, {"second", "Bool", "TRUE"}},
       {"ThinWall", "false"}},
      {"no boolean: the default", boolean, {{"first", "String", "TRUE"}, {"second", "bool", "TRUE"}},
       {"ThinWall", "false"}},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Tavo_ExportedObjects none;
    const ExportedObjects objects(none);
    const ZELUnicodeString folder(kNoFolder);
    Tavo_Result result;
    const Conversion conversion{objects, folder, result};
    const ObjectView material(c.triples);
    // The rule is called straight from its row over an empty object table, so the reference 7 has
    // no object behind it.
    const Captured output = CaptureOutput([&] { c.row.rule(RuleContext{material, conversion}, c.row); });
    EXPECT_EQ(Pairs(result), std::vector<Pair>{c.written});
    EXPECT_EQ(result.parameterNames.Size(), 1);
    EXPECT_EQ(result.textureNames.Size(), 0);
    EXPECT_EQ(output.out, "");
  }
}

}  // namespace
}  // namespace tavorin::test
