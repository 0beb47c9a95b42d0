#pragma once

// Shared helpers of the converter tests: materials given as the triples a
// host sends, the result lists as plain texts, and the rows a converter
// writes for a material (from the default rows of common/ExpectedRows.h).

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Tavorin.h"
#include "common/CaptureOutput.h"
#include "common/ExpectedRows.h"
#include "common/ResultLists.h"
#include "objects/Conversion.h"

namespace tavorin::test {

using Triple = std::tuple<std::string, std::string, std::string>;  // name, type, value
using Pair = std::pair<std::string, std::string>;

// Folder that "FileLocation" names unless a test needs a real one.
inline const char* const kNoFolder = "/nonexistent/tavorin-converter-tests";

// A material as the host sends it, and the folder of its description.
struct TestMaterial {
  std::vector<Triple> triples;
  std::string folder;
};

inline TestMaterial Material(const std::vector<Triple>& triples, const std::string& folder = kNoFolder) {
  return {triples, folder};
}

using Converter = void (*)(const ObjectView&, const Conversion&);

// Runs `convert` on the material as the driver hands it over, with `others`
// as the other exported objects.
inline void Convert(Converter convert, const TestMaterial& material, const Tavo_ExportedObjects& others,
                    Tavo_Result& result) {
  const ExportedObjects objects(others);
  const ZELUnicodeString folder(material.folder.c_str());
  const Conversion conversion{objects, folder, result};
  convert(ObjectView(material.triples), conversion);
}

// A row that resolves the object `uid` as a texture instead of writing a pair.
inline Pair Texture(const std::string& target, const std::string& uid) { return {target, "texture:" + uid}; }

// The rows a converter writes when the listed targets differ from their
// defaults (a later change of one target wins): the pairs in row order, and
// the (target, uid) of the rows that became textures.
struct Expected {
  std::vector<Pair> pairs;
  std::vector<Pair> textures;
};

inline Expected ExpectedRows(const std::vector<Pair>& changes) {
  static const std::string kTexturePrefix = "texture:";
  Expected expected;
  for (const ExpectedRow& row : kDefaultRows) {
    const std::string* change = nullptr;
    for (const Pair& candidate : changes) {
      if (candidate.first == row.name) change = &candidate.second;
    }
    if (change && change->compare(0, kTexturePrefix.size(), kTexturePrefix) == 0) {
      expected.textures.emplace_back(row.name, change->substr(kTexturePrefix.size()));
    } else if (change) {
      expected.pairs.emplace_back(row.name, *change);
    } else if (row.value) {
      expected.pairs.emplace_back(row.name, row.value);
    }
  }
  return expected;
}

// One converter call on a material of the given triples, against references
// that name no object, checked as whole lists and whole texts.
struct RowCase {
  const char* label;
  std::vector<Triple> triples;
  std::vector<Pair> changes;  // targets that differ from their defaults
};

inline void CheckRowCase(Converter convert, const std::string& traceLine, const RowCase& c) {
  SCOPED_TRACE(c.label);
  const TestMaterial material = Material(c.triples);
  Tavo_Result result;
  const Captured output = CaptureOutput([&] { Convert(convert, material, {}, result); });

  const Expected expected = ExpectedRows(c.changes);
  EXPECT_EQ(result.parameterNames.Size(), result.parameterValues.Size());
  EXPECT_EQ(Pairs(result), expected.pairs);
  std::vector<std::string> textureNames;
  std::string trace = traceLine + "\n";
  std::string messages;
  for (const Pair& texture : expected.textures) {
    textureNames.push_back(texture.first);
    trace += texture.first + ": " + texture.second + "\n";
    messages += "could not find the specified texture file ''\n";
  }
  EXPECT_EQ(Texts(result.textureNames), textureNames);
  EXPECT_EQ(Texts(result.texturePaths), std::vector<std::string>(textureNames.size()));
  EXPECT_EQ(result.textureMappingNames.size(), textureNames.size());
  EXPECT_EQ(result.textureMappingValues.size(), textureNames.size());
  EXPECT_EQ(output.out, trace);
  EXPECT_EQ(output.err, messages);
}

}  // namespace tavorin::test
