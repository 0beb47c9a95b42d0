/*
 * Defines material models as ordered parameter lists and builds the one QZPBR model. A parameter's
 * place in the list is its index, and materials size their slots and copy their defaults by that
 * index. Callers normally turn a name into an index once and then use the index. The list does not
 * change after construction, so indexes and definition pointers stay valid as long as the model.
 */
#include "VisMaterialModel.h"

#include <cstring>
#include <string_view>
#include <utility>

VisMaterialModel::VisMaterialModel(std::string name, VisMaterialModelVersion::Release release,
                                   std::vector<VisParameterDefinition> parameters)
    : name_(std::move(name)), release_(release), parameters_(std::move(parameters)) {}

VisMaterialModel::~VisMaterialModel() = default;

int VisMaterialModel::GetParameterCount() const { return static_cast<int>(parameters_.size()); }

int VisMaterialModel::GetParameterIndex(const ZELUnicodeString& name) const {
  // The view points into the storage of `name`, which outlives the loop.
  const std::string_view text = static_cast<const char*>(name);  // measured once, not per parameter
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    // Compares bytes exactly, including case: "Albedo" does not find "albedo". If a name appeared
    // twice, the first entry would win.
    if (parameters_[i].name == text) return static_cast<int>(i);
  }
  return -1;
}

const VisParameterDefinition* VisMaterialModel::GetParameterDefinition(int index) const {
  // Index 30 of the 30-parameter QZPBR model gives null; 29 is the last valid one.
  if (index < 0 || index >= GetParameterCount()) return nullptr;
  return &parameters_[static_cast<std::size_t>(index)];
}

namespace {

// The three builders below set the kind together with the one field that belongs to it, so a
// definition cannot pair a kind with a default stored elsewhere.
VisParameterDefinition Color(const char* name, float r, float g, float b) {
  VisParameterDefinition d;
  d.name = name;
  d.defaultValue.kind = VisParameterKind::Color;
  d.defaultValue.color[0] = r;
  d.defaultValue.color[1] = g;
  d.defaultValue.color[2] = b;
  return d;
}

VisParameterDefinition Float(const char* name, float value) {
  VisParameterDefinition d;
  d.name = name;
  d.defaultValue.kind = VisParameterKind::Float;
  d.defaultValue.scalar = value;
  return d;
}

// Takes the kind as an argument because Integer and Boolean both keep their default in the integer
// field; passing another kind would leave its own field without the given value.
VisParameterDefinition Int(const char* name, VisParameterKind kind, int value) {
  VisParameterDefinition d;
  d.name = name;
  d.defaultValue.kind = kind;
  d.defaultValue.integer = value;
  return d;
}

}  // namespace

// Built on the first call, which C++ makes thread-safe for a local static; later calls return the
// same object, so materials can keep its address. Order matters: albedo is 0, roughness 2 and
// emissionMode 24, and an entry inserted in the middle shifts the indexes of all that follow.
const VisMaterialModel& GetQZPBRModel() {
  // Keep in step with the table in VisMaterialModel.h and docs/host-stand-in.md.
  static const VisMaterialModel model(
      "QZPBR", VisMaterialModelVersion::QZPBR_2_1,
      {
          Color("albedo", 0.8f, 0.8f, 0.8f),
          Float("metallic", 0.0f),
          Float("roughness", 0.5f),
          Float("transparency", 0.0f),
          Float("translucency", 0.0f),
          Float("anisotropy", 0.0f),
          Float("anisotropyRotation", 0.0f),
          Float("sheen", 0.0f),
          Float("cutoutOpacity", 1.0f),
          Float("flakeCoverage", 0.0f),
          Color("flakeColor", 1.0f, 1.0f, 1.0f),
          Float("flakeSize", 0.5f),
          Float("flakeRoughness", 0.3f),
          Float("clearcoat", 0.0f),
          Float("clearcoatRoughness", 0.03f),
          Float("specular", 0.5f),
          Color("specularTint", 1.0f, 1.0f, 1.0f),
          Int("thinWalled", VisParameterKind::Boolean, 0),
          Float("ior", 1.5f),
          Float("attenuationDistance", 1.0f),
          Color("attenuationColor", 1.0f, 1.0f, 1.0f),
          Color("subsurfaceColor", 1.0f, 1.0f, 1.0f),
          Color("emissionColor", 1.0f, 1.0f, 1.0f),
          Float("emissionValue", 0.0f),
          Int("emissionMode", VisParameterKind::Integer, 0),
          Int("emissionEnergyNormalization", VisParameterKind::Boolean, 0),
          Color("normal", 0.5f, 0.5f, 1.0f),
          Color("sheenColor", 1.0f, 1.0f, 1.0f),
          Float("sheenRoughness", 0.3f),
          Float("subsurfaceAnisotropy", 0.0f),
      });
  return model;
}
