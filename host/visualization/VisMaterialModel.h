#pragma once

// Material models of the stand-in visualization library.

#include <string>
#include <vector>

#include "HostExport.h"
#include "VisTypes.h"
#include "ZELUnicodeString.h"

// One parameter of a model: its name, the kind of its value and the value a
// new material starts with.
struct VisParameterDefinition {
  std::string name;
  VisParameterValue defaultValue;  // defaultValue.kind is the parameter's kind
};

// A material model: a fixed, ordered list of parameters. Models live for the
// whole process; nobody deletes them.
class ZEL_HOST_API VisMaterialModel {
public:
  VisMaterialModel(std::string name, VisMaterialModelVersion::Release release,
                   std::vector<VisParameterDefinition> parameters);
  VisMaterialModel(const VisMaterialModel&) = delete;
  VisMaterialModel& operator=(const VisMaterialModel&) = delete;
  ~VisMaterialModel();

  const std::string& GetName() const { return name_; }
  VisMaterialModelVersion::Release GetRelease() const { return release_; }

  int GetParameterCount() const;
  // Index (0-based) of the parameter with exactly this name; -1 when none.
  int GetParameterIndex(const ZELUnicodeString& name) const;
  // Null when `index` is outside 0..GetParameterCount()-1.
  const VisParameterDefinition* GetParameterDefinition(int index) const;

private:
  std::string name_;
  VisMaterialModelVersion::Release release_;
  std::vector<VisParameterDefinition> parameters_;
};

// The QZPBR model of release 4230. Parameters, in index order, with their
// kinds and defaults:
//
//   albedo                       colour   0.8 0.8 0.8
//   metallic                     float    0
//   roughness                    float    0.5
//   transparency                 float    0
//   translucency                 float    0
//   anisotropy                   float    0
//   anisotropyRotation           float    0
//   sheen                        float    0
//   cutoutOpacity                float    1
//   flakeCoverage                float    0
//   flakeColor                   colour   1 1 1
//   flakeSize                    float    0.5
//   flakeRoughness               float    0.3
//   clearcoat                    float    0
//   clearcoatRoughness           float    0.03
//   specular                     float    0.5
//   specularTint                 colour   1 1 1
//   thinWalled                   boolean  0
//   ior                          float    1.5
//   attenuationDistance          float    1
//   attenuationColor             colour   1 1 1
//   subsurfaceColor              colour   1 1 1
//   emissionColor                colour   1 1 1
//   emissionValue                float    0
//   emissionMode                 integer  0
//   emissionEnergyNormalization  boolean  0
//   normal                       colour   0.5 0.5 1
//   sheenColor                   colour   1 1 1
//   sheenRoughness               float    0.3
//   subsurfaceAnisotropy         float    0
//
// Every parameter has a texture slot, empty in a new material.
ZEL_HOST_API const VisMaterialModel& GetQZPBRModel();
