#include "ZELGraphicMaterial.h"

#include "VisInternal.h"

ZELGraphicMaterial::ZELGraphicMaterial(VisMaterial* material) : material_(material) {
  material_->AddRef();
  ++zelhost::Live().graphicMaterials;
}

ZELGraphicMaterial::~ZELGraphicMaterial() {
  material_->Release();
  --zelhost::Live().graphicMaterials;
}

int ZELGraphicMaterial::AddRef() { return ++refs_; }

int ZELGraphicMaterial::Release() {
  const int left = --refs_;
  if (left == 0) delete this;
  return left;
}

int ZELGraphicMaterial::GetRefCount() const { return refs_.load(); }
