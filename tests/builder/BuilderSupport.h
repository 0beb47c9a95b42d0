#pragma once

// Helpers of the export 2 tests: results built by hand, a built application
// that is deleted with the helper, and read-back by model parameter name.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "Tavorin.h"
#include "Visualization.h"

namespace tavorin {
namespace test {

struct NameText {
  const char* name;
  const char* text;
};

// parameterNames/parameterValues from `values`, textureNames/texturePaths
// from `textures`, each in the order given.
inline Tavo_Result MakeResult(std::initializer_list<NameText> values,
                              std::initializer_list<NameText> textures = {}) {
  Tavo_Result result;
  for (const NameText& v : values) {
    result.parameterNames.Append(v.name);
    result.parameterValues.Append(v.text);
  }
  for (const NameText& t : textures) {
    result.textureNames.Append(t.name);
    result.texturePaths.Append(t.text);
  }
  return result;
}

// E_POINTER with its low 32 bits, as the export returns it.
inline std::uint32_t Low32(long code) { return static_cast<std::uint32_t>(code); }

inline bool NothingAlive() {
  const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
  return live.factories == 0 && live.materials == 0 && live.graphicMaterials == 0 &&
         live.applications == 0 && live.textures == 0;
}

// Runs export 2 on `result`; deletes the application (through its virtual
// destructor) when the helper goes away.
class Built {
public:
  explicit Built(const Tavo_Result& result)
      : code(create_qzpbr21x_material_application_from_veri_parameters_list(result, application)) {}
  Built(const Built&) = delete;
  Built& operator=(const Built&) = delete;
  ~Built() { delete application; }

  // The built material; fails the test (and returns null) when there is none.
  const VisMaterial* Material() const {
    EXPECT_EQ(code, 0);
    EXPECT_NE(application, nullptr);
    return application ? application->GetMaterial() : nullptr;
  }

  int Index(const char* modelName) const {
    const VisMaterial* m = Material();
    return m ? m->GetParameterIndex(modelName) : -1;
  }
  VisParameterValue Value(const char* modelName) const { return Material()->GetParameterValue(Index(modelName)); }
  bool IsSet(const char* modelName) const { return Material()->IsParameterValueSet(Index(modelName)); }
  IVisTexturePtr Texture(const char* modelName) const { return Material()->GetParameterTexture(Index(modelName)); }

  // NOTE: declared first: the export writes it while `code` is initialised.
  ZELMaterialApplication* application = nullptr;
  long code;
};

// Every parameter of a material as text: name, value if set, texture path if
// any. Two materials built alike give equal texts.
inline std::string Describe(const VisMaterial& m) {
  std::string text;
  for (int i = 0; i < m.GetParameterCount(); ++i) {
    text += m.GetParameterName(i);
    if (m.IsParameterValueSet(i)) {
      const VisParameterValue v = m.GetParameterValue(i);
      switch (v.kind) {
        case VisParameterKind::Color:
          text += "=" + std::to_string(v.color[0]) + "," + std::to_string(v.color[1]) + "," +
                  std::to_string(v.color[2]);
          break;
        case VisParameterKind::Float:
          text += "=" + std::to_string(v.scalar);
          break;
        default:
          text += "=" + std::to_string(v.integer);
      }
    }
    if (const IVisTexturePtr t = m.GetParameterTexture(i)) text += " texture '" + t->GetSourcePath() + "'";
    text += "\n";
  }
  return text;
}

// Checks that every export 2 object is gone before and after each test.
class BuilderTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(NothingAlive()) << "objects left over by an earlier test"; }
  void TearDown() override {
    const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
    EXPECT_EQ(live.factories, 0);
    EXPECT_EQ(live.materials, 0);
    EXPECT_EQ(live.graphicMaterials, 0);
    EXPECT_EQ(live.applications, 0);
    EXPECT_EQ(live.textures, 0);
  }
};

}  // namespace test
}  // namespace tavorin
