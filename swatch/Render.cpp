#include "swatch/Swatch.h"

#include "swatch/Shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// NOTE: only +, -, *, /, sqrt and floor below (all correctly rounded in IEEE
// arithmetic), and this folder is built with -ffp-contract=off: the same
// material gives the same pixels with every compiler and C library.

namespace tavorin::swatch {

namespace {

constexpr float kPi = shading::kPi;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kSmoothest = 0.05f;
// The key light is a small sphere, not a point: its highlight on a mirror is
// that of a point on a surface this rough (and never below a pixel).
constexpr float kKeyLightSize = 0.15f;
constexpr float kCheckerLight = 0.42f;
constexpr float kCheckerDark = 0.16f;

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

// Codes are found from the float's bits: the exponent and the top 7 bits of
// the mantissa of a value in [2^-13, 1) name a bucket whose values lie within
// a step or two of codes, and the thresholds settle it exactly.
constexpr std::uint32_t kFirstBucketBits = 0x39000000u;  // 2^-13, below the first threshold
constexpr int kBuckets = 13 * 128;

std::uint32_t BitsOf(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

struct SrgbTables {
  std::array<float, 256> decoded;     // linear value of each 8-bit code
  std::array<float, 255> thresholds;  // linear value halfway between codes k and k + 1
  std::array<std::uint8_t, kBuckets> bucketCode;  // the code of each bucket's smallest value
  SrgbTables() {
    for (int k = 0; k < 256; ++k) decoded[k] = static_cast<float>(DecodeSrgbExact(k / 255.0));
    for (int k = 0; k < 255; ++k) thresholds[k] = static_cast<float>(DecodeSrgbExact((k + 0.5) / 255.0));
    for (int i = 0; i < kBuckets; ++i) {
      float lowest;
      const std::uint32_t bits = kFirstBucketBits + (static_cast<std::uint32_t>(i) << 16);
      std::memcpy(&lowest, &bits, sizeof lowest);
      bucketCode[i] = static_cast<std::uint8_t>(
          std::upper_bound(thresholds.begin(), thresholds.end(), lowest) - thresholds.begin());
    }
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
  m.thinWalled = m.thinWalled != 0 ? 1 : 0;
  m.ior = std::isnan(m.ior) ? 1.5f : std::clamp(m.ior, 1.0f, 5.0f);
  ClampColor(m.attenuationColor, 1.0f);
  m.attenuationDistance = std::isnan(m.attenuationDistance) ? 1.0f : std::min(m.attenuationDistance, 1e6f);
  m.cutoutOpacity = Clamp01(m.cutoutOpacity, 1.0f);
  ClampColor(m.emissionColor, 1.0f);
  m.emissionValue = std::isnan(m.emissionValue) ? 0.0f : std::clamp(m.emissionValue, 0.0f, 100.0f);
  m.sheen = Clamp01(m.sheen, 0.0f);
  ClampColor(m.sheenColor, 1.0f);
  m.sheenRoughness = Clamp01(m.sheenRoughness, 0.3f);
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
  return ((x / square + y / square) % 2 == 0) ? kCheckerLight : kCheckerDark;
}

namespace {

// What a thin transmitting surface shows of the checker behind it. The
// checker is 0.29 + 0.13 sx sy with square waves sx, sy of +-1, so blurring
// it by a separable kernel blurs each wave on its own.
class Behind {
public:
  // The checker lies one sphere radius behind the surface; light passing a
  // thin rough surface spreads as its reflection does, by twice the GGX slope,
  // whose distribution along one axis goes as (1 + (m / alpha)^2)^(-3/2). Each
  // pixel of the kernel takes that distribution's integral over its width,
  // s / sqrt(1 + s^2) between its edges.
  Behind(int size, float radius, float alpha) : size_(size), square_(std::max(size / 8, 1)) {
    const float spread = 2.0f * radius * alpha;  // pixels per unit slope over alpha
    if (spread < 0.01f) return;
    const int period = 2 * square_;
    std::vector<float> folded(static_cast<std::size_t>(period), 0.0f);
    const int reach = static_cast<int>(std::min(40.0f * spread, 8.0f * static_cast<float>(size))) + 1;
    auto cumulative = [spread](float edge) {
      const float s = edge / spread;
      return s / std::sqrt(1.0f + s * s);
    };
    float total = 0.0f;
    for (int u = -reach; u <= reach; ++u) {
      const float w = cumulative(static_cast<float>(u) + 0.5f) - cumulative(static_cast<float>(u) - 0.5f);
      folded[static_cast<std::size_t>(((u % period) + period) % period)] += w;
      total += w;
    }
    wave_.resize(static_cast<std::size_t>(size));
    for (int x = 0; x < size; ++x) {
      float sum = 0.0f;
      for (int p = 0; p < period; ++p) sum += folded[static_cast<std::size_t>(p)] * Wave(x + p);
      wave_[static_cast<std::size_t>(x)] = sum / total;
    }
  }

  // Bilinear between pixels, clamped to the image, as a screen is sampled.
  float Sample(float fx, float fy) const {
    const float high = static_cast<float>(size_ - 1);
    fx = std::clamp(fx, 0.0f, high);
    fy = std::clamp(fy, 0.0f, high);
    const int x0 = std::min(static_cast<int>(fx), size_ - 2), y0 = std::min(static_cast<int>(fy), size_ - 2);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const float top = At(x0, y0) + (At(x0 + 1, y0) - At(x0, y0)) * tx;
    const float bottom = At(x0, y0 + 1) + (At(x0 + 1, y0 + 1) - At(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
  }

  float At(int x, int y) const {
    if (wave_.empty()) return BackgroundAt(x, y, size_);
    const float q = 0.5f * (1.0f + wave_[static_cast<std::size_t>(x)] * wave_[static_cast<std::size_t>(y)]);
    return kCheckerLight * q + kCheckerDark * (1.0f - q);
  }

private:
  float Wave(int x) const { return (x / square_) % 2 == 0 ? 1.0f : -1.0f; }  // x >= 0

  int size_;
  int square_;
  std::vector<float> wave_;  // empty: sharp
};

float Max3(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

// Specular albedo of the base under the environment: the single-scattering
// part F0 A + F90 B and the multiple scattering that GGX leaves out
// (Fdez-Aguera's compensation), so that white metal keeps all light.
struct SpecularAlbedo {
  Vec3 single;
  Vec3 multiple;
};
SpecularAlbedo BaseSpecular(Vec3 f0, Vec3 f90, float a, float b) {
  const Vec3 single = f0 * a + f90 * b;
  const float lost = 1.0f - a - b;
  const Vec3 average = f0 + (f90 - f0) * (1.0f / 21.0f);
  const Vec3 multiple{single.x * average.x / (1.0f - lost * average.x) * lost,
                      single.y * average.y / (1.0f - lost * average.y) * lost,
                      single.z * average.z / (1.0f - lost * average.z) * lost};
  return {single, multiple};
}

}  // namespace

LinearImage RenderLinear(const SwatchMaterial& input, const SwatchOptions& options) {
  const SwatchMaterial m = Sanitized(input);
  const int size = std::clamp(options.size, 8, 4096);
  const Lighting& lighting = options.lighting;
  const SphereGeometry sphere = SphereOf(size);

  const Vec3 key = Normalized({lighting.keyDirection[0], lighting.keyDirection[1], lighting.keyDirection[2]});
  const float keyIrradiance = std::isnan(lighting.keyIrradiance) ? 0.0f : std::max(lighting.keyIrradiance, 0.0f);
  const float envScale = std::isnan(lighting.environment) ? 0.0f : std::max(lighting.environment, 0.0f);
  float skyColor[3], groundColor[3];
  std::copy(std::begin(lighting.sky), std::end(lighting.sky), skyColor);
  std::copy(std::begin(lighting.ground), std::end(lighting.ground), groundColor);
  ClampColor(skyColor, 1e6f);
  ClampColor(groundColor, 1e6f);
  const Vec3 sky = FromArray(skyColor) * envScale;
  const Vec3 ground = FromArray(groundColor) * envScale;
  const Vec3 view{0.0f, 0.0f, 1.0f};
  const Vec3 half = Normalized(key + view);
  const float keyGrazing = Pow5(1.0f - std::max(Dot(view, half), 0.0f));

  const Vec3 albedo = FromArray(m.albedo);
  // Dielectric reflectance at normal incidence and at grazing.
  const Vec3 dielectricF0 = FromArray(m.specularTint) * (0.08f * m.specular);
  const Vec3 dielectricF90{1.0f, 1.0f, 1.0f};
  const Vec3 one{1.0f, 1.0f, 1.0f};
  const Vec3 emission = FromArray(m.emissionColor) * m.emissionValue;
  const Vec3 sheenColor = FromArray(m.sheenColor) * m.sheen;
  const float sheenMax = Max3(sheenColor);
  const float transmission = m.transparency;

  const shading::Lobe base(m.roughness);
  const shading::Lobe coat(m.clearcoatRoughness);
  const shading::SheenLobe sheen(m.sheenRoughness);
  const float keyAlpha = std::max(m.roughness, kKeyLightSize) * std::max(m.roughness, kKeyLightSize);
  const float coatKeyAlpha =
      std::max(m.clearcoatRoughness, kKeyLightSize) * std::max(m.clearcoatRoughness, kKeyLightSize);
  const float sheenR = std::max(m.sheenRoughness, 0.07f);
  const float sheenAlpha = sheenR * sheenR;
  const float inverseRadius = 1.0f / sphere.radius;
  // Beer's law along the two radii of a solid: attenuationColor after attenuationDistance.
  Vec3 attenuation = one;
  if (!m.thinWalled && m.attenuationDistance > 0.0f) {
    const float exponent = 2.0f / m.attenuationDistance;
    attenuation = {shading::Pow(m.attenuationColor[0], exponent), shading::Pow(m.attenuationColor[1], exponent),
                   shading::Pow(m.attenuationColor[2], exponent)};
  }
  const Behind behind(size, transmission > 0.0f ? sphere.radius : 0.0f, m.roughness * m.roughness);

  // What the base's specular layer reflects of the environment at n.v = nv,
  // for this colour: the dielectric's and the metal's, mixed by metallic;
  // what passes the dielectric's is 1 less its greatest channel.
  struct BaseReflection {
    SpecularAlbedo specular;
    float passed;
  };
  auto reflectionOf = [&](float nv, Vec3 baseColor) {
    float a = 0.0f, b = 0.0f;
    base.Albedo(nv, a, b);
    const SpecularAlbedo dielectric = BaseSpecular(dielectricF0, dielectricF90, a, b);
    SpecularAlbedo specular = dielectric;
    if (m.metallic > 0.0f) {
      const SpecularAlbedo metal = BaseSpecular(baseColor, one, a, b);
      specular = {Lerp(dielectric.single, metal.single, m.metallic),
                  Lerp(dielectric.multiple, metal.multiple, m.metallic)};
    }
    return BaseReflection{specular, 1.0f - Max3(dielectric.single + dielectric.multiple)};
  };

  // The base layer at a normal n (n.v = nv) of this colour, with `behindLight`
  // arriving through it: its environment light, and apart its key light.
  auto layerOf = [&](Vec3 n, float nv, Vec3 baseColor, const BaseReflection& r, Vec3 behindLight,
                     Vec3& keyLight) {
    const Vec3 diffuseColor = baseColor * (1.0f - m.metallic);
    // Environment: cosine-weighted irradiance over pi of the sky/ground
    // split (exact), and the lobe's share of the sky around the mirror
    // direction of the view.
    const Vec3 irradiance = ground + (sky - ground) * (0.5f * (1.0f + n.y));
    const Vec3 reflected = ground + (sky - ground) * base.Sky(2.0f * nv * n.y);
    const SpecularAlbedo& specular = r.specular;
    const float passed = r.passed;
    Vec3 below = diffuseColor * irradiance;
    if (transmission > 0.0f) below = below * (1.0f - transmission) + diffuseColor * behindLight * transmission;
    const Vec3 env = specular.single * reflected + specular.multiple * irradiance + below * passed;

    // Key light: GGX with Schlick's Fresnel over the Lambertian lobe.
    keyLight = Vec3{0.0f, 0.0f, 0.0f};
    const float nl = Dot(n, key);
    if (nl > 0.0f && keyIrradiance > 0.0f) {
      const float nh = std::max(Dot(n, half), 0.0f);
      const Vec3 dielectricFresnel = dielectricF0 + (dielectricF90 - dielectricF0) * keyGrazing;
      const Vec3 fresnel = Lerp(dielectricFresnel, baseColor + (one - baseColor) * keyGrazing, m.metallic);
      const Vec3 keyDiffuse = diffuseColor * ((1.0f - transmission) * (1.0f - Max3(dielectricFresnel)) / kPi);
      keyLight = (keyDiffuse + fresnel * shading::GgxDv(nh, nl, nv, keyAlpha)) * (keyIrradiance * nl);
    }
    return env;
  };

  // Beyond half a pixel outside the outline nothing of the sphere shows.
  const float outside = (sphere.radius + 0.5f) * (sphere.radius + 0.5f) * inverseRadius * inverseRadius;

  LinearImage image;
  image.width = image.height = size;
  image.rgb.resize(static_cast<std::size_t>(size) * size * 3);

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float* out = &image.rgb[(static_cast<std::size_t>(y) * size + x) * 3];
      const float background = BackgroundAt(x, y, size);
      const float px = (static_cast<float>(x) + 0.5f - sphere.centre) * inverseRadius;
      const float py = (sphere.centre - (static_cast<float>(y) + 0.5f)) * inverseRadius;
      const float r2 = px * px + py * py;
      if (r2 > outside) {
        out[0] = out[1] = out[2] = background;
        continue;
      }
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

      Vec3 baseColor = albedo;
      if (!m.albedoTexture.Empty()) {
        const float longitude = Atan2(n.x, n.z);
        const float latitude = Atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z));
        // The glTF file's sphere: u = 0.5 facing the viewer, growing to the
        // right, once around; v = 0 at the north pole.
        baseColor = Sample(m.albedoTexture, longitude / (2.0f * kPi) + 0.5f, 0.5f - latitude / kPi);
      }
      const BaseReflection reflection = reflectionOf(nv, baseColor);
      Vec3 through{0.0f, 0.0f, 0.0f};
      if (transmission > 0.0f && m.thinWalled) {
        // A thin wall lets through what lies behind it: around a sphere, the
        // far wall seen from inside (its normal towards the viewer), and the
        // checker behind that.
        const float checker = behind.At(x, y);
        Vec3 farKey;
        through = layerOf(Vec3{-n.x, -n.y, n.z}, nv, baseColor, reflection, Vec3{checker, checker, checker},
                          farKey);
        through = through + farKey;
      } else if (transmission > 0.0f) {
        // A solid, as the file's volume of thickness 2 has it: the checker
        // where the ray refracted at the surface leaves after two radii,
        // attenuated along them.
        const float eta = 1.0f / m.ior;
        const float bend = std::sqrt(1.0f - eta * eta * (1.0f - nv * nv)) - eta * nv;
        const float checker = behind.Sample(static_cast<float>(x) - 2.0f * bend * n.x * sphere.radius,
                                            static_cast<float>(y) + 2.0f * bend * n.y * sphere.radius);
        through = attenuation * checker;
      }
      Vec3 keyLight;
      const Vec3 envLight = layerOf(n, nv, baseColor, reflection, through, keyLight) + emission;
      const float nl = Dot(n, key);
      float coatKey = 0.0f;
      Vec3 sheenKey{0.0f, 0.0f, 0.0f};
      float sheenKeyScale = 1.0f;
      if (nl > 0.0f && keyIrradiance > 0.0f) {
        const float nh = std::max(Dot(n, half), 0.0f);
        const float e = keyIrradiance * nl;
        if (m.clearcoat > 0.0f) coatKey = shading::GgxDv(nh, nl, nv, coatKeyAlpha) * e;
        if (sheenMax > 0.0f) {
          sheenKey = sheenColor * (shading::SheenDv(nh, nl, nv, sheenAlpha) * e);
          sheenKeyScale = 1.0f - sheenMax * sheen.Albedo(nl);
        }
      }
      const float reflectedY = 2.0f * nv * n.y;
      const Vec3 irradiance = ground + (sky - ground) * (0.5f * (1.0f + n.y));

      // Sheen over the base, which keeps what the sheen does not reflect.
      Vec3 layer = envLight + keyLight;
      if (sheenMax > 0.0f) {
        const float sheenAlbedo = sheen.Albedo(nv);
        const float viewScale = 1.0f - sheenMax * sheenAlbedo;
        layer = envLight * viewScale + keyLight * std::min(viewScale, sheenKeyScale) +
                sheenColor * irradiance * sheenAlbedo + sheenKey;
      }

      // Clearcoat over everything below it, weighted by its Fresnel at n.v.
      const float coatWeight = m.clearcoat * (0.04f + 0.96f * Pow5(1.0f - nv));
      if (coatWeight > 0.0f) {
        float ca = 0.0f, cb = 0.0f;
        coat.Albedo(nv, ca, cb);
        const Vec3 coatReflected = ground + (sky - ground) * coat.Sky(reflectedY);
        layer = layer * (1.0f - coatWeight) + coatReflected * (coatWeight * (ca + cb)) +
                Vec3{1.0f, 1.0f, 1.0f} * (coatWeight * coatKey);
      }

      out[0] = background + (layer.x - background) * coverage;
      out[1] = background + (layer.y - background) * coverage;
      out[2] = background + (layer.z - background) * coverage;
    }
  }
  return image;
}

std::uint8_t EncodeSrgb8(float linear) {
  const SrgbTables& tables = Tables();
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  const std::uint32_t bits = BitsOf(linear);
  if (bits < kFirstBucketBits) return 0;
  // The code is the number of thresholds at or below the value.
  int code = tables.bucketCode[(bits - kFirstBucketBits) >> 16];
  while (code < 255 && tables.thresholds[code] <= linear) ++code;
  return static_cast<std::uint8_t>(code);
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
