#pragma once

// Images of the glTF writer: texture files decoded to 8-bit RGBA, images
// composed of them, and their PNG files (decoded with stb_image, encoded as swatches are).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavorin::gltf::detail {

// 8-bit RGBA, rows top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
  bool Empty() const { return width <= 0 || height <= 0; }
  // Channel `c` (0 R to 3 A) at (u, v) in [0, 1], bilinear between texel
  // centres, clamped at the edges; 0 to 1.
  float Sample(int c, float u, float v) const;
};

// Decodes an image file (UTF-8 path); empty, with `why` set, when it cannot.
Pixels LoadPixels(const std::string& path, std::string& why);
// Same from the file's bytes in memory.
Pixels DecodePixels(const unsigned char* bytes, std::size_t size, std::string& why);

// An image of `channels` (1 to 4) per pixel made by `pixel(u, v, out)`, which
// writes each channel as 0 to 1 at the texel centre (u, v).
struct Composed {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> bytes;
};
Composed Compose(int width, int height, int channels, const std::function<void(float, float, float*)>& pixel);

// PNG file bytes; empty when encoding fails.
std::vector<unsigned char> EncodePng(const Composed& image);

// sRGB transfer function and its inverse, 0 to 1.
float SrgbToLinear(float value);
float LinearToSrgb(float value);

}  // namespace tavorin::gltf::detail
