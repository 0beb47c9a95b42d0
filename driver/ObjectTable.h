#pragma once

#include <string>
#include <unordered_map>
#include <utility>

namespace tavorin {

// One object's parameters: name to (type, value).
using ObjectParameters = std::unordered_map<std::string, std::pair<std::string, std::string>>;

// Every exported object other than the main material, by UID. Lookups use
// operator[]: a UID without an entry reads as an object without parameters.
using ObjectTable = std::unordered_map<std::string, ObjectParameters>;

}  // namespace tavorin
