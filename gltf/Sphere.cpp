#include "gltf/Sphere.h"

#include <algorithm>
#include <cmath>

namespace tavorin::gltf::detail {

SphereMesh MakeSphere(int segments, int rings, double radius) {
  constexpr double kPi = 3.14159265358979323846;
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  SphereMesh mesh;
  for (int c = 0; c < 3; ++c) {
    mesh.min[c] = 0.0f;
    mesh.max[c] = 0.0f;
  }
  // A grid of (rings + 1) x (segments + 1) vertices: the seam and the poles
  // repeat, each copy with its own texture coordinate.
  for (int i = 0; i <= rings; ++i) {
    const double v = static_cast<double>(i) / rings;
    const double theta = kPi * v;  // from the north pole
    for (int j = 0; j <= segments; ++j) {
      const double u = static_cast<double>(j) / segments;
      const double phi = 2.0 * kPi * u;  // u = 0.5 faces +Z
      const double n[3] = {-std::sin(phi) * std::sin(theta), std::cos(theta), -std::cos(phi) * std::sin(theta)};
      // d(position)/du, defined at the poles too.
      const double t[3] = {-std::cos(phi), 0.0, std::sin(phi)};
      for (int c = 0; c < 3; ++c) {
        const float p = static_cast<float>(radius * n[c]);
        mesh.positions.push_back(p);
        mesh.normals.push_back(static_cast<float>(n[c]));
        mesh.tangents.push_back(static_cast<float>(t[c]));
        mesh.min[c] = std::min(mesh.min[c], p);
        mesh.max[c] = std::max(mesh.max[c], p);
      }
      // cross(normal, tangent) points north, towards decreasing v: up in the
      // image, where a normal map's green points.
      mesh.tangents.push_back(1.0f);
      mesh.uvs.push_back(static_cast<float>(u));
      mesh.uvs.push_back(static_cast<float>(v));
    }
  }
  const auto at = [segments](int i, int j) { return static_cast<std::uint16_t>(i * (segments + 1) + j); };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      const std::uint16_t a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
      // At a pole one triangle of the quad has no area: left out.
      if (i != 0) mesh.indices.insert(mesh.indices.end(), {a, b, c});
      if (i != rings - 1) mesh.indices.insert(mesh.indices.end(), {c, b, d});
    }
  }
  return mesh;
}

}  // namespace tavorin::gltf::detail
