#pragma once

// The images that an FBX file carries inside it: the "Content" of its
// "Video" objects, byte for byte as stored.

#include <string>
#include <string_view>
#include <vector>

#include "fbx/FbxDocument.h"

namespace tavorin::fbx {

struct EmbeddedMedia {
  std::string name;          // the video's name, after its class prefix
  std::string fileName;      // its "Filename" (or "FileName"), as stored
  std::string relativeName;  // its "RelativeFilename"
  std::vector<std::string> texturePaths;  // "FileName" of each texture connected to it
  std::string content;       // the image's bytes; empty when `problem` is set
  std::string problem;       // why the content could not be read
};

// Every video of `document` whose "Content" holds bytes, in file order.
// `data` is the file that `document` was read from: a binary file's raw
// payload is read from it again, at the node's offset, with every length
// checked. Never throws.
std::vector<EmbeddedMedia> ReadEmbeddedMedia(const Document& document, std::string_view data);

}  // namespace tavorin::fbx
