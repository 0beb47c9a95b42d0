#pragma once

// Hooks of the stand-in visualization library for tests. They change
// process-wide state; use the scoped helpers so that a failing test restores
// it.

#include "HostExport.h"

namespace VisTestSupport {

// Objects of the library alive now.
struct LiveObjects {
  long factories = 0;
  long materials = 0;
  long graphicMaterials = 0;
  long applications = 0;
  long textures = 0;
};
ZEL_HOST_API LiveObjects GetLiveObjects();

// While on, VisMaterialFactory::CreateMaterial yields null.
ZEL_HOST_API void SetModelYieldsNoMaterial(bool on);

// While on, VisMaterialFactory::CreateGraphicMaterialWrapper yields null.
ZEL_HOST_API void SetWrapperYieldsNoGraphicMaterial(bool on);

// Host calls that can be made to throw std::runtime_error("visualization
// stand-in: injected failure"), to exercise callers' cleanup.
enum class FailPoint {
  None,
  SetParameterValue,     // any SetParameterValue1f / 1i / 3f
  SetParameterTexture,
  CreateTexture,         // VisTextureFactory::CreateTextureFromFile
  CreateGraphicMaterial, // VisMaterialFactory::CreateGraphicMaterialWrapper
  SetMaterial,           // ZELMaterialApplicationOperations::SetMaterial
  SetInheritance,        // ZELMaterialApplicationOperations::SetInheritance
};
ZEL_HOST_API void SetFailPoint(FailPoint point);

// Called at the start of each host call that has a fail point, before an
// armed failure is thrown; null switches it off.
using CallObserver = void (*)(FailPoint call);
ZEL_HOST_API void SetCallObserver(CallObserver observer);

class ScopedNoMaterial {
public:
  ScopedNoMaterial() { SetModelYieldsNoMaterial(true); }
  ~ScopedNoMaterial() { SetModelYieldsNoMaterial(false); }
  ScopedNoMaterial(const ScopedNoMaterial&) = delete;
  ScopedNoMaterial& operator=(const ScopedNoMaterial&) = delete;
};

class ScopedNoGraphicMaterial {
public:
  ScopedNoGraphicMaterial() { SetWrapperYieldsNoGraphicMaterial(true); }
  ~ScopedNoGraphicMaterial() { SetWrapperYieldsNoGraphicMaterial(false); }
  ScopedNoGraphicMaterial(const ScopedNoGraphicMaterial&) = delete;
  ScopedNoGraphicMaterial& operator=(const ScopedNoGraphicMaterial&) = delete;
};

class ScopedFailPoint {
public:
  explicit ScopedFailPoint(FailPoint point) { SetFailPoint(point); }
  ~ScopedFailPoint() { SetFailPoint(FailPoint::None); }
  ScopedFailPoint(const ScopedFailPoint&) = delete;
  ScopedFailPoint& operator=(const ScopedFailPoint&) = delete;
};

class ScopedCallObserver {
public:
  explicit ScopedCallObserver(CallObserver observer) { SetCallObserver(observer); }
  ~ScopedCallObserver() { SetCallObserver(nullptr); }
  ScopedCallObserver(const ScopedCallObserver&) = delete;
  ScopedCallObserver& operator=(const ScopedCallObserver&) = delete;
};

}  // namespace VisTestSupport
