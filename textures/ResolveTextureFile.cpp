#include "textures/ResolveTextureFile.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ZELListValZELUnicodeString.h"
#include "ZELUnicodeString.h"
#include "driver/Trace.h"

namespace tavorin {
namespace {

// The mapping parameters every texture gets; none is read from the texture object.
struct MappingRow {
  const char* name;
  const char* value;
};

constexpr MappingRow kMappingRows[] = {
    {"Offset_U", "0"},    {"Offset_V", "-1"},     {"Scale_U", "1"},
    {"Scale_V", "1"},     {"Angle", "0"},         {"Repeat_U", "true"},
    {"Repeat_V", "true"}, {"Flip_U", "false"},    {"Flip_V", "false"},
};

struct MappingLists {
  ZELListValZELUnicodeString names;
  ZELListValZELUnicodeString values;
};

const MappingLists& Mapping() {
  static const MappingLists lists = [] {
    MappingLists built;
    for (const MappingRow& row : kMappingRows) {
      built.names.Append(ZELUnicodeString(row.name));
      built.values.Append(ZELUnicodeString(row.value));
    }
    return built;
  }();
  return lists;
}

// Links to follow, in order; all but "RefObjectUID" count only as references.
struct LinkRule {
  const char* name;
  bool needsReference;
};

constexpr LinkRule kLinks[] = {
    {"RefObjectUID", false},
    {"map1", true},
    {"map2", true},
    {"mask", true},
};

// The UID the object links to, or null when it is a leaf.
const std::string* NextLink(const ObjectParameters& parameters) {
  for (const LinkRule& link : kLinks) {
    const auto found = parameters.find(link.name);
    if (found == parameters.end()) continue;
    if (link.needsReference && found->second.first != "Reference") continue;
    return &found->second.second;
  }
  return nullptr;
}

const std::string& ValueOr(const ObjectParameters& parameters, const char* name, const std::string& fallback) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? fallback : found->second.second;
}

bool IsEmpty(const ZELUnicodeString& text) { return static_cast<const char*>(text)[0] == '\0'; }

// The first existing candidate, when it is a regular file. Exists goes first:
// a missing candidate costs one status query, and only the first existing one
// costs a second.
bool FindTexture(const VexoSysPath* const* candidates, std::size_t count, ZELUnicodeString& found) {
  for (std::size_t i = 0; i < count; ++i) {
    const VexoSysPath& candidate = *candidates[i];
    if (!candidate.Exists(0)) continue;
    if (!candidate.isFile(0)) return false;
    found = candidate.ToString(nullptr);
    return true;
  }
  return false;
}

void AppendLeaf(const ObjectParameters& leaf, const std::string& targetName, const VexoSysPath& exportFolder,
                Tavo_Result& result) {
  const MappingLists& mapping = Mapping();
  result.textureMappingNames.push_back(mapping.names);
  result.textureMappingValues.push_back(mapping.values);
  result.textureNames.Append(ZELUnicodeString(targetName.c_str()));

  static const std::string kEmpty;
  const std::string& pathText = ValueOr(leaf, "Path", kEmpty);
  const std::string& relPathText = ValueOr(leaf, "RelPath", kEmpty);

  const VexoSysPath path{ZELUnicodeString(pathText.c_str())};
  const VexoSysPath name = path.GetName(nullptr);
  const bool hasName = !IsEmpty(name.ToString(nullptr));

  // NOTE: a candidate made by adding an empty text would be the export folder
  // (or one of its subfolders) and end the search there, so it is left out.
  VexoSysPath byName(exportFolder);
  VexoSysPath byRelPath(exportFolder);
  VexoSysPath inMaps(exportFolder);
  VexoSysPath inTextures(exportFolder);
  const VexoSysPath* candidates[5];
  std::size_t count = 0;
  if (!pathText.empty()) candidates[count++] = &path;
  if (hasName) candidates[count++] = &byName.Add(name, nullptr);
  if (!relPathText.empty()) candidates[count++] = &byRelPath.Add(ZELUnicodeString(relPathText.c_str()), nullptr);
  if (hasName) {
    candidates[count++] = &inMaps.Add(VexoSysPath(ZELUnicodeString("maps")).Add(name, nullptr), nullptr);
    candidates[count++] = &inTextures.Add(VexoSysPath(ZELUnicodeString("textures")).Add(name, nullptr), nullptr);
  }

  ZELUnicodeString found("");
  if (FindTexture(candidates, count, found)) {
    result.texturePaths.Append(found);
    return;
  }
  std::fprintf(stderr, "could not find the specified texture file '%s'\n", pathText.c_str());
  result.texturePaths.Append(ZELUnicodeString(""));
}

}  // namespace

void ResolveTextureFile(ObjectTable& objects, const std::string& targetName, VexoSysPath exportFolder,
                        std::string objectUid, Tavo_Result& result) {
  // The chain is walked in a loop; a link back to an object already visited on
  // it ends the chain at the current object.
  std::string uid = std::move(objectUid);
  std::unordered_set<std::string> visited;
  std::string line;
  for (;;) {
    line.assign(targetName).append(": ").append(uid);
    TraceLine(line);
    const ObjectParameters& parameters = objects[uid];
    const std::string* next = NextLink(parameters);
    bool leaf = next == nullptr || *next == uid;
    if (!leaf) {
      visited.insert(uid);
      leaf = visited.count(*next) != 0;
    }
    if (leaf) {
      AppendLeaf(parameters, targetName, exportFolder, result);
      return;
    }
    uid = *next;
  }
}

}  // namespace tavorin
