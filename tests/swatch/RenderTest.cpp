// The swatch renderer on cases with known answers, its sRGB encoding, and the
// bytes it gives on every platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "swatch/Swatch.h"

namespace {

using namespace tavorin::swatch;

constexpr float kPi = 3.14159265358979f;

// Key light straight from the viewer, nothing else.
SwatchOptions HeadOn(float irradiance, int size = 256) {
  SwatchOptions options;
  options.size = size;
  options.lighting.keyDirection[0] = 0.0f;
  options.lighting.keyDirection[1] = 0.0f;
  options.lighting.keyDirection[2] = 1.0f;
  options.lighting.keyIrradiance = irradiance;
  options.lighting.environment = 0.0f;
  return options;
}

void SetColor(float (&c)[3], float r, float g, float b) {
  c[0] = r;
  c[1] = g;
  c[2] = b;
}

// Linear red at pixel (x, y) of a sphere point given in sphere radii from the centre.
float RedAt(const LinearImage& image, float dx, float dy) {
  const SphereGeometry sphere = SphereOf(image.width);
  const int x = static_cast<int>(sphere.centre + dx * sphere.radius);
  const int y = static_cast<int>(sphere.centre - dy * sphere.radius);
  return image.At(x, y)[0];
}

std::uint64_t Fnv1a(const std::vector<unsigned char>& bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

TEST(SwatchSrgb, EveryCodeDecodesAndEncodesBack) {
  for (int code = 0; code < 256; ++code) {
    const double s = code / 255.0;
    const double expected = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    const float linear = DecodeSrgb8(static_cast<std::uint8_t>(code));
    EXPECT_NEAR(linear, expected, 1e-6) << code;
    EXPECT_EQ(EncodeSrgb8(linear), code);
  }
  // Out of range and not a number.
  EXPECT_EQ(EncodeSrgb8(-1.0f), 0);
  EXPECT_EQ(EncodeSrgb8(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(EncodeSrgb8(7.0f), 255);
  EXPECT_EQ(EncodeSrgb8(0.5f), 188);  // 0.5 is sRGB 0.7354
}

TEST(SwatchRender, WhiteDiffuseLitHeadOnHasItsValueAtTheCentre) {
  // Lambert: radiance = albedo / pi * irradiance * cos; the centre faces the light.
  SwatchMaterial white;
  SetColor(white.albedo, 1.0f, 1.0f, 1.0f);
  white.specular = 0.0f;
  for (const float irradiance : {kPi * 0.25f, kPi * 0.5f, 2.0f}) {
    for (const int size : {256, 64}) {
      const SwatchOptions options = HeadOn(irradiance, size);
      const LinearImage image = RenderLinear(white, options);
      const float* centre = image.At(size / 2, size / 2);
      const float expected = irradiance / kPi;
      // The centre pixel lies half a pixel off the axis: within 0.1 %.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], expected, 1e-3f * expected) << irradiance << " " << size;
      const Image encoded = ToImage(image);
      const double s = 1.055 * std::pow(static_cast<double>(expected), 1.0 / 2.4) - 0.055;
      EXPECT_NEAR(encoded.At(size / 2, size / 2)[1], s * 255.0, 1.0) << irradiance << " " << size;
    }
  }
  // Away from the centre it falls off with the cosine: at half a radius, cos = sqrt(3/4).
  const LinearImage image = RenderLinear(white, HeadOn(kPi * 0.5f));
  EXPECT_NEAR(RedAt(image, 0.5f, 0.0f), 0.5f * std::sqrt(0.75f), 0.01f);
}

TEST(SwatchRender, MetalShowsNoDiffuse) {
  SwatchMaterial metal, dielectric;
  for (SwatchMaterial* m : {&metal, &dielectric}) {
    SetColor(m->albedo, 0.9f, 0.9f, 0.9f);
    m->roughness = 0.1f;
  }
  metal.metallic = 1.0f;
  const LinearImage metalImage = RenderLinear(metal, HeadOn(kPi));
  const LinearImage dielectricImage = RenderLinear(dielectric, HeadOn(kPi));
  // Lit at 45 degrees, far from the highlight: the diffuse lobe alone.
  for (const auto& [dx, dy] : {std::pair{0.7f, 0.0f}, {-0.5f, 0.5f}, {0.0f, -0.7f}}) {
    EXPECT_GT(RedAt(dielectricImage, dx, dy), 0.5f) << dx << " " << dy;
    EXPECT_LT(RedAt(metalImage, dx, dy), 0.02f) << dx << " " << dy;
  }
  // The highlight is the metal's colour.
  EXPECT_GT(RedAt(metalImage, 0.0f, 0.0f), 1.0f);
}

TEST(SwatchRender, RougherSpreadsAWiderDimmerHighlight) {
  float lastPeak = std::numeric_limits<float>::infinity();
  long lastWidth = 0;
  for (const float roughness : {0.15f, 0.2f, 0.3f, 0.45f}) {
    SwatchMaterial black;
    SetColor(black.albedo, 0.0f, 0.0f, 0.0f);
    black.specular = 1.0f;
    black.roughness = roughness;
    const LinearImage image = RenderLinear(black, HeadOn(kPi));
    float peak = 0.0f;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) peak = std::max(peak, image.rgb[i]);
    long width = 0;  // pixels brighter than half the peak
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) width += image.rgb[i] > 0.5f * peak;
    EXPECT_LT(peak, lastPeak) << roughness;
    EXPECT_GT(width, lastWidth) << roughness;
    lastPeak = peak;
    lastWidth = width;
  }
}

TEST(SwatchRender, TransparentMaterialsShowTheChecker) {
  const int size = 128;
  SwatchOptions options;
  options.size = size;
  // Cut away: exactly the background.
  SwatchMaterial cut;
  cut.cutoutOpacity = 0.0f;
  const LinearImage cutImage = RenderLinear(cut, options);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) ASSERT_EQ(cutImage.At(x, y)[1], BackgroundAt(x, y, size)) << x << " " << y;

  // Fully transparent without reflectance: the checker squares behind the
  // sphere, light and dark, show through.
  SwatchMaterial clear;
  clear.transparency = 1.0f;
  clear.specular = 0.0f;
  const LinearImage clearImage = RenderLinear(clear, HeadOn(0.0f, size));
  int light = 0, dark = 0;
  for (int y = size / 3; y < 2 * size / 3; ++y) {
    for (int x = size / 3; x < 2 * size / 3; ++x) {
      const float behind = BackgroundAt(x, y, size);
      EXPECT_NEAR(clearImage.At(x, y)[0], behind, 1e-3f) << x << " " << y;
      (behind > 0.3f ? light : dark)++;
    }
  }
  EXPECT_GT(light, 0);
  EXPECT_GT(dark, 0);

  // Half transparent: half way between the opaque surface and the checker.
  SwatchMaterial opaque = clear, half = clear;
  opaque.transparency = 0.0f;
  half.transparency = 0.5f;
  const float o = RenderLinear(opaque, HeadOn(0.0f, size)).At(size / 2, size / 2)[0];
  const float h = RenderLinear(half, HeadOn(0.0f, size)).At(size / 2, size / 2)[0];
  EXPECT_NEAR(h, 0.5f * (o + BackgroundAt(size / 2, size / 2, size)), 1e-3f);
}

TEST(SwatchRender, OutOfRangeAndNotANumberStayInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SwatchMaterial wild;
  SetColor(wild.albedo, nan, -inf, inf);
  SetColor(wild.specularTint, nan, 2.0f, -1.0f);
  SetColor(wild.emissionColor, inf, nan, 0.5f);
  wild.metallic = nan;
  wild.roughness = -inf;
  wild.clearcoat = inf;
  wild.clearcoatRoughness = nan;
  wild.transparency = -3.0f;
  wild.cutoutOpacity = nan;
  wild.emissionValue = inf;
  wild.sheen = nan;
  wild.albedoTexture.width = 4;  // claims pixels it does not have
  wild.albedoTexture.height = 4;
  SwatchOptions options;
  options.size = 64;
  options.lighting.keyIrradiance = nan;
  const LinearImage image = RenderLinear(wild, options);
  ASSERT_EQ(image.rgb.size(), 64u * 64u * 3u);
  for (float v : image.rgb) ASSERT_TRUE(std::isfinite(v) && v >= 0.0f);

  for (const int size : {-5, 0, 3, 5000}) {
    options.size = size;
    const Image clamped = RenderSwatch(SwatchMaterial{}, options);
    EXPECT_EQ(clamped.width, std::clamp(size, 8, 4096)) << size;
  }
}

// A material that reaches every lobe of the renderer, and a texture.
SwatchMaterial Showcase() {
  SwatchMaterial m;
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      pixels.push_back(static_cast<unsigned char>(x * 16));
      pixels.push_back(static_cast<unsigned char>(y * 16));
      pixels.push_back(static_cast<unsigned char>((x ^ y) & 8 ? 200 : 60));
    }
  m.albedoTexture = TextureFromPixels(pixels.data(), 16, 16, 3);
  m.roughness = 0.35f;
  m.specular = 0.7f;
  SetColor(m.specularTint, 1.0f, 0.9f, 0.8f);
  m.clearcoat = 0.6f;
  m.clearcoatRoughness = 0.1f;
  m.transparency = 0.2f;
  m.cutoutOpacity = 0.9f;
  SetColor(m.emissionColor, 0.2f, 0.1f, 0.0f);
  m.emissionValue = 0.5f;
  m.sheen = 0.5f;
  SetColor(m.sheenColor, 0.3f, 0.6f, 1.0f);
  return m;
}

TEST(SwatchRender, SameMaterialSameBytesOnEveryPlatform) {
  const std::vector<unsigned char> first = EncodePng(RenderSwatch(Showcase()));
  const std::vector<unsigned char> second = EncodePng(RenderSwatch(Showcase()));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  // The PNG of Showcase() at 256x256, as the renderer made it once (the image
  // was looked at); the Linux and Windows builds both check it.
  EXPECT_EQ(Fnv1a(first), 0xd7f80ac4dc6ea032ull);
}

}  // namespace
