// tinygltf's implementation, built once into the writer's library. Images are
// encoded and decoded by the writer (and by its tests' loaders), so tinygltf
// goes without stb and without a file system.
#include <fstream>  // the writing half uses it also without file access

#define TINYGLTF_IMPLEMENTATION
#include "gltf/TinyGltf.h"
