#pragma once

// Shared state of the visualization stand-in's sources; not for callers.

#include <atomic>

#include "VisTestSupport.h"

namespace zelhost {

struct LiveCounters {
  std::atomic<long> factories{0};
  std::atomic<long> materials{0};
  std::atomic<long> graphicMaterials{0};
  std::atomic<long> applications{0};
  std::atomic<long> textures{0};
};
LiveCounters& Live();

bool ModelYieldsNoMaterial();
bool WrapperYieldsNoGraphicMaterial();

// Throws the injected failure when `point` is the armed fail point.
void MaybeFail(VisTestSupport::FailPoint point);

}  // namespace zelhost
