#pragma once

// tinygltf (Debian libtinygltf-dev) as the writer and its tests use it: no
// stb inside (images are the writer's own PNGs; a loader passes its own image
// callback), no file access of its own, and no external images.

#if !defined(TINYGLTF_NO_STB_IMAGE)
#  define TINYGLTF_NO_STB_IMAGE
#endif
#if !defined(TINYGLTF_NO_STB_IMAGE_WRITE)
#  define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#if !defined(TINYGLTF_NO_EXTERNAL_IMAGE)
#  define TINYGLTF_NO_EXTERNAL_IMAGE
#endif
#if !defined(TINYGLTF_NO_FS)
#  define TINYGLTF_NO_FS
#endif

#if defined(_MSC_VER)
#  pragma warning(push, 0)
#endif
#include <tiny_gltf.h>
#if defined(_MSC_VER)
#  pragma warning(pop)
#endif
