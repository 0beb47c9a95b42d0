#pragma once

// The UV sphere every glTF file holds.

#include <cstdint>
#include <vector>

namespace tavorin::gltf::detail {

struct SphereMesh {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z, unit length
  std::vector<float> tangents;   // x, y, z, w: unit length along increasing u; w 1
  std::vector<float> uvs;        // u, v: u around from the back (-Z) through +X, v from the north pole (+Y) down
  std::vector<std::uint16_t> indices;  // triangles, counter-clockwise seen from outside; none degenerate
  float min[3], max[3];                // of the positions
};

// `segments` around (at least 3), `rings` from pole to pole (at least 2).
SphereMesh MakeSphere(int segments, int rings, double radius);

}  // namespace tavorin::gltf::detail
