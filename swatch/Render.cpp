#include "swatch/Swatch.h"

#include <algorithm>
#include <array>
#include <cmath>

// NOTE: only +, -, *, /, sqrt and floor below (all correctly rounded in IEEE
// arithmetic), and this folder is built with -ffp-contract=off: the same
// material gives the same pixels with every compiler and C library.

namespace tavorin::swatch {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kSmoothest = 0.05f;
// The key light is a small sphere, not a point: its highlight on a mirror is
// that of a point on a surface this rough (and never below a pixel).
constexpr float kKeyLightSize = 0.15f;

struct Vec3 {
  float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalized(Vec3 v) {
  const float length = std::sqrt(Dot(v, v));
  return length > 0.0f ? v * (1.0f / length) : Vec3{0.0f, 0.0f, 1.0f};
}
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
Vec3 FromArray(const float (&c)[3]) { return {c[0], c[1], c[2]}; }

float Pow5(float x) {
  const float x2 = x * x;
  return x2 * x2 * x;
}

float SmoothStep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// atan on [-1, 1], a minimax polynomial (error below 2e-5 rad).
float AtanUnit(float z) {
  const float z2 = z * z;
  return z * (0.99997726f +
              z2 * (-0.33262347f + z2 * (0.19354346f + z2 * (-0.11643287f + z2 * (0.05265332f + z2 * -0.01172120f)))));
}

float Atan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float largest = std::max(ax, ay);
  if (largest == 0.0f) return 0.0f;
  float angle = AtanUnit(std::min(ax, ay) / largest);
  if (ay > ax) angle = kHalfPi - angle;
  if (x < 0.0f) angle = kPi - angle;
  return y < 0.0f ? -angle : angle;
}

// GGX distribution times the height-correlated Smith visibility term.
float GgxSpecular(float nh, float nl, float nv, float roughness) {
  const float a = roughness * roughness;
  const float a2 = a * a;
  const float t = nh * nh * (a2 - 1.0f) + 1.0f;
  const float d = a2 / (kPi * t * t);
  const float gv = nl * std::sqrt(nv * nv * (1.0f - a2) + a2);
  const float gl = nv * std::sqrt(nl * nl * (1.0f - a2) + a2);
  return d * 0.5f / (gv + gl);
}

// Sky over ground, split at the horizon; the split blurs with roughness.
struct Environment {
  Vec3 sky, ground;
  Vec3 Reflected(float y, float roughness) const {
    const float w = 0.02f + 0.6f * roughness * roughness;
    return Lerp(ground, sky, SmoothStep(-w, w, y));
  }
  // Cosine-weighted irradiance over pi at a normal with this y: exact for an
  // environment linear in y.
  Vec3 Diffuse(float y) const {
    const Vec3 mean = (sky + ground) * 0.5f;
    const Vec3 half = (sky - ground) * 0.5f;
    return mean + half * (2.0f / 3.0f * y);
  }
};

// Bilinear, repeating at the edges; u, v in [0, 1] span the texture once.
Vec3 Sample(const Texture& texture, float u, float v) {
  const float fx = u * static_cast<float>(texture.width) - 0.5f;
  const float fy = v * static_cast<float>(texture.height) - 0.5f;
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float tx = fx - x0f, ty = fy - y0f;
  auto wrap = [](float i, int n) {
    const long long k = static_cast<long long>(i) % n;
    return static_cast<int>(k < 0 ? k + n : k);
  };
  const int x0 = wrap(x0f, texture.width), x1 = wrap(x0f + 1.0f, texture.width);
  const int y0 = wrap(y0f, texture.height), y1 = wrap(y0f + 1.0f, texture.height);
  auto at = [&](int x, int y) {
    const float* p = &texture.rgb[(static_cast<std::size_t>(y) * texture.width + x) * 3];
    return Vec3{p[0], p[1], p[2]};
  };
  return Lerp(Lerp(at(x0, y0), at(x1, y0), tx), Lerp(at(x0, y1), at(x1, y1), tx), ty);
}

float Clamp01(float v, float fallback) { return std::isnan(v) ? fallback : std::clamp(v, 0.0f, 1.0f); }
void ClampColor(float (&c)[3], float high) {
  for (float& v : c) v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, high);
}

// 8-bit sRGB decoded: ((s + 0.055) / 1.055)^2.4 as y^2 * y^(2/5), the fifth
// root by Newton's method from above.
double DecodeSrgbExact(double s) {
  if (s <= 0.04045) return s / 12.92;
  const double y = (s + 0.055) / 1.055;
  const double c = y * y;
  double z = 1.0;
  for (int i = 0; i < 64; ++i) {
    const double z2 = z * z;
    z = (4.0 * z + c / (z2 * z2)) / 5.0;
  }
  return y * y * z;
}

struct SrgbTables {
  std::array<float, 256> decoded;    // linear value of each 8-bit code
  std::array<float, 255> thresholds;  // linear value halfway between codes k and k + 1
  SrgbTables() {
    for (int k = 0; k < 256; ++k) decoded[k] = static_cast<float>(DecodeSrgbExact(k / 255.0));
    for (int k = 0; k < 255; ++k) thresholds[k] = static_cast<float>(DecodeSrgbExact((k + 0.5) / 255.0));
  }
};

const SrgbTables& Tables() {
  static const SrgbTables tables;
  return tables;
}

float ToneMapped(float v) {
  if (!(v > 0.0f)) return 0.0f;
  if (v <= 0.8f) return v;
  const float over = v - 0.8f;
  return 0.8f + 0.2f * over / (over + 0.2f);
}

}  // namespace

SwatchMaterial Sanitized(const SwatchMaterial& in) {
  SwatchMaterial m = in;
  ClampColor(m.albedo, 1.0f);
  m.metallic = Clamp01(m.metallic, 0.0f);
  m.roughness = std::max(Clamp01(m.roughness, 0.5f), kSmoothest);
  m.specular = Clamp01(m.specular, 0.5f);
  ClampColor(m.specularTint, 1.0f);
  m.clearcoat = Clamp01(m.clearcoat, 0.0f);
  m.clearcoatRoughness = std::max(Clamp01(m.clearcoatRoughness, 0.03f), kSmoothest);
  m.transparency = Clamp01(m.transparency, 0.0f);
  m.cutoutOpacity = Clamp01(m.cutoutOpacity, 1.0f);
  ClampColor(m.emissionColor, 1.0f);
  m.emissionValue = std::isnan(m.emissionValue) ? 0.0f : std::clamp(m.emissionValue, 0.0f, 100.0f);
  m.sheen = Clamp01(m.sheen, 0.0f);
  ClampColor(m.sheenColor, 1.0f);
  const std::size_t texels = m.albedoTexture.Empty()
                                 ? 0
                                 : static_cast<std::size_t>(m.albedoTexture.width) * m.albedoTexture.height;
  if (texels == 0 || m.albedoTexture.rgb.size() != texels * 3) m.albedoTexture = Texture{};
  return m;
}

SphereGeometry SphereOf(int size) {
  const float s = static_cast<float>(size);
  return {0.5f * s, 0.42f * s};
}

float BackgroundAt(int x, int y, int size) {
  const int square = std::max(size / 8, 1);
  return ((x / square + y / square) % 2 == 0) ? 0.42f : 0.16f;
}

LinearImage RenderLinear(const SwatchMaterial& input, const SwatchOptions& options) {
  const SwatchMaterial m = Sanitized(input);
  const int size = std::clamp(options.size, 8, 4096);
  const Lighting& lighting = options.lighting;
  const SphereGeometry sphere = SphereOf(size);

  const Vec3 key = Normalized({lighting.keyDirection[0], lighting.keyDirection[1], lighting.keyDirection[2]});
  const float keyIrradiance = std::isnan(lighting.keyIrradiance) ? 0.0f : std::max(lighting.keyIrradiance, 0.0f);
  const float envScale = std::isnan(lighting.environment) ? 0.0f : std::max(lighting.environment, 0.0f);
  const Environment env{Vec3{0.78f, 0.84f, 0.95f} * envScale, Vec3{0.16f, 0.14f, 0.12f} * envScale};
  const Vec3 view{0.0f, 0.0f, 1.0f};
  const Vec3 half = Normalized(key + view);

  const Vec3 albedo = FromArray(m.albedo);
  const Vec3 dielectricF0 = FromArray(m.specularTint) * (0.08f * m.specular);
  const Vec3 one{1.0f, 1.0f, 1.0f};
  const Vec3 emission = FromArray(m.emissionColor) * m.emissionValue;
  const Vec3 sheenColor = FromArray(m.sheenColor) * m.sheen;

  LinearImage image;
  image.width = image.height = size;
  image.rgb.resize(static_cast<std::size_t>(size) * size * 3);

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float* out = &image.rgb[(static_cast<std::size_t>(y) * size + x) * 3];
      const float background = BackgroundAt(x, y, size);
      const float px = (static_cast<float>(x) + 0.5f - sphere.centre) / sphere.radius;
      const float py = (sphere.centre - (static_cast<float>(y) + 0.5f)) / sphere.radius;
      const float r2 = px * px + py * py;
      const float distance = std::sqrt(r2) * sphere.radius;
      const float coverage = std::clamp(sphere.radius - distance + 0.5f, 0.0f, 1.0f) * m.cutoutOpacity;
      if (coverage <= 0.0f) {
        out[0] = out[1] = out[2] = background;
        continue;
      }
      // Pixels on the rim are shaded at the nearest point of the outline.
      Vec3 n;
      if (r2 < 1.0f) {
        n = {px, py, std::sqrt(1.0f - r2)};
      } else {
        const float inverse = 1.0f / std::sqrt(r2);
        n = {px * inverse, py * inverse, 0.0f};
      }
      const float nv = std::max(n.z, 1e-4f);

      Vec3 base = albedo;
      if (!m.albedoTexture.Empty()) {
        const float longitude = Atan2(n.x, n.z);
        const float latitude = Atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z));
        base = Sample(m.albedoTexture, longitude / kPi + 0.5f, 0.5f - latitude / kPi);
      }
      const Vec3 f0 = Lerp(dielectricF0, base, m.metallic);
      const Vec3 diffuseColor = base * ((1.0f - m.metallic) * (1.0f - m.transparency));
      const float reflectedY = 2.0f * nv * n.y;  // y of the mirror direction of the view

      // Environment: diffuse, and the specular with Schlick's Fresnel
      // roughened toward grazing angles.
      const float grazing = Pow5(1.0f - nv);
      const float edge = std::max(1.0f - m.roughness, 0.0f);
      const Vec3 fresnelEnv{f0.x + (std::max(edge, f0.x) - f0.x) * grazing,
                            f0.y + (std::max(edge, f0.y) - f0.y) * grazing,
                            f0.z + (std::max(edge, f0.z) - f0.z) * grazing};
      Vec3 baseLight = diffuseColor * env.Diffuse(n.y) + fresnelEnv * env.Reflected(reflectedY, m.roughness);

      // Key light: GGX with Schlick's Fresnel over a Lambertian lobe.
      const float nl = Dot(n, key);
      float coatKey = 0.0f;
      if (nl > 0.0f && keyIrradiance > 0.0f) {
        const float nh = std::max(Dot(n, half), 0.0f);
        const float vh = std::max(Dot(view, half), 0.0f);
        const Vec3 fresnel = f0 + (one - f0) * Pow5(1.0f - vh);
        const float e = keyIrradiance * nl;
        const float roughness = std::max(m.roughness, kKeyLightSize);
        const float coatRoughness = std::max(m.clearcoatRoughness, kKeyLightSize);
        baseLight = baseLight + (diffuseColor * (1.0f / kPi) + fresnel * GgxSpecular(nh, nl, nv, roughness)) * e;
        coatKey = m.clearcoat * (0.04f + 0.96f * Pow5(1.0f - vh)) * GgxSpecular(nh, nl, nv, coatRoughness) * e;
      }

      // What lies behind a transparent surface, seen through its reflectance.
      const float reflectance = (fresnelEnv.x + fresnelEnv.y + fresnelEnv.z) / 3.0f;
      const float transmitted = m.transparency * (1.0f - m.metallic) * (1.0f - reflectance);
      baseLight = baseLight + Vec3{background, background, background} * transmitted;

      // Sheen: a rim of its colour, lit as the diffuse lobe is.
      const float rim = (1.0f - nv) * (1.0f - nv);
      const Vec3 sheenLight = env.Diffuse(n.y) + Vec3{1.0f, 1.0f, 1.0f} * (keyIrradiance * std::max(nl, 0.0f) / kPi);
      baseLight = baseLight + sheenColor * sheenLight * (rim * rim);

      // Clearcoat over everything below it.
      const float coatFresnel = 0.04f + 0.96f * grazing;
      const Vec3 coatEnv = env.Reflected(reflectedY, m.clearcoatRoughness) * (m.clearcoat * coatFresnel);
      const Vec3 surface =
          baseLight * (1.0f - m.clearcoat * coatFresnel) + coatEnv + Vec3{coatKey, coatKey, coatKey} + emission;

      out[0] = background + (surface.x - background) * coverage;
      out[1] = background + (surface.y - background) * coverage;
      out[2] = background + (surface.z - background) * coverage;
    }
  }
  return image;
}

std::uint8_t EncodeSrgb8(float linear) {
  const std::array<float, 255>& t = Tables().thresholds;
  if (!(linear > 0.0f)) return 0;
  // The code is the number of thresholds below the value.
  return static_cast<std::uint8_t>(std::upper_bound(t.begin(), t.end(), linear) - t.begin());
}

float DecodeSrgb8(std::uint8_t value) { return Tables().decoded[value]; }

Image ToImage(const LinearImage& linear) {
  Image image;
  image.width = linear.width;
  image.height = linear.height;
  image.rgb.resize(linear.rgb.size());
  for (std::size_t i = 0; i < linear.rgb.size(); ++i) image.rgb[i] = EncodeSrgb8(ToneMapped(linear.rgb[i]));
  return image;
}

Image RenderSwatch(const SwatchMaterial& material, const SwatchOptions& options) {
  return ToImage(RenderLinear(material, options));
}

}  // namespace tavorin::swatch
