#pragma once

// File names for images taken out of FBX files into one folder: each name
// once per run, letter case aside; the same bytes under the same name are
// written once, other bytes get "-2", "-3", ... before the extension.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tavorin::relink {

class ExtractNames {
public:
  explicit ExtractNames(std::string folder) : folder_(std::move(folder)) {}

  // The file in the folder for `bytes` under `safeName` (a name already
  // made safe; "", "." and ".." become "embedded"). `write` is false when an
  // earlier call gave the same bytes that file.
  std::string PathFor(const std::string& safeName, const std::string& bytes, bool& write);

  const std::string& Folder() const { return folder_; }

private:
  struct Written {
    std::string name;
    std::size_t hash = 0;
    std::string bytes;
  };
  std::string folder_;
  std::map<std::string, Written> byName_;  // by lower-case name
};

}  // namespace tavorin::relink
