// FBX files, binary and ASCII: the tool's reader either refuses a file with
// an FbxError that names a byte or a line, or reads it; the materials it then
// hands over are whole: each set of objects holds its material, marked as the
// only main one, and every object that a reference names; embedded images
// are read within the file.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "fbx/FbxMaterials.h"
#include "fbx/FbxMedia.h"

using tavorin_fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tavorin_fuzz::QuietOutput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fbx = tavorin::fbx;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fbx::Document document;
  try {
    document = fbx::ReadDocument(bytes);
  } catch (const fbx::FbxError& error) {
    const std::string message = error.what();
    Check(message.rfind("byte ", 0) == 0 || message.rfind("line ", 0) == 0, "message without a place: " + message);
    return 0;
  }
  Check(document.version >= fbx::kMinVersion && document.version <= fbx::kMaxVersion,
        "version " + std::to_string(document.version) + " read");

  const fbx::Scene scene = fbx::ReadMaterials(document);
  std::set<std::string> uids;
  for (const fbx::Material& material : scene.materials) {
    Check(uids.insert(material.uid).second, "two materials with the UID " + material.uid);
    const auto self = material.objects.find(material.uid);
    Check(self != material.objects.end(), "material " + material.uid + " missing from its own objects");
    int marked = 0;
    for (const auto& [uid, triples] : material.objects) {
      Check(!uid.empty(), "an empty UID");
      Check(triples.size() >= 2, "object " + uid + " without its class and name");
      for (const auto& [name, type, value] : triples) {
        if (name == "ThisObjectType" && value == "MainMaterial") ++marked;
        Check(!name.empty(), "a triple without a name in object " + uid);
        if (type == "Reference")
          Check(material.objects.count(value) == 1, "object " + uid + " refers to " + value + ", not handed over");
        if (type == "Color") Check(value.size() > 2 && value.front() == '[' && value.back() == ']', "colour " + value);
        if (type == "Bool") Check(value == "TRUE" || value == "FALSE", "boolean " + value);
      }
    }
    Check(marked == 1, "material " + material.uid + " marked " + std::to_string(marked) + " times");
    Check(std::get<2>(self->second.front()) == "MainMaterial", "material " + material.uid + " not marked first");
  }
  // Embedded images: a binary file's raw content is read again from the bytes.
  for (const fbx::EmbeddedMedia& media : fbx::ReadEmbeddedMedia(document, bytes)) {
    Check(media.content.empty() != media.problem.empty(), "an embedded image with both or neither of content and problem");
    Check(media.content.size() <= size, "an embedded image larger than its file");
  }
  return 0;
}
