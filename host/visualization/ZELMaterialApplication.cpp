#include "ZELMaterialApplication.h"

#include "VisInternal.h"

ZELMaterialApplication::ZELMaterialApplication() { ++zelhost::Live().applications; }

ZELMaterialApplication::ZELMaterialApplication(const ZELMaterialApplication& other)
    : graphicMaterial_(other.graphicMaterial_),
      inheritanceSet_(other.inheritanceSet_),
      inheritance_(other.inheritance_),
      inheritanceLayer_(other.inheritanceLayer_) {
  if (graphicMaterial_) graphicMaterial_->AddRef();
  ++zelhost::Live().applications;
}

ZELMaterialApplication& ZELMaterialApplication::operator=(const ZELMaterialApplication& other) {
  if (other.graphicMaterial_) other.graphicMaterial_->AddRef();
  if (graphicMaterial_) graphicMaterial_->Release();
  graphicMaterial_ = other.graphicMaterial_;
  inheritanceSet_ = other.inheritanceSet_;
  inheritance_ = other.inheritance_;
  inheritanceLayer_ = other.inheritanceLayer_;
  return *this;
}

ZELMaterialApplication::~ZELMaterialApplication() {
  if (graphicMaterial_) graphicMaterial_->Release();
  --zelhost::Live().applications;
}

VisMaterial* ZELMaterialApplication::GetMaterial() const {
  return graphicMaterial_ ? graphicMaterial_->GetMaterial() : nullptr;
}

void ZELMaterialApplicationOperations::SetMaterial(const ZELMaterialApplication* application,
                                                   ZELGraphicMaterial* graphicMaterial) {
  zelhost::MaybeFail(VisTestSupport::FailPoint::SetMaterial);
  if (!application) return;
  if (graphicMaterial) graphicMaterial->AddRef();
  if (application->graphicMaterial_) application->graphicMaterial_->Release();
  application->graphicMaterial_ = graphicMaterial;
}

void ZELMaterialApplicationOperations::SetInheritance(const ZELMaterialApplication* application,
                                                      int inheritance, ZELMaterialLayerNumber layer) {
  zelhost::MaybeFail(VisTestSupport::FailPoint::SetInheritance);
  if (!application) return;
  application->inheritanceSet_ = true;
  application->inheritance_ = inheritance;
  application->inheritanceLayer_ = layer;
}
