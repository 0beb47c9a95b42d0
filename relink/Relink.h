#pragma once

// Relinking a description: the "Path" of a texture object set to the file
// found for it, so that export 1's own search finds it there.

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tavorin::relink {

// UID to (name, type, value) triples, as export 1 takes them.
using Objects = std::map<std::string, std::vector<std::tuple<std::string, std::string, std::string>>>;

// A triple that relinking changed (or added).
struct ChangedTriple {
  std::string uid;
  std::size_t triple = 0;  // 1-based within its object
  bool added = false;      // the object had no "Path"; one was added at its end
  std::string before;      // its value before
  std::string after;
};

// `file` (absolute) as a description's "Path": relative to `fileLocation`,
// with "/", when it lies below that folder; else absolute.
std::string PathForDescription(const std::string& file, const std::string& fileLocation);

// Sets every "Path" triple of object `uid` to `path`, or adds one at its end
// when it has none; returns the triples that changed. Nothing else of
// `objects` changes; an object that is not there changes nothing.
std::vector<ChangedTriple> SetPath(Objects& objects, const std::string& uid, const std::string& path);

// "UID 1046, triple 12 \"Path\": \"C:\\old\\a.png\" -> \"maps/a.png\"".
std::string ChangedTripleText(const ChangedTriple& changed);

}  // namespace tavorin::relink
