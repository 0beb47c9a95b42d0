#pragma once

// Shared material texts of the driver tests: what the converters write when a
// material brings nothing of its own, and a small real image file.

#include <string>
#include <utility>
#include <vector>

#include "common/ExpectedRows.h"

namespace tavorin {
namespace test {

// The 31 pairs of an FBX standard material or a VRayMtl that holds only "FileLocation".
inline const PairList& DefaultPairs() {
  static const PairList pairs = PairsOf(kDefaultRows);
  return pairs;
}

// The 31 pairs of the yellow default material.
inline const PairList& YellowPairs() {
  static const PairList pairs = PairsOf(kYellowRows);
  return pairs;
}

// `base` with the values of `changed` (names that `base` holds) replaced and
// the names in `removed` left out.
inline PairList With(PairList base, const PairList& changed, const std::vector<std::string>& removed = {}) {
  for (const auto& change : changed)
    for (auto& pair : base)
      if (pair.first == change.first) pair.second = change.second;
  PairList kept;
  for (auto& pair : base) {
    bool drop = false;
    for (const std::string& name : removed) drop = drop || pair.first == name;
    if (!drop) kept.push_back(std::move(pair));
  }
  return kept;
}

// A 1x1 opaque red PNG image.
inline std::string PngImage() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
      0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
      0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
      0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace test
}  // namespace tavorin
