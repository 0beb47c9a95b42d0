#pragma once

// Small value types of the stand-in visualization library.

#include <cstdint>

namespace VisMaterialModelVersion {
// Release of a material model. The stand-in knows one QZPBR release.
enum Release : int {
  QZPBR_2_1 = 4230,  // the only release GetQZPBRModel_Versioned answers
};
}  // namespace VisMaterialModelVersion

namespace VKL {
// What a texture's pixels are used for. The stand-in records the value and
// does not interpret it.
enum EUsageFormat : int {
  eUsageFormat_Default = 0,
  eUsageFormat_Color = 1,
  eUsageFormat_Data = 2,
};
}  // namespace VKL

// Layer of a material application that a setting applies to.
enum ZELMaterialLayerNumber : int {
  eZELMaterialLayer_All = -2,
  eZELMaterialLayer_None = -1,
  eZELMaterialLayer_First = 0,
};

// Kind of a model parameter's value. Every parameter also has a texture slot.
enum class VisParameterKind : int {
  Color = 0,    // three floats, set with SetParameterValue3f
  Float = 1,    // one float, set with SetParameterValue1f
  Integer = 2,  // one int, set with SetParameterValue1i
  Boolean = 3,  // one int (0 or 1 by convention), set with SetParameterValue1i
};

// Results of the material setters (HRESULT-like: negative is failure).
constexpr long kVisOk = 0;
constexpr long kVisInvalidIndex = static_cast<long>(static_cast<std::int32_t>(0x80070057u));
constexpr long kVisKindMismatch = static_cast<long>(static_cast<std::int32_t>(0x8007000Du));

// A parameter's value; which members count depends on `kind`.
struct VisParameterValue {
  VisParameterKind kind = VisParameterKind::Float;
  float color[3] = {0.0f, 0.0f, 0.0f};  // Color
  float scalar = 0.0f;                  // Float
  int integer = 0;                      // Integer and Boolean
};
