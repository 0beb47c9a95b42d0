#pragma once

// A realistic scene for the benchmarks: materials of mixed classes, each with
// the objects an exporter writes for it, and their texture files on disk in a
// temporary export folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tavorin.h"

namespace tavorin::bench {

enum class MaterialClass {
  FbxStandard,
  VRayMtl,
  VRayMtlManyTextures,  // every texture slot used, about half the files missing
  VRayMtlWrapper,
  VRay2SidedMtl,
  Default,              // a class the library does not convert
};
constexpr std::size_t kMaterialClassCount = 6;

const char* MaterialClassName(MaterialClass materialClass);

struct CorpusMaterial {
  MaterialClass materialClass;
  Tavo_ExportedObjects objects;  // the main material and every object it refers to
};

// Where the texture files of a scene lie, relative to the export folder, and
// how the exporter names them.
struct TextureCounts {
  std::size_t files = 0;        // image files written
  std::size_t references = 0;   // texture references in the materials
  std::size_t missing = 0;      // references to files that are nowhere
};

class Corpus {
public:
  // Writes the texture files into a new temporary folder and builds
  // `materials` materials from `seed`; the same seed gives the same scene.
  Corpus(std::size_t materials, std::uint32_t seed);
  ~Corpus();
  Corpus(const Corpus&) = delete;
  Corpus& operator=(const Corpus&) = delete;

  const std::string& Folder() const { return folder_; }
  const Tavo_Object& Object() const { return object_; }
  const std::vector<CorpusMaterial>& Materials() const { return materials_; }
  std::vector<CorpusMaterial>& Materials() { return materials_; }
  const TextureCounts& Textures() const { return textures_; }

  // The first material of a class, or null when the scene has none.
  const CorpusMaterial* FirstOfClass(MaterialClass materialClass) const;

private:
  std::string folder_;
  Tavo_Object object_;
  std::vector<CorpusMaterial> materials_;
  TextureCounts textures_;
};

}  // namespace tavorin::bench
