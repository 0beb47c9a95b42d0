// gltf_cases OUT: writes the glTF file of every made case to OUT/<case>.glb,
// their textures to OUT/textures, and OUT/cases.json: per case its name, file,
// the material's parameters (as the JSON report's build.parameters), the
// mappings, and what the file does not carry. The validator and three.js
// tests read them.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "GltfCases.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace tavorin::gltf;
  if (argc != 2) {
    std::fprintf(stderr, "usage: gltf_cases OUT\n");
    return 2;
  }
  try {
    const fs::path out = fs::u8path(argv[1]);
    const fs::path textures = out / "textures";
    testing::WriteCaseTextures(textures);
    nlohmann::json list = nlohmann::json::array();
    for (const testing::GltfCase& gltfCase : testing::GltfCases()) {
      const testing::MadeCase made = testing::MakeCase(gltfCase, textures);
      if (made.file.glb.empty()) {
        std::fprintf(stderr, "gltf_cases: %s: %s\n", gltfCase.name.c_str(), made.file.error.c_str());
        return 1;
      }
      const fs::path file = out / fs::u8path(gltfCase.name + ".glb");
      std::ofstream glb(file, std::ios::binary);
      glb.write(reinterpret_cast<const char*>(made.file.glb.data()), static_cast<std::streamsize>(made.file.glb.size()));
      if (!glb) {
        std::fprintf(stderr, "gltf_cases: %s: cannot write\n", file.u8string().c_str());
        return 1;
      }
      nlohmann::json mappings = nlohmann::json::object();
      for (const auto& [parameter, m] : gltfCase.mappings)
        mappings[parameter] = {{"Offset_U", m.offsetU}, {"Offset_V", m.offsetV}, {"Scale_U", m.scaleU},
                               {"Scale_V", m.scaleV},   {"Angle", m.angle},      {"Repeat_U", m.repeatU},
                               {"Repeat_V", m.repeatV}, {"Flip_U", m.flipU},     {"Flip_V", m.flipV}};
      list.push_back({{"name", gltfCase.name},
                      {"file", file.filename().u8string()},
                      {"materialName", gltfCase.materialName.empty() ? gltfCase.name : gltfCase.materialName},
                      {"parameters", made.parameters},
                      {"mappings", mappings},
                      {"notCarried", made.file.notCarried}});
    }
    std::ofstream json(out / "cases.json");
    json << list.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return json ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gltf_cases: %s\n", error.what());
    return 1;
  }
}
