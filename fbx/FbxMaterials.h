#pragma once

// The materials of an FBX file as the exported objects a host hands to
// export 1: one set of objects per material, holding the material, marked as
// the main one, and every texture and material that its properties reach
// through the file's connections (docs/tool.md, "FBX input").

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fbx/FbxDocument.h"

namespace tavorin::fbx {

using Triple = std::tuple<std::string, std::string, std::string>;
using Objects = std::map<std::string, std::vector<Triple>>;  // UID to triples, as export 1 takes them

struct Material {
  std::string name;             // as stored, after its class prefix
  std::string uid;              // its UID among `objects`
  Objects objects;
  std::vector<std::string> notes;  // what the report says about how it was handed over
};

struct Scene {
  unsigned version = 0;
  bool binary = false;
  std::vector<Material> materials;  // in file order
  std::vector<std::string> notes;   // about the file as a whole
};

// The materials of a file read by ReadDocument. Never fails: what a file
// does not hold reads as absent, and connection loops are followed once.
Scene ReadMaterials(const Document& document);

// The triple form of one property record: its type ("Color", "Vector",
// "Float", "Bool", "Int", "String") and value text; false when the record is
// not handed over (a compound, a blob, no value).
bool PropertyForm(std::string_view type, const std::vector<Value>& values, std::size_t first,
                  std::string& formType, std::string& formValue);

// Shortest text that reads back as the stored number.
std::string NumberText(const Value& value);

}  // namespace tavorin::fbx
