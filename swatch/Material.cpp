#include <cstring>

#include "VisMaterial.h"
#include "swatch/Swatch.h"

namespace tavorin::swatch {

namespace {

bool SameValue(const VisParameterValue& a, const VisParameterValue& b, VisParameterKind kind) {
  switch (kind) {
    case VisParameterKind::Color: return std::memcmp(a.color, b.color, sizeof a.color) == 0;
    case VisParameterKind::Float: return std::memcmp(&a.scalar, &b.scalar, sizeof a.scalar) == 0;
    case VisParameterKind::Integer:
    case VisParameterKind::Boolean: return a.integer == b.integer;
  }
  return false;
}

// The parameters the renderer reads, and where each goes.
struct Shown {
  const char* name;
  float* scalar;
  float (*color)[3];
  int* flag = nullptr;  // a boolean
};

// Settings that change nothing while the amount they refine is zero and
// untextured: those are not worth naming.
struct Refines {
  const char* setting;
  const char* amounts[2];
};
constexpr Refines kRefines[] = {
    {"anisotropyRotation", {"anisotropy", nullptr}},
    {"flakeColor", {"flakeCoverage", nullptr}},
    {"flakeSize", {"flakeCoverage", nullptr}},
    {"flakeRoughness", {"flakeCoverage", nullptr}},
    {"attenuationDistance", {"transparency", "translucency"}},
    {"attenuationColor", {"transparency", "translucency"}},
    {"subsurfaceColor", {"translucency", nullptr}},
    {"subsurfaceAnisotropy", {"translucency", nullptr}},
    {"emissionMode", {"emissionValue", nullptr}},
    {"emissionEnergyNormalization", {"emissionValue", nullptr}},
};

bool AmountIsZero(const VisMaterial& material, const char* name) {
  const int index = material.GetParameterIndex(ZELUnicodeString(name));
  return index >= 0 && material.GetParameterKind(index) == VisParameterKind::Float &&
         material.GetParameterValue(index).scalar == 0.0f && !material.GetParameterTexture(index);
}

bool Irrelevant(const VisMaterial& material, const std::string& name) {
  for (const Refines& r : kRefines) {
    if (name != r.setting) continue;
    for (const char* amount : r.amounts)
      if (amount && !AmountIsZero(material, amount)) return false;
    return true;
  }
  return false;
}

}  // namespace

SwatchMaterial ReadSwatchMaterial(const VisMaterial& material) {
  SwatchMaterial m;
  const Shown shown[] = {
      {"albedo", nullptr, &m.albedo},
      {"metallic", &m.metallic, nullptr},
      {"roughness", &m.roughness, nullptr},
      {"transparency", &m.transparency, nullptr},
      {"sheen", &m.sheen, nullptr},
      {"cutoutOpacity", &m.cutoutOpacity, nullptr},
      {"clearcoat", &m.clearcoat, nullptr},
      {"clearcoatRoughness", &m.clearcoatRoughness, nullptr},
      {"specular", &m.specular, nullptr},
      {"specularTint", nullptr, &m.specularTint},
      {"emissionColor", nullptr, &m.emissionColor},
      {"emissionValue", &m.emissionValue, nullptr},
      {"sheenColor", nullptr, &m.sheenColor},
      {"sheenRoughness", &m.sheenRoughness, nullptr},
      {"thinWalled", nullptr, nullptr, &m.thinWalled},
      {"ior", &m.ior, nullptr},
      {"attenuationColor", nullptr, &m.attenuationColor},
      {"attenuationDistance", &m.attenuationDistance, nullptr},
  };
  const VisMaterialModel& model = material.GetModel();
  for (int i = 0; i < material.GetParameterCount(); ++i) {
    const std::string name = material.GetParameterName(i);
    const VisParameterKind kind = material.GetParameterKind(i);
    const VisParameterValue value = material.GetParameterValue(i);
    const Shown* target = nullptr;
    for (const Shown& entry : shown)
      if (name == entry.name) target = &entry;
    const VisParameterKind wanted = target && target->color  ? VisParameterKind::Color
                                    : target && target->flag ? VisParameterKind::Boolean
                                                             : VisParameterKind::Float;
    // Thin walls attenuate nothing (the file has no volume for them); the
    // model reads thinWalled before the attenuation.
    const bool thinAttenuation = m.thinWalled && name.rfind("attenuation", 0) == 0;
    const bool fits = target && kind == wanted && !thinAttenuation;
    if (fits && target->flag) {
      *target->flag = value.integer != 0 ? 1 : 0;
    } else if (fits && target->color) {
      std::memcpy(*target->color, value.color, sizeof value.color);
    } else if (fits) {
      *target->scalar = value.scalar;
    } else {
      const VisParameterDefinition* definition = model.GetParameterDefinition(i);
      if ((!definition || !SameValue(value, definition->defaultValue, kind)) && !Irrelevant(material, name))
        m.notShown.push_back(name);
    }

    const IVisTexturePtr texture = material.GetParameterTexture(i);
    if (!texture) continue;
    if (name == "albedo" && fits && texture->IsReadableImage()) {
      m.albedoTexture = LoadTexture(texture->GetSourcePath());
      if (!m.albedoTexture.Empty()) continue;
    }
    m.notShown.push_back(name + (texture->IsReadableImage() ? " texture" : " texture (no readable image)"));
  }
  return m;
}

std::string NotShownComment(const SwatchMaterial& material) {
  std::string names;
  for (const std::string& name : material.notShown) names += (names.empty() ? "" : ", ") + name;
  return "Not shown: " + (names.empty() ? std::string("nothing") : names);
}

}  // namespace tavorin::swatch
