#pragma once

// Texts of the result's lists, for comparing them as a whole.

#include <string>
#include <utility>
#include <vector>

#include "Tavorin.h"

namespace tavorin {
namespace test {

inline std::vector<std::string> Texts(const ZELListValZELUnicodeString& list) {
  std::vector<std::string> texts;
  for (int i = 1; i <= list.Size(); ++i) texts.emplace_back(static_cast<const char*>(list[i]));
  return texts;
}

// parameterNames and parameterValues as (name, value) pairs; the lists must be in step.
inline std::vector<std::pair<std::string, std::string>> Pairs(const Tavo_Result& result) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const int n = result.parameterNames.Size() < result.parameterValues.Size() ? result.parameterNames.Size()
                                                                             : result.parameterValues.Size();
  for (int i = 1; i <= n; ++i)
    pairs.emplace_back(static_cast<const char*>(result.parameterNames[i]),
                       static_cast<const char*>(result.parameterValues[i]));
  return pairs;
}

}  // namespace test
}  // namespace tavorin
