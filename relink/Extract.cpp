#include "relink/Extract.h"

#include <filesystem>
#include <functional>

#include "relink/TextureSearch.h"

namespace tavorin::relink {

std::string ExtractNames::PathFor(const std::string& safeName, const std::string& bytes, bool& write) {
  std::string name = safeName;
  if (name.empty() || name == "." || name == "..") name = "embedded";
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
  const std::size_t hash = std::hash<std::string>()(bytes);
  write = true;
  for (int n = 2;; ++n) {
    const auto [entry, added] = byName_.try_emplace(Lower(name), Written{name, hash, bytes});
    if (added) break;
    if (entry->second.hash == hash && entry->second.bytes == bytes) {
      write = false;
      name = entry->second.name;
      break;
    }
    name = stem + "-" + std::to_string(n) + extension;
  }
  return (std::filesystem::u8path(folder_) / std::filesystem::u8path(name)).u8string();
}

}  // namespace tavorin::relink
