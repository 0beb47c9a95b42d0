// The explanation's less common paths, as a user meets them in the readable
// and the JSON report: what counts as a decimal comma, a wrapper naming a
// material that is not there, a texture that names no file, a rule whose
// sources are all absent or present but not usable.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/ToolFixture.h"

namespace {

using nlohmann::json;
using tavorin::test::ReadWholeFile;
using tavorin::test::ToolRun;
using tavorin::test::ToolInFolder;

class Explanation : public ToolInFolder {
protected:
  // Converts `description` (JSON text) with a JSON report; the report, or a
  // discarded value when none was written.
  json Convert(const std::string& description, ToolRun& run) {
    dir_.WriteFile("material.json", description);
    run = Run({"convert", "-q", "material.json", "--json", "r.json"});
    return json::parse(ReadWholeFile(dir_.Path("r.json")), nullptr, false);
  }
};

std::string VRayMtlWith(const std::string& metalness) {
  return R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["ClassIDa", "Int", "935280431"],
                               ["reflection_metalness", "Float", )" + json(metalness).dump() + "]]}}";
}

// Digits, one comma, digits, and only a sign and blanks around: the part
// before the comma is all that export 2 reads.
TEST_F(Explanation, ADecimalCommaIsDigitsACommaAndDigits) {
  const struct {
    const char* value;
    const char* before;  // what the warning says is read; null for no warning
  } cases[] = {
      {"0,25", "0"}, {" -0,5 ", "-0"}, {"+2,75", "+2"},
      {"1,", nullptr}, {",5", nullptr}, {"1,5,0", nullptr}, {"1,5x", nullptr}, {"1.5", nullptr}, {"[1,5]", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.value + "\"");
    ToolRun run;
    const json report = Convert(VRayMtlWith(c.value), run);
    ASSERT_EQ(run.exitCode, 0) << Dump(run);
    ASSERT_TRUE(report.is_object()) << Dump(run);
    const json expected =
        c.before ? json::array({{{"kind", "decimal-comma"},
                                 {"message", "\"reflection_metalness\" is " + json(c.value).dump() +
                                                 ", written with a decimal comma: only \"" + c.before +
                                                 "\" is read (Metallic)"}}})
                 : json::array();
    EXPECT_EQ(report["warnings"], expected);
  }
}

struct RareCase {
  const char* what;
  const char* description;
  std::vector<std::pair<std::string, std::string>> rows;  // result name, its summary
  std::vector<std::string> lines;                        // in the readable report
  std::vector<std::string> warnings;                     // messages, in order
};

const RareCase kRareCases[] = {
    {"a wrapper naming a material that is not among the objects",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["ClassIDa", "Int", "1083512799"],
                           ["baseMtl", "Reference", "99"]]}})",
     {{"Albedo", "default: DiffuseColor is absent"}},
     {},
     {"VRayMtlWrapper UID 1 names a material that is not among the other objects: the defaults of an FBX standard "
      "material were written"}},
    {"a two-sided material naming one that is not among the objects",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["ClassIDa", "Int", "1617324138"],
                           ["frontMtl", "Reference", "7"]], "2": [["Name", "String", "not 7"]]}})",
     {},
     {},
     {"VRay2SidedMtl UID 1 names a material that is not among the other objects: the defaults of an FBX standard "
      "material were written"}},
    {"a texture that names no file",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["DiffuseColor", "Reference", "2"]],
                     "2": [["Name", "String", "bare"]]}})",
     {{"Albedo", "texture from DiffuseColor 2"}},
     {"    1  Albedo              MISSING: no file found\n",
      "        chain     2\n        sought    nowhere: the object names no \"Path\" or \"RelPath\"\n"},
     {}},
    {"a rule whose sources are all absent",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"]]}})",
     {{"TransparencyPBR",
       "TransparentColor, TransparencyFactor are absent (transparent unless the colour is black or the factor 0)"},
      {"Cutout_Opacity", "default: Opacity is absent"}},
     {"TransparentColor, TransparencyFactor are absent (transparent unless"},
     {}},
    {"a parameter of a type that its rule does not take",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["ClassIDa", "Int", "935280431"],
                           ["refraction", "Float", "0.5"]]}})",
     {{"TransparencyPBR", "default: refraction 0.5 not used"}},
     {},
     {}},
    {"a reference where the row takes no texture",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["Opacity", "Reference", "5"]],
                     "5": [["Path", "String", "x.png"]]}})",
     {{"Cutout_Opacity", "default: Opacity 5 not used"}},
     {},
     {}},
    {"a decimal comma in a parameter that two rows read: one warning naming both",
     R"({"objects": {"1": [["ThisObjectType", "String", "MainMaterial"], ["ClassIDa", "Int", "935280431"],
                           ["sheen_color", "Color", "0,5"]]}})",
     {{"Sheen", "from sheen_color 0,5 (1 unless the colour is black)"}, {"SheenColor", "from sheen_color 0,5 (copy)"}},
     {},
     {"\"sheen_color\" is \"0,5\", written with a decimal comma: only \"0\" is read (Sheen, SheenColor)"}},
};

TEST_F(Explanation, RarePathsAreToldInBothReports) {
  for (const RareCase& c : kRareCases) {
    SCOPED_TRACE(c.what);
    ToolRun run;
    const json report = Convert(c.description, run);
    ASSERT_EQ(run.exitCode, 0) << Dump(run);
    ASSERT_TRUE(report.is_object()) << Dump(run);
    for (const auto& [name, summary] : c.rows) {
      json found;
      for (const json& row : report["rows"])
        if (row["name"] == name) found = row["summary"];
      EXPECT_EQ(found, summary) << name;
    }
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << Dump(run);
    std::vector<std::string> messages;
    for (const json& warning : report["warnings"]) messages.push_back(warning["message"]);
    EXPECT_EQ(messages, c.warnings);
    for (const std::string& message : c.warnings)
      EXPECT_NE(run.out.find("    " + message + "\n"), std::string::npos) << Dump(run);
  }
}

TEST_F(Explanation, ATextureThatNamesNoFileWasSoughtNowhere) {
  ToolRun run;
  const json report = Convert(kRareCases[2].description, run);
  ASSERT_TRUE(report.is_object()) << Dump(run);
  EXPECT_EQ(report["texturePaths"], json::array({""}));
  ASSERT_EQ(report["textureSearches"].size(), 1u);
  const json& search = report["textureSearches"][0];
  EXPECT_EQ(search["path"], "");
  EXPECT_EQ(search["relPath"], "");
  EXPECT_EQ(search["candidates"], json::array());
  EXPECT_TRUE(search["match"].is_null());
  EXPECT_EQ(report["missingTextures"], json::parse(R"([{"name": "Albedo", "index": 0, "path": "", "search": null}])"));
}

}  // namespace
