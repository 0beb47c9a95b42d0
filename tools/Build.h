#pragma once

#include "Tavorin.h"
#include "gltf/Gltf.h"
#include "tools/Report.h"

namespace tavorin::cli {

// Runs export 2 on `result` and reads back, parameter by parameter, what the
// QZPBR material received; with `swatch`, also renders the material's swatch
// into it; with `gltf`, the material's glTF file made as `request` says. The
// application that export 2 returns is deleted.
BuildOutcome BuildMaterial(const Tavo_Result& result, SwatchOutcome* swatch = nullptr, GltfOutcome* gltf = nullptr,
                           const gltf::GltfRequest* request = nullptr);

}  // namespace tavorin::cli
