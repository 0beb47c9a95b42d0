// The swatch's guards, by what they let out: a parameter that is not a
// number renders as its stated fallback, and the encoder gives no file for an
// image that is not one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "swatch/Swatch.h"

namespace {

using namespace tavorin::swatch;

const float kNan = std::numeric_limits<float>::quiet_NaN();

SwatchOptions Small() {
  SwatchOptions options;
  options.size = 32;
  return options;
}

// A material that every parameter shows in: some of each lobe.
SwatchMaterial Lit() {
  SwatchMaterial m;
  m.metallic = 0.3f;
  m.clearcoat = 0.4f;
  m.transparency = 0.2f;
  m.cutoutOpacity = 0.8f;
  m.emissionValue = 0.5f;
  m.sheen = 0.5f;
  return m;
}

// A parameter of a material or of the lighting set to NaN renders as the
// same parameter set to its fallback: a number's default, a colour
// component's 0, no light.
TEST(SwatchGuards, NotANumberRendersAsTheFallback) {
  const struct {
    const char* what;
    void (*set)(SwatchMaterial&, SwatchOptions&, float);
    float fallback;
  } cases[] = {
      {"metallic", [](SwatchMaterial& m, SwatchOptions&, float v) { m.metallic = v; }, 0.0f},
      {"roughness", [](SwatchMaterial& m, SwatchOptions&, float v) { m.roughness = v; }, 0.5f},
      {"specular", [](SwatchMaterial& m, SwatchOptions&, float v) { m.specular = v; }, 0.5f},
      {"clearcoat", [](SwatchMaterial& m, SwatchOptions&, float v) { m.clearcoat = v; }, 0.0f},
      {"clearcoatRoughness", [](SwatchMaterial& m, SwatchOptions&, float v) { m.clearcoatRoughness = v; }, 0.03f},
      {"transparency", [](SwatchMaterial& m, SwatchOptions&, float v) { m.transparency = v; }, 0.0f},
      {"cutoutOpacity", [](SwatchMaterial& m, SwatchOptions&, float v) { m.cutoutOpacity = v; }, 1.0f},
      {"emissionValue", [](SwatchMaterial& m, SwatchOptions&, float v) { m.emissionValue = v; }, 0.0f},
      {"sheen", [](SwatchMaterial& m, SwatchOptions&, float v) { m.sheen = v; }, 0.0f},
      {"albedo green", [](SwatchMaterial& m, SwatchOptions&, float v) { m.albedo[1] = v; }, 0.0f},
      {"specularTint blue", [](SwatchMaterial& m, SwatchOptions&, float v) { m.specularTint[2] = v; }, 0.0f},
      {"emissionColor red", [](SwatchMaterial& m, SwatchOptions&, float v) { m.emissionColor[0] = v; }, 0.0f},
      {"sheenColor green", [](SwatchMaterial& m, SwatchOptions&, float v) { m.sheenColor[1] = v; }, 0.0f},
      {"key irradiance", [](SwatchMaterial&, SwatchOptions& o, float v) { o.lighting.keyIrradiance = v; }, 0.0f},
      {"environment", [](SwatchMaterial&, SwatchOptions& o, float v) { o.lighting.environment = v; }, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SwatchMaterial withNan = Lit(), withFallback = Lit();
    SwatchOptions nanOptions = Small(), fallbackOptions = Small();
    c.set(withNan, nanOptions, kNan);
    c.set(withFallback, fallbackOptions, c.fallback);
    const LinearImage image = RenderLinear(withNan, nanOptions);
    bool finite = true;
    for (float v : image.rgb) finite = finite && std::isfinite(v);
    EXPECT_TRUE(finite);
    EXPECT_EQ(RenderSwatch(withNan, nanOptions).rgb, RenderSwatch(withFallback, fallbackOptions).rgb);
    // The parameter shows: another value renders otherwise.
    SwatchMaterial other = Lit();
    SwatchOptions otherOptions = Small();
    c.set(other, otherOptions, c.fallback >= 0.5f ? c.fallback - 0.25f : c.fallback + 0.25f);
    EXPECT_NE(RenderSwatch(other, otherOptions).rgb, RenderSwatch(withFallback, fallbackOptions).rgb);
  }
}

TEST(SwatchGuards, AnImageThatIsNotOneEncodesToNoFile) {
  const struct {
    const char* what;
    int width, height;
    std::size_t bytes;
  } cases[] = {
      {"no width", 0, 16, 0},
      {"no height", 16, 0, 0},
      {"a negative width", -16, 16, 16 * 16 * 3},
      {"fewer bytes than its pixels", 16, 16, 16 * 16 * 3 - 1},
      {"more bytes than its pixels", 16, 16, 16 * 16 * 3 + 3},
      {"pixels without a size", 0, 0, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    image.width = c.width;
    image.height = c.height;
    image.rgb.assign(c.bytes, 90);
    EXPECT_TRUE(EncodePng(image).empty());
    EXPECT_TRUE(EncodePng(image, "Not shown: nothing").empty());
  }
  Image good;
  good.width = good.height = 16;
  good.rgb.assign(16 * 16 * 3, 90);
  EXPECT_FALSE(EncodePng(good).empty());
}

}  // namespace
