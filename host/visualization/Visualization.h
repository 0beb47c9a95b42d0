#pragma once

// Everything of the stand-in visualization library.

#include "VisMaterial.h"
#include "VisMaterialFactory.h"
#include "VisMaterialModel.h"
#include "VisTestSupport.h"
#include "VisTexture.h"
#include "VisTypes.h"
#include "ZELGraphicMaterial.h"
#include "ZELMaterialApplication.h"
