// Writes the swatch (PNG) and the glTF file (.glb) of each probe material
// into a folder, for the comparison with three.js (ThreeCompareTest.py):
//   swatch_probe_writer DIR
// Each probe is a QZPBR material of the stand-in host with a few values set.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Visualization.h"
#include "gltf/Gltf.h"
#include "swatch/Swatch.h"

namespace {

struct Value {
  const char* name;
  float v[3];
  int count;  // 1: a scalar, 3: a colour
};

struct Probe {
  const char* name;
  std::vector<Value> values;
};

Value Scalar(const char* name, float v) { return {name, {v, 0.0f, 0.0f}, 1}; }
Value Color(const char* name, float r, float g, float b) { return {name, {r, g, b}, 3}; }

const std::vector<Probe>& Probes() {
  static const std::vector<Probe> probes = {
      {"white_rough", {Color("albedo", 1, 1, 1), Scalar("roughness", 1)}},
      {"white_smooth", {Color("albedo", 1, 1, 1), Scalar("roughness", 0.05f)}},
      {"mirror", {Color("albedo", 1, 1, 1), Scalar("metallic", 1), Scalar("roughness", 0)}},
      {"rough_gold", {Color("albedo", 1, 0.77f, 0.34f), Scalar("metallic", 1), Scalar("roughness", 0.3f)}},
      {"clear_glass",
       {Color("albedo", 1, 1, 1), Scalar("roughness", 0), Scalar("transparency", 1), Scalar("thinWalled", 1)}},
      {"tinted_glass",
       {Color("albedo", 1, 0.55f, 0.1f), Scalar("roughness", 0), Scalar("transparency", 1), Scalar("thinWalled", 1)}},
      {"solid_glass", {Color("albedo", 1, 1, 1), Scalar("roughness", 0), Scalar("transparency", 1)}},
      {"tinted_solid",
       {Color("albedo", 1, 1, 1), Scalar("roughness", 0), Scalar("transparency", 1),
        Color("attenuationColor", 1, 0.6f, 0.2f), Scalar("attenuationDistance", 2)}},
      {"sheen",
       {Color("albedo", 0.2f, 0.05f, 0.1f), Scalar("roughness", 0.6f), Scalar("sheen", 1),
        Color("sheenColor", 1, 0.6f, 0.8f), Scalar("sheenRoughness", 0.5f)}},
      {"clearcoat",
       {Color("albedo", 0.6f, 0.05f, 0.05f), Scalar("roughness", 0.5f), Scalar("clearcoat", 1),
        Scalar("clearcoatRoughness", 0.03f)}},
  };
  return probes;
}

bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: swatch_probe_writer DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  VisMaterialFactory factory;
  for (const Probe& probe : Probes()) {
    VisMaterial* material =
        factory.CreateMaterial(factory.GetQZPBRModel_Versioned(static_cast<VisMaterialModelVersion::Release>(4230)));
    if (!material) return 1;
    for (const Value& value : probe.values) {
      const int index = material->GetParameterIndex(ZELUnicodeString(value.name));
      if (index < 0) {
        std::fprintf(stderr, "no parameter %s\n", value.name);
        return 1;
      }
      if (material->GetParameterKind(index) == VisParameterKind::Boolean)
        material->SetParameterValue1i(index, static_cast<int>(value.v[0]));
      else if (value.count == 3)
        material->SetParameterValue3f(index, value.v[0], value.v[1], value.v[2]);
      else
        material->SetParameterValue1f(index, value.v[0]);
    }
    const tavorin::swatch::SwatchMaterial read = tavorin::swatch::ReadSwatchMaterial(*material);
    tavorin::gltf::GltfRequest request;
    request.name = probe.name;
    request.generator = "tavorin probes";
    const tavorin::gltf::GltfFile file = tavorin::gltf::WriteGlb(*material, request);
    const bool written = !file.glb.empty() &&
                         Write(dir + "/" + probe.name + ".png",
                               tavorin::swatch::EncodePng(tavorin::swatch::RenderSwatch(read))) &&
                         Write(dir + "/" + probe.name + ".glb", file.glb);
    material->Release();
    if (!written) {
      std::fprintf(stderr, "%s: %s\n", probe.name, file.error.empty() ? "not written" : file.error.c_str());
      return 1;
    }
    std::printf("%s\n", probe.name);
  }
  return 0;
}
