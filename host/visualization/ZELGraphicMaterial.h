#pragma once

// Graphic material: the host graphics' wrapper over a material.

#include <atomic>

#include "HostExport.h"
#include "VisMaterial.h"

// Keeps its own reference to the material it wraps and gives it up when it
// goes. Reference counted like VisMaterial: CreateGraphicMaterialWrapper
// hands over one reference, keepers AddRef, the last Release deletes it.
class ZEL_HOST_API ZELGraphicMaterial {
public:
  ZELGraphicMaterial(const ZELGraphicMaterial&) = delete;
  ZELGraphicMaterial& operator=(const ZELGraphicMaterial&) = delete;

  int AddRef();
  int Release();
  int GetRefCount() const;

  // The wrapped material; never null. Not a new reference.
  VisMaterial* GetMaterial() const { return material_; }

private:
  friend class VisMaterialFactory;
  explicit ZELGraphicMaterial(VisMaterial* material);
  ~ZELGraphicMaterial();

  VisMaterial* material_;
  std::atomic<int> refs_{1};
};
