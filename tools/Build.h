#pragma once

#include <optional>

#include "Tavorin.h"
#include "gltf/Gltf.h"
#include "swatch/Swatch.h"
#include "tools/Report.h"

namespace tavorin::cli {

// Runs export 2 on `result` and reads back, parameter by parameter, what the
// QZPBR material received; with `swatch`, also reads what the swatch shows of
// the material into it (RenderSwatchOf renders it, on any thread); with
// `gltf`, the material's glTF file made as `request` says. The application
// that export 2 returns is deleted.
BuildOutcome BuildMaterial(const Tavo_Result& result, std::optional<swatch::SwatchMaterial>* swatch = nullptr,
                           GltfOutcome* gltf = nullptr, const gltf::GltfRequest* request = nullptr);

// The swatch of a material read by BuildMaterial: its PNG file's bytes and
// what it does not show. Touches neither the library nor the host.
SwatchOutcome RenderSwatchOf(const swatch::SwatchMaterial& material);

}  // namespace tavorin::cli
