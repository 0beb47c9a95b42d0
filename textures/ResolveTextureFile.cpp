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

// What one candidate tells the search.
enum class Probe { Absent, File, NotAFile };

Probe Examine(const VexoSysPath& candidate) {
  if (!candidate.Exists(0)) return Probe::Absent;
  return candidate.isFile(0) ? Probe::File : Probe::NotAFile;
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
  // Each candidate is built only when the ones before it are absent.
  Probe probe = Probe::Absent;
  const auto tryCandidate = [&](const VexoSysPath& candidate) {
    probe = Examine(candidate);
    if (probe == Probe::File) result.texturePaths.Append(candidate.ToString(nullptr));
    return probe != Probe::Absent;
  };
  const auto inFolder = [&](const char* folder) {
    return VexoSysPath(exportFolder).Add(VexoSysPath(ZELUnicodeString(folder)).Add(name, nullptr), nullptr);
  };
  const bool ended = (!pathText.empty() && tryCandidate(path)) ||
                     (hasName && tryCandidate(VexoSysPath(exportFolder).Add(name, nullptr))) ||
                     (!relPathText.empty() &&
                      tryCandidate(VexoSysPath(exportFolder).Add(ZELUnicodeString(relPathText.c_str()), nullptr))) ||
                     (hasName && (tryCandidate(inFolder("maps")) || tryCandidate(inFolder("textures"))));
  if (ended && probe == Probe::File) return;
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
  for (;;) {
    TraceLine({targetName, ": ", uid});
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
