// The HTML page's own pieces: escaping, base64, and every text of an outcome
// reaching the page only escaped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/Html.h"

namespace {

using namespace tavorin::cli;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ToolHtml, EscapesMarkupAndReplacesWhatIsNotText) {
  const struct {
    const char* what;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"markup", "<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
      {"a reference stays text", "&lt;", "&amp;lt;"},
      {"plain", "Oak_Floor 1.5", "Oak_Floor 1.5"},
      {"outside ASCII", "J\xC3\xBCrgen \xE6\x9C\xA8 \xF0\x9F\x98\x80", "J\xC3\xBCrgen \xE6\x9C\xA8 \xF0\x9F\x98\x80"},
      {"tab and line end stay", "a\tb\nc", "a\tb\nc"},
      {"other control characters", std::string("a\x01\x1b\x7f", 4) + std::string(1, '\0'),
       "a" + kReplacement + kReplacement + kReplacement + kReplacement},
      {"a lone continuation byte", "\x80x", kReplacement + "x"},
      {"a cut sequence", "\xE6\x9C", kReplacement + kReplacement},
      {"a cut sequence before markup", "\xC3<", kReplacement + "&lt;"},
      {"an overlong form", "\xC0\xBC", kReplacement + kReplacement},
      {"an overlong three-byte form", "\xE0\x80\xBC", kReplacement + kReplacement + kReplacement},
      {"a surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"Latin-1 bytes", "M\xFC" "ller", "M" + kReplacement + "ller"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.what;
}

TEST(ToolHtml, Base64OfTheStandardVectors) {
  const struct {
    std::string bytes;
    const char* encoded;
  } cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Base64(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end())), c.encoded) << c.bytes;
}

TEST(ToolHtml, EveryTextOfAnOutcomeIsEscaped) {
  const std::string evil = "<x-evil a='1'>";
  const std::string shown = "&lt;x-evil a=&#39;1&#39;&gt;";
  Outcome outcome;
  outcome.file = evil + ".json";
  outcome.fileLocation = evil;
  outcome.material.found = true;
  outcome.material.uid = evil;
  outcome.material.name = evil;
  outcome.material.hasClassId = true;
  outcome.material.classId = evil;
  outcome.result.parameterNames.Append(evil.c_str());
  outcome.result.parameterValues.Append(evil.c_str());
  outcome.result.textureNames.Append(evil.c_str());
  outcome.result.texturePaths.Append("");
  outcome.result.textureMappingNames.emplace_back();
  outcome.result.textureMappingNames.back().Append(evil.c_str());
  outcome.result.textureMappingValues.emplace_back();
  outcome.result.textureMappingValues.back().Append(evil.c_str());
  outcome.notFound = {evil};
  outcome.conversionFailed = true;
  outcome.error = evil;
  BuildOutcome build;
  build.error = evil;
  outcome.build = build;
  SwatchOutcome swatch;
  swatch.png = {1, 2, 3};
  swatch.notShown = {evil};
  swatch.path = evil;
  outcome.swatch = swatch;

  std::vector<PageEntry> entries;
  entries.push_back({outcome.file, {}, outcome});
  entries.push_back({evil + "2.json", evil, std::nullopt});
  const std::string page = FormatHtml(entries, evil);
  EXPECT_EQ(page.find("<x-evil"), std::string::npos);
  // Each place shows it: file, folder, uid, name, class, rows, textures,
  // mapping, sought path, warnings, swatch, tool.
  std::size_t count = 0;
  for (std::size_t at = page.find(shown); at != std::string::npos; at = page.find(shown, at + 1)) ++count;
  EXPECT_GE(count, 15u);
  EXPECT_NE(page.find("src=\"data:image/png;base64,AQID\""), std::string::npos);
  // No script, and a policy that would refuse one.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

}  // namespace
