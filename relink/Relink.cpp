#include "relink/Relink.h"

#include <filesystem>
#include <system_error>

namespace tavorin::relink {

namespace fs = std::filesystem;

std::string PathForDescription(const std::string& file, const std::string& fileLocation) {
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::u8path(file), error).lexically_normal();
  if (fileLocation.empty()) return absolute.u8string();
  const fs::path folder = fs::absolute(fs::u8path(fileLocation), error).lexically_normal();
  const fs::path relative = absolute.lexically_relative(folder);
  if (error || relative.empty() || relative.is_absolute() || *relative.begin() == "..") return absolute.u8string();
  return relative.generic_u8string();
}

std::vector<ChangedTriple> SetPath(Objects& objects, const std::string& uid, const std::string& path) {
  std::vector<ChangedTriple> changed;
  const auto found = objects.find(uid);
  if (found == objects.end()) return changed;
  auto& triples = found->second;
  bool any = false;
  for (std::size_t i = 0; i < triples.size(); ++i) {
    auto& [name, type, value] = triples[i];
    if (name != "Path") continue;
    any = true;
    if (value == path) continue;
    changed.push_back({uid, i + 1, false, value, path});
    value = path;
  }
  if (!any) {
    triples.emplace_back("Path", "String", path);
    changed.push_back({uid, triples.size(), true, std::string(), path});
  }
  return changed;
}

std::string ChangedTripleText(const ChangedTriple& changed) {
  return "UID " + changed.uid + ", triple " + std::to_string(changed.triple) + " \"Path\"" +
         (changed.added ? " added" : ": \"" + changed.before + "\"") + " -> \"" + changed.after + "\"";
}

}  // namespace tavorin::relink
